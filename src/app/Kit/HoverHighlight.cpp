/*
 * A child widget laid over its target that fades a white wash in while the pointer is on the
 * target. An event filter on the target drives it: enter and leave call setHovering, a resize
 * keeps it covering the target, and a child added later is put back beneath it by raising again.
 * The fade animator's value scales the wash's opacity at paint time.
 */
#include "app/Kit/HoverHighlight.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/FadeAnimator.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/Theme.h"

#include <QEvent>
#include <QPainter>

namespace lumetra {

HoverHighlight* HoverHighlight::install(QWidget* target, double cornerRadius) {
    // The highlight is the target's child, so Qt deletes it with the target.
    return new HoverHighlight(target, cornerRadius);
}

HoverHighlight::HoverHighlight(QWidget* target, double cornerRadius)
    : QWidget(target), m_cornerRadius(cornerRadius),
      m_fade(new FadeAnimator(0, Seconds(Theme::kHoverDuration), QEasingCurve::OutQuad, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(target->rect());
    Accessibility::hide(this);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    connect(m_fade, &FadeAnimator::valueChanged, this, [this](double value) {
        m_strength = value;
        update();
    });
    raise();
    show();
}

void HoverHighlight::setHovering(bool hovering, bool animated) {
    m_hovering = hovering;
    const double target = hovering ? 1.0 : 0.0;
    // Sets the animator and the strength at once, so the next paint shows the target without
    // waiting for an animation step.
    if (!animated) {
        m_fade->jump(target);
        m_strength = target;
        update();
        return;
    }
    m_fade->animateTo(target);
}

bool HoverHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovering(true);
            break;
        case QEvent::Leave:
            setHovering(false);
            break;
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::ChildAdded:
            raise(); // stay above children added later
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HoverHighlight::paintEvent(QPaintEvent*) {
    // At zero strength nothing is drawn.
    if (m_strength <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wash's opacity is kHoverOpacity scaled by the strength; halfway through a fade it is
    // half that.
    painter.fillPath(GlassPainter::roundedRect(QRectF(rect()), m_cornerRadius),
                     qColour(RgbaColour::white(1, Theme::kHoverOpacity * m_strength)));
}

} // namespace lumetra
