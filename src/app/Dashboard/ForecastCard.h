#pragma once

#include "app/Kit/BoundAction.h"
#include "app/Kit/Card.h"
#include "core/Platform/RunLoop.h"
#include "core/Presenters/ForecastCardPresenter.h"

#include <optional>
#include <vector>

class QLabel;

namespace lumetra {

class ForecastControlView;
class RangeChartView;
class SegmentRow;

// The dashboard's forecast section: the provider tabs, then the Antigravity note or the forecast of the
// focused provider window with its range chart and basis control. Updated in place, so that the tab and
// basis pills slide and the chart keeps its drawing while only the texts change.
class ForecastCard : public Card {
    Q_OBJECT
public:
    struct Actions {
        BoundAction<void(DisplayProvider)> chooseTab;
        BoundAction<void(ForecastBasis)> chooseBasis;
        BoundAction<void()> chooseAutomaticFocus;
        BoundAction<void(ForecastSeriesChoice)> chooseSeries;
    };

    // `loop` times the chart's wipe and gives the time its labels are worded from.
    ForecastCard(ForecastCardModel model, RunLoop& loop, bool reduceMotion, Actions actions,
                 QWidget* parent = nullptr);

    void setModel(ForecastCardModel model);
    const ForecastCardModel& model() const { return m_model; }
    // Ends the pills' slides and the chart's wipe; for rendered frames.
    void settle();

    SegmentRow* tabs() const { return m_tabs; }
    ForecastControlView* basisControl() const { return m_basis; }

private:
    void present(bool first);
    void rebuildNote();
    void rebuildHead();
    void updateHeadTexts();
    QWidget* headerRow(const ForecastContentModel& content, QWidget* parent);
    QWidget* summary(const ForecastContentModel& content, QWidget* parent);

    Actions m_actions;
    ForecastCardModel m_model;
    SegmentRow* m_tabs;
    // Made in this order, which is the order screen readers meet them in.
    QWidget* m_note;
    QWidget* m_head;
    RangeChartView* m_chart;
    ForecastControlView* m_basis;
    QLabel* m_teamNote;
    // What the texts above the chart were last built or updated from, and their labels in the order
    // headTexts gives their texts.
    std::optional<ForecastContentModel> m_headBuilt;
    std::vector<QLabel*> m_headLabels;
    std::optional<AntigravityForecastNote> m_noteBuilt;
};

} // namespace lumetra
