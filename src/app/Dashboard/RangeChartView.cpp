#include "app/Dashboard/RangeChartView.h"

#include "app/Kit/DisplayListPainter.h"
#include "core/Utilities/TimeFormatting.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

namespace Drawing = RangeChartDrawing;

constexpr Seconds kFrameInterval{1.0 / 60};

// Screen readers meet the chart as one image, named by its summary; nothing inside it is a node.
QAccessibleInterface* chartAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(RangeChartView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

RangeChartView::RangeChartView(RunLoop& loop, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_loop(loop), m_reduceMotion(reduceMotion), m_timeZone(TimeFormatting::hostTimeZone()),
      m_revealStart(loop.now()) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(chartAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(Drawing::kHeight));
    setMouseTracking(true);
    updateAccessibleName();
}

RangeChartView::~RangeChartView() {
    stopReveal();
}

void RangeChartView::setInput(RangeChartPresenter::Input input) {
    const Date now = m_loop.now();
    // The run-out label names the day, so a new day words it afresh even when nothing else changed.
    const bool stale = m_scene && m_scene->runOutLabel != Drawing::runOutLabel(input, now, m_timeZone);
    if (input == m_input && !stale) {
        updateAccessibleName();
        return;
    }
    m_input = std::move(input);
    // The read-out is laid again over the new list when that is built.
    m_scene.reset();
    updateAccessibleName();
    update();
}

void RangeChartView::setReduceMotion(bool reduceMotion) {
    m_reduceMotion = reduceMotion;
    if (reduceMotion)
        stopReveal();
    update();
}

double RangeChartView::reveal() const {
    return Drawing::revealProgress(Seconds(secondsBetween(m_revealStart, m_loop.now())), m_reduceMotion);
}

QSize RangeChartView::sizeHint() const {
    return {320, int(Drawing::kHeight)};
}

void RangeChartView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every appearance wipes in again from the left edge.
    m_revealStart = m_loop.now();
    stopReveal();
    if (reveal() < 1)
        m_frameTimer = m_loop.scheduleRepeating(kFrameInterval, [this] {
            update();
            if (reveal() >= 1)
                stopReveal();
        });
}

void RangeChartView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopReveal();
}

void RangeChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scene.reset();
}

void RangeChartView::paintEvent(QPaintEvent*) {
    const double uncovered = reveal();
    if (uncovered <= 0)
        return;
    QPainter painter(this);
    // Everything, labels and read-out included, shows only on the uncovered share.
    painter.setClipRect(QRectF(0, 0, width() * uncovered, height()));
    // The target's own ratio: rendering into an image of another ratio goes through the same paint.
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    scene(target ? target->devicePixelRatioF() : devicePixelRatioF());
    painter.drawImage(QPointF(0, 0), m_layer);
    DisplayListPainter::paint(painter, m_readout);
}

void RangeChartView::mouseMoveEvent(QMouseEvent* event) {
    setHoverX(event->position().x());
    QWidget::mouseMoveEvent(event);
}

void RangeChartView::leaveEvent(QEvent* event) {
    setHoverX(std::nullopt);
    QWidget::leaveEvent(event);
}

const Drawing::Scene& RangeChartView::scene(std::optional<qreal> deviceRatio) {
    // The line is thinned to device pixels, so a paint at another pixel ratio needs its own list and layer.
    const qreal ratio = deviceRatio.value_or(m_scene ? m_sceneRatio : devicePixelRatioF());
    if (!m_scene || ratio != m_sceneRatio) {
        m_scene = Drawing::scene(m_input, {double(width()), double(height())}, m_loop.now(), m_timeZone,
                                 DisplayListPainter::measure, 1 / ratio);
        m_sceneRatio = ratio;
        ++m_builds;
        // Painted once per list: the wipe's frames and pointer moves then only lay the read-out over it.
        m_layer = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(ratio);
        m_layer.fill(Qt::transparent);
        QPainter layer(&m_layer);
        DisplayListPainter::paint(layer, m_scene->list);
        if (m_hoverX)
            m_readout = Drawing::readout(*m_scene, *m_hoverX, DisplayListPainter::measure);
    }
    return *m_scene;
}

void RangeChartView::setHoverX(std::optional<double> x) {
    const bool changed = x != m_hoverX;
    m_hoverX = x;
    DisplayList readout = x ? Drawing::readout(scene(), *x, DisplayListPainter::measure) : DisplayList{};
    if (changed || readout != m_readout) {
        m_readout = std::move(readout);
        update();
    }
}

void RangeChartView::updateAccessibleName() {
    const QString name =
        QString::fromStdString(RangeChartPresenter::accessibleName(m_input, m_loop.now(), m_timeZone));
    if (name != accessibleName())
        setAccessibleName(name);
}

void RangeChartView::stopReveal() {
    if (m_frameTimer)
        m_loop.cancel(*m_frameTimer);
    m_frameTimer.reset();
}

} // namespace lumetra
