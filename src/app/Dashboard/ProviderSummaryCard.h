#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/ProviderSummaryPresenter.h"

#include <functional>
#include <string>
#include <vector>

class QLayout;
class QVBoxLayout;

namespace lumetra {

class QuickHelp;
class UsageBar;

// The dashboard's card for one quota provider: header, usage rows, outlooks and notes, as the provider
// summary presenter lays them out. A model with the same layout as the last (the same rows, lines and
// badges) updates the widgets in place, so a screen reader keeps its place while readings and times
// change; another layout builds them again.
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
    // Updates the widgets of the last build to a model of the same layout.
    using Apply = std::function<void(const ProviderSummaryModel&)>;

    void rebuild();
    void follow(Apply apply) { m_apply.push_back(std::move(apply)); }
    QLayout* header();
    QWidget* element(std::size_t index);
    QWidget* usageRow(std::size_t index);
    // The help of `target`, following the model through `help`.
    void addHelp(QWidget* target, std::function<std::string(const ProviderSummaryModel&)> help);

    ProviderSummaryModel m_model;
    bool m_reduceMotion;
    std::vector<UsageBar*> m_bars;
    std::vector<std::string> m_barLabels; // the row label of each bar
    std::vector<Apply> m_apply;
};

} // namespace lumetra
