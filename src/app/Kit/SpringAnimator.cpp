/*
 * Wraps a SpringMotion whose time is the seconds since this object was made, read from the view
 * loop's clock. Every change goes through change(), which starts a repeating frame timer while the
 * motion still moves and stops it once settled; each tick emits valueChanged so viewers repaint
 * and read value().
 */
#include "app/Kit/SpringAnimator.h"

#include "app/Kit/ViewLoop.h"

namespace lumetra {

namespace {

constexpr Seconds kFrame(0.016);
// Well below what a pixel can show at any of the kit's sizes.
constexpr double kSettleTolerance = 1e-3;

} // namespace

SpringAnimator::SpringAnimator(double value, QObject* parent)
    : QObject(parent), m_loop(ViewLoop::get()), m_origin(m_loop.now()), m_motion(value) {}

SpringAnimator::~SpringAnimator() {
    // Cancels the timer so the loop never calls tick on a destroyed animator.
    stop();
}

double SpringAnimator::now() const {
    return secondsBetween(m_origin, m_loop.now());
}

double SpringAnimator::value() const {
    return m_motion.value(now());
}

void SpringAnimator::change(const std::function<void(SpringMotion&, double)>& step) {
    step(m_motion, now());
    if (m_motion.settled(now(), kSettleTolerance))
        stop();
    else if (!m_timer)
        m_timer = m_loop.scheduleRepeating(kFrame, [this] { tick(); });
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

void SpringAnimator::stop() {
    if (m_timer)
        m_loop.cancel(std::exchange(m_timer, 0));
}

void SpringAnimator::tick() {
    if (m_motion.settled(now(), kSettleTolerance)) {
        // Snaps to the exact target so the last frame shows it, not a value merely within the
        // tolerance.
        m_motion.jump(m_motion.target());
        stop();
    }
    emit valueChanged();
}

} // namespace lumetra
