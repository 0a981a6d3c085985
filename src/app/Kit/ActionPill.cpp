/*
 * A capsule button whose size follows its title's width and height plus the theme's padding. The
 * size is fixed once, in the constructor, so a later setText does not resize it. The filled flag
 * picks the wash, border and text colours.
 */
#include "app/Kit/ActionPill.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/HoverHighlight.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lumetra {

ActionPill::ActionPill(const QString& title, bool filled, QWidget* parent)
    : QAbstractButton(parent), m_look(DashboardPresenter::pillLook(filled)) {
    setText(title);
    setFont(Theme::font(Theme::kActionPillFontSize, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // The font must be set before this, since sizeHint measures with it.
    setFixedSize(sizeHint());
    HoverHighlight::install(this, Theme::kActionPillHoverRadius);
    KeyboardFocus::setRingRadius(this, Theme::kActionPillHoverRadius);
}

QSize ActionPill::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * Theme::kActionPillHorizontalPadding)),
            int(std::ceil(metrics.height() + 2 * Theme::kActionPillVerticalPadding))};
}

void ActionPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it stays sharp and inside
    // the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height turns the ends into semicircles.
    const auto capsule = GlassPainter::roundedRect(bounds, bounds.height() / 2);
    painter.fillPath(capsule, qColour(m_look.wash));
    painter.setPen(QPen(qColour(m_look.border), 1));
    painter.drawPath(capsule);
    painter.setPen(qColour(m_look.text));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace lumetra
