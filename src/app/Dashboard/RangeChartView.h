#pragma once

#include "core/Platform/RunLoop.h"
#include "core/Presenters/DisplayList.h"
#include "core/Presenters/RangeChartDrawing.h"
#include "core/Presenters/RangeChartPresenter.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

namespace lumetra {

// The usage-and-forecast chart of the forecast card: paints the chart's display list, the pointer read-out
// over it while the pointer is on the chart, and wipes in from the left each time it comes on screen.
// The display list is built again only when the inputs differ (or the size does), never per paint or per
// pointer move. For screen readers it is one image named by its summary.
class RangeChartView : public QWidget {
    Q_OBJECT
public:
    // `loop` times the wipe and gives the current time the labels are worded from; `reduceMotion` is the
    // desktop's setting (the chart then shows at once).
    RangeChartView(RunLoop& loop, bool reduceMotion, QWidget* parent = nullptr);
    ~RangeChartView() override;

    void setInput(RangeChartPresenter::Input input);
    const RangeChartPresenter::Input& input() const { return m_input; }
    void setReduceMotion(bool reduceMotion);

    // The share of the width uncovered now, 0 ... 1.
    double reveal() const;
    std::optional<double> hoverX() const { return m_hoverX; }
    // How often the display list has been built.
    int builds() const { return m_builds; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Builds the list and paints it into the layer when the inputs or the size changed, or for another
    // device pixel ratio.
    const RangeChartDrawing::Scene& scene(std::optional<qreal> deviceRatio = std::nullopt);
    void setHoverX(std::optional<double> x);
    void updateAccessibleName();
    void stopReveal();

    RunLoop& m_loop;
    bool m_reduceMotion;
    std::string m_timeZone;
    RangeChartPresenter::Input m_input;
    std::optional<RangeChartDrawing::Scene> m_scene;
    QImage m_layer; // the scene's list, painted
    qreal m_sceneRatio = 1;
    DisplayList m_readout;
    std::optional<double> m_hoverX;
    Date m_revealStart;
    std::optional<RunLoop::TimerId> m_frameTimer;
    int m_builds = 0;
};

} // namespace lumetra
