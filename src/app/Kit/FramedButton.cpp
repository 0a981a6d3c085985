#include "app/Kit/FramedButton.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/HoverHighlight.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

constexpr double kFontSize = 11.5;
constexpr double kVerticalPadding = 7;
constexpr double kHorizontalPadding = 12;
constexpr double kCornerRadius = 9;

} // namespace

FramedButton::FramedButton(const QString& title, QColor fill, QColor border, QWidget* parent)
    : QAbstractButton(parent), m_fill(fill), m_border(border) {
    setText(title);
    setFont(Theme::font(kFontSize, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HoverHighlight::install(this, kCornerRadius);
}

QSize FramedButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding)),
            int(std::ceil(metrics.height() + 2 * kVerticalPadding))};
}

void FramedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto shape =
        GlassPainter::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius);
    painter.fillPath(shape, m_fill);
    painter.setPen(QPen(m_border, 1));
    painter.drawPath(shape);
    painter.setPen(Theme::textPrimary());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace lumetra
