/*
 * Eases m_value from m_from to m_to by sampling the view loop's clock on a repeating timer of
 * about 16 ms. Each tick clamps elapsed time over duration to [0, 1] and passes it through the
 * easing curve. Every start and the destructor cancel any running timer first.
 */
#include "app/Kit/FadeAnimator.h"

#include "app/Kit/ViewLoop.h"

#include <algorithm>

namespace lumetra {

namespace {

constexpr Seconds kFrame(0.016);

} // namespace

FadeAnimator::FadeAnimator(double value, Seconds duration, QEasingCurve::Type curve, QObject* parent)
    : QObject(parent), m_loop(ViewLoop::get()), m_duration(duration), m_curve(curve), m_value(value),
      m_from(value), m_to(value) {}

FadeAnimator::~FadeAnimator() {
    stop();
}

void FadeAnimator::animateTo(double target) {
    stop();
    m_from = m_value;
    m_to = target;
    m_start = m_loop.now();
    // A non-positive duration or no change sets the target at once and emits both signals, with no
    // timer.
    if (m_duration <= Seconds(0) || m_from == m_to) {
        m_value = m_to;
        emit valueChanged(m_value);
        emit finished();
        return;
    }
    m_timer = m_loop.scheduleRepeating(kFrame, [this] { tick(); });
}

void FadeAnimator::jump(double value) {
    stop();
    m_value = m_from = m_to = value;
}

void FadeAnimator::stop() {
    if (m_timer)
        m_loop.cancel(std::exchange(m_timer, 0));
}

void FadeAnimator::tick() {
    const double progress = std::clamp(secondsBetween(m_start, m_loop.now()) / m_duration.count(), 0.0, 1.0);
    // From 0 to 1 over 0.2 s, at 0.1 s elapsed on a linear curve, the value is 0.5.
    m_value = m_from + (m_to - m_from) * m_curve.valueForProgress(progress);
    if (progress >= 1.0) {
        m_value = m_to;
        stop();
    }
    emit valueChanged(m_value);
    // finished follows the last valueChanged, and only once the final tick has cleared the timer.
    if (!m_timer)
        emit finished();
}

} // namespace lumetra
