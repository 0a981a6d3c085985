/*
 * Scales the label about the widget's centre, driven by a spring animator that starts at 1.
 * Pressed and released both call pressChanged, which retargets the spring through the presenter.
 * Every value change repaints. The owner's LabelPainter draws into the scaled painter. Without
 * one, nothing is painted.
 */
#include "app/Kit/PressableButton.h"

#include "app/Kit/SpringAnimator.h"
#include "core/Presenters/PressableButtonPresenter.h"

#include <QEvent>
#include <QPainter>

namespace lumetra {

PressableButton::PressableButton(double pressedScale, QWidget* parent)
    : QAbstractButton(parent), m_pressedScale(pressedScale), m_scale(new SpringAnimator(1, this)) {
    // qOverload picks the no-argument update, since QWidget::update is overloaded.
    connect(m_scale, &SpringAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, &PressableButton::pressChanged);
    connect(this, &QAbstractButton::released, this, &PressableButton::pressChanged);
}

bool PressableButton::event(QEvent* event) {
    // The label is painted, so Qt finds no text to name the button by: its help names it.
    if (event->type() == QEvent::ToolTipChange && text().isEmpty())
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void PressableButton::setLabelPainter(LabelPainter painter) {
    m_labelPainter = std::move(painter);
    update();
}

double PressableButton::scale() const {
    return m_scale->value();
}

void PressableButton::settle() {
    m_scale->settle();
}

void PressableButton::pressChanged() {
    // isDown is read once and captured by reference for the spring change below.
    const bool pressed = isDown();
    m_scale->change([&](SpringMotion& motion, double now) {
        PressableButtonPresenter::press(motion, pressed, m_pressedScale, now);
    });
}

void PressableButton::paintEvent(QPaintEvent*) {
    if (!m_labelPainter)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double s = scale();
    // Translating to the centre, scaling, then translating back scales about the centre. For
    // example, at s = 0.9 a 24×24 label is drawn in a 21.6 square still centred at (12, 12).
    painter.translate(bounds.center());
    painter.scale(s, s);
    painter.translate(-bounds.center());
    m_labelPainter(painter, bounds);
}

} // namespace lumetra
