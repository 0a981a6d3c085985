#include "app/Kit/HoverHighlight.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace lumetra {

HoverHighlight* HoverHighlight::install(QWidget* target, double cornerRadius) {
    return new HoverHighlight(target, cornerRadius);
}

HoverHighlight::HoverHighlight(QWidget* target, double cornerRadius)
    : QWidget(target), m_cornerRadius(cornerRadius), m_fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(target->rect());
    Accessibility::hide(this);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    m_fade->setDuration(int(Theme::kHoverDuration * 1000));
    m_fade->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_strength = value.toDouble();
        update();
    });
    raise();
    show();
}

void HoverHighlight::setHovering(bool hovering, bool animated) {
    m_hovering = hovering;
    m_fade->stop();
    const double target = hovering ? 1.0 : 0.0;
    if (!animated) {
        m_strength = target;
        update();
        return;
    }
    m_fade->setStartValue(m_strength);
    m_fade->setEndValue(target);
    m_fade->start();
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
    if (m_strength <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(GlassPainter::roundedRect(QRectF(rect()), m_cornerRadius),
                     qColour(RgbaColour::white(1, Theme::kHoverOpacity * m_strength)));
}

} // namespace lumetra
