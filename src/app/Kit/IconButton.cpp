/*
 * A fixed-size square PressableButton whose label painter draws a rounded wash, a border and a
 * centred symbol in colours from HeaderPresenter::iconButtonStyle for the current hover amount.
 * Enter and leave events call setHovering, which fades that amount between 0 and 1, repainting at
 * each step. The shrink while pressed uses HeaderPresenter::kPressedScale.
 */
#include "app/Kit/IconButton.h"

#include "app/Kit/FadeAnimator.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/HeaderPresenter.h"

#include <QPainter>

namespace lumetra {

IconButton::IconButton(QString systemName, QWidget* parent)
    : PressableButton(HeaderPresenter::kPressedScale, parent), m_systemName(std::move(systemName)),
      m_fade(new FadeAnimator(0, Seconds(Theme::kHoverDuration), QEasingCurve::OutQuad, this)) {
    const int side = int(Theme::kIconButtonSide);
    setSizeHint({side, side});
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The focus ring follows the button's own corner radius.
    KeyboardFocus::setRingRadius(this, Theme::kIconButtonCornerRadius);
    connect(m_fade, &FadeAnimator::valueChanged, this, [this](double value) {
        m_hover = value;
        update();
    });
    // PressableButton calls this to draw the label.
    setLabelPainter([this](QPainter& painter, const QRectF& rect) { paintLabel(painter, rect); });
}

// Without animation the animator and the hover amount jump at once; otherwise the fade's steps set
// the amount.
void IconButton::setHovering(bool hovering, bool animated) {
    m_hovering = hovering;
    const double target = hovering ? 1.0 : 0.0;
    if (!animated) {
        m_fade->jump(target);
        m_hover = target;
        update();
        return;
    }
    m_fade->animateTo(target);
}

void IconButton::enterEvent(QEnterEvent* event) {
    PressableButton::enterEvent(event);
    setHovering(true);
}

void IconButton::leaveEvent(QEvent* event) {
    PressableButton::leaveEvent(event);
    setHovering(false);
}

void IconButton::paintLabel(QPainter& painter, const QRectF& rect) const {
    const auto look = HeaderPresenter::iconButtonStyle(m_hover);
    // Insetting by half the border width keeps the centred stroke wholly inside `rect`.
    const double inset = Theme::kIconButtonBorderWidth / 2;
    const auto shape = GlassPainter::roundedRect(rect.adjusted(inset, inset, -inset, -inset),
                                                 Theme::kIconButtonCornerRadius);
    painter.fillPath(shape, qColour(look.fill));
    painter.setPen(QPen(qColour(look.border), Theme::kIconButtonBorderWidth));
    painter.drawPath(shape);
    const double glyph = Theme::kIconButtonSymbolSize;
    // The symbol fills a square of kIconButtonSymbolSize centred in `rect`.
    Symbols::paint(painter, m_systemName,
                   QRectF(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph),
                   qColour(look.label));
}

} // namespace lumetra
