#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/ProviderSummaryPresenter.h"

#include <string>
#include <vector>

class QLayout;
class QVBoxLayout;

namespace lumetra {

class QuickHelp;
class UsageBar;

// The dashboard's card for one quota provider: header, usage rows, outlooks and notes, as the provider
// summary presenter lays them out. It keeps nothing but the widgets of the last model.
class ProviderSummaryCard : public Card {
    Q_OBJECT
public:
    explicit ProviderSummaryCard(ProviderSummaryModel model = {}, bool reduceMotion = false,
                                 QWidget* parent = nullptr);

    void setModel(ProviderSummaryModel model);
    const ProviderSummaryModel& model() const { return m_model; }
    // Ends the bars' running animations at their targets.
    void settle();

private:
    void rebuild();
    QLayout* header();
    QWidget* element(const SummaryElement& element);
    QWidget* usageRow(const SummaryUsageRow& row);
    void addHelp(QWidget* target, const std::string& text);

    ProviderSummaryModel m_model;
    bool m_reduceMotion;
    std::vector<UsageBar*> m_bars;
    std::vector<std::string> m_barLabels; // the row label of each bar
};

} // namespace lumetra
