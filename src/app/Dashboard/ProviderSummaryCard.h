#pragma once

#include "app/Kit/ModelCard.h"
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
class ProviderSummaryCard : public ModelCard<ProviderSummaryModel> {
    Q_OBJECT
public:
    explicit ProviderSummaryCard(ProviderSummaryModel model = {}, bool reduceMotion = false,
                                 QWidget* parent = nullptr);

    // Ends the bars' running animations at their targets.
    void settle();

private:
    bool sameLayout(const ProviderSummaryModel& a, const ProviderSummaryModel& b) const override;
    void rebuild() override;
    QLayout* header();
    QWidget* element(std::size_t index);
    QWidget* usageRow(std::size_t index);
    // The help of `target`, following the model through `help`.
    void addHelp(QWidget* target, std::function<std::string(const ProviderSummaryModel&)> help);

    bool m_reduceMotion;
    std::vector<UsageBar*> m_bars;
    std::vector<std::string> m_barLabels; // the row label of each bar
};

} // namespace lumetra
