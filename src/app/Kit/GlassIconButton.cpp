/*
 * A square header button that paints a glass surface and a named symbol through PressableButton's
 * label painter. Hover is a SpringAnimator running between 0 and 1, driven by enter and leave
 * events. Each change of its value schedules a repaint, and paintLabel asks
 * HeaderPresenter::iconButton for the scale, surface and symbol colour at the current amount.
 * settleAll ends the hover spring and PressableButton's own motion together, then repaints.
 */
#include "app/Kit/GlassIconButton.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/SpringAnimator.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/HeaderPresenter.h"

#include <QPainter>

namespace lumetra {

GlassIconButton::GlassIconButton(QString systemName, const QString& help, BoundAction<void()> action,
                                 QWidget* parent)
    : PressableButton(HeaderPresenter::kPressedScale, parent), m_systemName(std::move(systemName)),
      m_hoverAmount(new SpringAnimator(0, this)) {
    const int side = int(Theme::kIconButtonSide);
    setSizeHint({side, side});
    setFixedSize(side, side);
    setToolTip(help);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    KeyboardFocus::setRingRadius(this, Theme::kIconButtonCornerRadius);
    setLabelPainter([this](QPainter& painter, const QRectF& rect) { paintLabel(painter, rect); });
    // qOverload selects the no-argument update, which matches a connection that drops the signal's
    // value.
    connect(m_hoverAmount, &SpringAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // The action is moved into the connection and runs on every click.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void GlassIconButton::setHover(bool hover) {
    m_hover = hover;
    m_hoverAmount->animateTo(hover ? 1.0 : 0.0, HeaderPresenter::kHoverSpring);
}

void GlassIconButton::settleAll() {
    m_hoverAmount->settle();
    settle();
    update();
}

void GlassIconButton::enterEvent(QEnterEvent* event) {
    PressableButton::enterEvent(event);
    setHover(true);
}

void GlassIconButton::leaveEvent(QEvent* event) {
    PressableButton::leaveEvent(event);
    setHover(false);
}

void GlassIconButton::paintLabel(QPainter& painter, const QRectF& rect) const {
    const auto look = HeaderPresenter::iconButton(m_hoverAmount->value());
    // Saved and restored so the scaling applies to this label only.
    painter.save();
    // Scaling about the rectangle's centre keeps the button in place: a scale of 0.9 on the 28 px
    // side draws a 25.2 px shape around the same centre.
    painter.translate(rect.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-rect.center());
    GlassPainter::paintLook(painter, rect, Theme::kIconButtonCornerRadius, look.surface);
    const double glyph = Theme::kIconButtonSymbolSize;
    // The symbol gets a 13 px square centred in the button, inside the same scaling.
    const QRectF symbolRect(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph);
    Symbols::paint(painter, m_systemName, symbolRect, qColour(look.symbolColour));
    painter.restore();
}

} // namespace lumetra
