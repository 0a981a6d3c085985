#include "app/Kit/SpringAnimator.h"

namespace lumetra {

namespace {

constexpr int kFrameMs = 16;
// Well below what a pixel can show at any of the kit's sizes.
constexpr double kSettleTolerance = 1e-3;

} // namespace

SpringAnimator::SpringAnimator(double value, QObject* parent) : QObject(parent), m_motion(value) {
    m_clock.start();
    m_timer.setInterval(kFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SpringAnimator::tick);
}

double SpringAnimator::now() const {
    return m_clock.nsecsElapsed() / 1e9;
}

double SpringAnimator::value() const {
    return m_motion.value(now());
}

void SpringAnimator::change(const std::function<void(SpringMotion&, double)>& step) {
    step(m_motion, now());
    if (m_motion.settled(now(), kSettleTolerance))
        m_timer.stop();
    else
        m_timer.start();
    emit valueChanged();
}

void SpringAnimator::animateTo(double target, Spring spring) {
    change([&](SpringMotion& motion, double at) { motion.retarget(target, spring, at); });
}

void SpringAnimator::jump(double value) {
    change([&](SpringMotion& motion, double) { motion.jump(value); });
}

void SpringAnimator::settle() {
    jump(m_motion.target());
}

void SpringAnimator::tick() {
    if (m_motion.settled(now(), kSettleTolerance)) {
        m_motion.jump(m_motion.target());
        m_timer.stop();
    }
    emit valueChanged();
}

} // namespace lumetra
