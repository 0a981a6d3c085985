/*
 * Paints a check box of its own: a 14-pixel rounded box, filled with the accent and ticked when
 * checked, then the label 6 pixels after it. The header's nextCheckState does nothing, so a click
 * emits clicked without changing the state, and hitButton makes the whole widget, label included,
 * the click target.
 */
#include "app/Kit/SwitchToggle.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace lumetra {

namespace {

constexpr double kFontSize = 12;
constexpr double kBoxSide = 14;
constexpr double kBoxRadius = 3.5;
constexpr double kGap = 6;

} // namespace

SwitchToggle::SwitchToggle(const QString& label, QWidget* parent) : QCheckBox(label, parent) {
    setFont(Theme::font(kFontSize));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Box, gap and label advance plus one pixel: a 50-pixel label gives 14 + 6 + 50 + 1 = 71. The
    // height is the taller of the box and the font's line.
    return {int(std::ceil(kBoxSide + kGap + metrics.horizontalAdvance(text()) + 1)),
            int(std::ceil(std::max(kBoxSide, metrics.height())))};
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel and one pixel smaller so the 1-pixel border sits on whole pixels.
    const QRectF box(0.5, (height() - kBoxSide) / 2 + 0.5, kBoxSide - 1, kBoxSide - 1);
    const auto shape = GlassPainter::roundedRect(box, kBoxRadius);
    const bool on = isChecked();
    // Unchecked, the box brightens while it is held down.
    QColor fill = on ? Theme::accent() : QColor(255, 255, 255, isDown() ? 46 : 20);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(on ? Theme::accent().lighter(120) : QColor(255, 255, 255, 90), 1));
    painter.drawPath(shape);
    if (on) {
        QPainterPath tick;
        tick.moveTo(box.left() + 3.2, box.center().y() + 0.2);
        tick.lineTo(box.left() + 5.8, box.bottom() - 3.4);
        tick.lineTo(box.right() - 3, box.top() + 3.4);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    painter.setPen(Theme::textPrimary());
    painter.setFont(font());
    painter.drawText(QRectF(kBoxSide + kGap, 0, width() - kBoxSide - kGap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace lumetra
