/*
 * A button that paints itself: a rounded frame filled, then outlined with a 1 px pen, and the
 * title centred in the primary text colour. Its size hint is the title's advance and height plus
 * the Look's padding on each side. The hover highlight and the focus ring use the frame's corner
 * radius, so all three outlines coincide.
 */
#include "app/Kit/FramedButton.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/HoverHighlight.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lumetra {

FramedButton::FramedButton(const QString& title, QColor fill, QColor border, QWidget* parent)
    : FramedButton(title, fill, border, Look{}, parent) {}

FramedButton::FramedButton(const QString& title, QColor fill, QColor border, const Look& look,
                           QWidget* parent)
    : QAbstractButton(parent), m_fill(fill), m_border(border), m_look(look) {
    setText(title);
    setFont(Theme::font(look.fontSize, look.weight));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(look.width, QSizePolicy::Fixed);
    HoverHighlight::install(this, look.cornerRadius);
    KeyboardFocus::setRingRadius(this, look.cornerRadius);
}

QSize FramedButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // A 50 px title with the default padding gives a width of 50 + 24 = 74, and a height of the
    // font's height plus 14, both rounded up.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * m_look.horizontalPadding)),
            int(std::ceil(metrics.height() + 2 * m_look.verticalPadding))};
}

void FramedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres, so it is drawn sharp and not cut
    // at the widget's edges.
    const auto shape =
        GlassPainter::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.cornerRadius);
    painter.fillPath(shape, m_fill);
    painter.setPen(QPen(m_border, 1));
    painter.drawPath(shape);
    painter.setPen(Theme::textPrimary());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace lumetra
