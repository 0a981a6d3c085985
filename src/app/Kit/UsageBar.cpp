/*
 * Paints the quota bar from a layout computed by UsageBarPresenter and animates the drawn share on
 * a SpringAnimator. The spring starts at zero and first moves when the widget is first shown.
 * Later changes to the used value animate only after that, and continueFrom hands a replaced bar's
 * drawn value to its successor. Each spring step calls update, and paintEvent asks the presenter
 * for the layout of the current shown value at the widget's width.
 */
#include "app/Kit/UsageBar.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/SpringAnimator.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/UsageBarPresenter.h"

#include <QPainter>

#include <cmath>

namespace lumetra {

UsageBar::UsageBar(Values values, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_values(values), m_reduceMotion(reduceMotion), m_shown(new SpringAnimator(0, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is rounded to whole pixels, so 8.5 becomes 9, and the widget cannot be resized
    // vertically.
    setFixedHeight(int(std::lround(values.height)));
    Accessibility::hide(this);
    connect(m_shown, &SpringAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void UsageBar::setValues(Values values) {
    const bool usedChanged = values.used != m_values.used;
    m_values = values;
    setFixedHeight(int(std::lround(values.height)));
    // Before the first show, a new used value is only stored; showEvent later animates from 0 to
    // it as a first show.
    if (usedChanged && m_everShown)
        animateTo(values.used, false);
    update();
}

double UsageBar::shown() const {
    return m_shown->value();
}

void UsageBar::settle() {
    m_shown->settle();
}

void UsageBar::continueFrom(const UsageBar& previous) {
    // A previous bar that was never shown has nothing drawn to take over, so this bar keeps its
    // own first-show animation.
    if (!previous.m_everShown)
        return;
    m_everShown = true;
    // Jumping first and then animating with firstShow false makes the move a change, for example
    // from the old bar's 40 to this bar's 55, instead of a growth from 0.
    m_shown->jump(previous.shown());
    animateTo(m_values.used, false);
}

QSize UsageBar::sizeHint() const {
    // Width 200 is only a preference; the Expanding policy lets the layout widen it.
    return {200, int(std::lround(m_values.height))};
}

void UsageBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_everShown)
        return;
    m_everShown = true;
    animateTo(m_values.used, true);
}

void UsageBar::animateTo(double used, bool firstShow) {
    m_shown->change([&](SpringMotion& motion, double now) {
        // The presenter sets the spring's motion from the target, the first-show flag and
        // reduceMotion, at the time the animator passes in.
        UsageBarPresenter::animate(motion, used, firstShow, m_reduceMotion, now);
    });
}

void UsageBar::paintEvent(QPaintEvent*) {
    const QRectF bounds(rect());
    const double width = bounds.width(), height = bounds.height();
    const UsageBarLayout bar = UsageBarPresenter::layout(
        {shown(), m_values.projected, m_values.idealMarker, m_values.color, m_values.roundedFill}, width);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ends stay round whatever form the fill takes.
    painter.setClipPath(GlassPainter::roundedRect(bounds, height / 2));
    // The same rounded path clips and fills the track, so the fill, projection and markers are all
    // cut to the capsule outline.
    painter.fillPath(GlassPainter::roundedRect(bounds, height / 2), qColour(bar.track));

    const QRectF fill(0, 0, bar.fillWidth, height);
    if (bar.fillWidth > 0) {
        // capsuleFill gives the fill rounded ends of its own; otherwise the fill is a rectangle,
        // with any glow shadow painted first so that the fill covers the shadow's inner part.
        if (bar.capsuleFill) {
            painter.fillPath(
                GlassPainter::roundedRect(fill, height / 2),
                GlassPainter::gradientBrush(fill, bar.fill.from, bar.fill.to, bar.fill.vertical));
        } else {
            QPainterPath shape;
            shape.addRect(fill);
            if (bar.glow)
                GlassPainter::paintShadow(painter, shape, {*bar.glow, bar.glowRadius, 0, 0});
            painter.fillRect(
                fill, GlassPainter::gradientBrush(fill, bar.fill.from, bar.fill.to, bar.fill.vertical));
        }
    }
    if (bar.projection) {
        const QRectF segment(bar.projection->x, 0, bar.projection->width, height);
        // The projection segment is layered: material, then wash, then a gloss gradient, each
        // painted over the one before.
        painter.fillRect(segment, qColour(bar.projection->material));
        painter.fillRect(segment, qColour(bar.projection->wash));
        const auto& gloss = bar.projection->gloss;
        painter.fillRect(segment, GlassPainter::gradientBrush(segment, gloss.from, gloss.to, gloss.vertical));
    }
    if (bar.projectionTick)
        painter.fillRect(QRectF(bar.projectionTick->x, 0, bar.projectionTick->width, height),
                         qColour(bar.projectionTick->color));
    if (bar.rim && bar.fillWidth > 0) {
        // Inset by half the rim width so the stroke, centred on the path, stays inside the fill: a
        // 1-pixel rim moves the outline 0.5 pixels in and shrinks its radius by the same amount.
        const double inset = bar.rimWidth / 2;
        painter.strokePath(
            GlassPainter::roundedRect(fill.adjusted(inset, inset, -inset, -inset), height / 2 - inset),
            QPen(qColour(*bar.rim), bar.rimWidth));
    }
    // Painted last, so the ideal-pace marker stays visible above the fill, projection and rim.
    if (bar.idealMarker)
        painter.fillRect(QRectF(bar.idealMarker->x, 0, bar.idealMarker->width, height),
                         qColour(bar.idealMarker->color));
}

} // namespace lumetra
