/*
 * A QAbstractButton that paints only its text, centred in its rect in the stored colour, and asks
 * for just the text's advance width and font height, so it carries no padding.
 */
#include "app/Kit/TextButton.h"

#include <QFontMetrics>
#include <QPainter>

namespace lumetra {

TextButton::TextButton(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QAbstractButton(parent), m_colour(colour) {
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

QSize TextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_colour);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace lumetra
