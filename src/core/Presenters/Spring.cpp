/*
 * Moves a value toward a target as a damped spring, with closed-form solutions in place of
 * stepping. `Spring::sample` gives the position and velocity at an elapsed time for the under-,
 * critically and overdamped cases. `remaining` bounds how far the motion can still be from the
 * target. `SpringMotion` stores a start value, start velocity, target and start time, and works
 * out its state from them on each call.
 */
#include "core/Presenters/Spring.h"

#include <cmath>
#include <numbers>

namespace lumetra {

namespace {

struct Terms {
    double omega; // undamped angular frequency
    double zeta;  // damping fraction
    double a;     // offset from the target at the start
    double v0;    // starting velocity
};

Terms terms(const Spring& spring, double from, double to, double velocity) {
    // A response of 0 or less becomes 1e-6, so the division stays finite. Omega is 2π over the
    // response: a response of 0.5 gives about 12.57.
    const double response = spring.response > 0 ? spring.response : 1e-6;
    // Negative damping is treated as 0, an undamped oscillation.
    return {2 * std::numbers::pi / response, std::max(0.0, spring.dampingFraction), from - to, velocity};
}

} // namespace

Spring::Sample Spring::sample(double from, double to, double velocity, double elapsed) const {
    // At or before the start, the spring is still at `from` with its starting velocity.
    if (elapsed <= 0)
        return {from, velocity};
    const auto [w, z, a, v0] = terms(*this, from, to, velocity);
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        // `b` is chosen so the velocity at time 0 equals `v0`; the offset is then e^(-ζωt)(a·cos +
        // b·sin).
        const double b = (v0 + z * w * a) / wd;
        const double decay = std::exp(-z * w * elapsed);
        const double c = std::cos(wd * elapsed), s = std::sin(wd * elapsed);
        const double x = decay * (a * c + b * s);
        const double dx = decay * ((b * wd - z * w * a) * c - (a * wd + z * w * b) * s);
        return {to + x, dx};
    }
    if (z == 1) {
        // Critically damped, the offset is e^(-ωt)(a + b·t); `b` again matches the starting
        // velocity.
        const double b = v0 + w * a;
        const double decay = std::exp(-w * elapsed);
        return {to + decay * (a + b * elapsed), decay * (b - w * (a + b * elapsed))};
    }
    const double root = w * std::sqrt(z * z - 1);
    const double r1 = -z * w + root, r2 = -z * w - root;
    // Overdamped, `c1 + c2 = a` and `c1·r1 + c2·r2 = v0` fix the two exponentials to the start.
    const double c2 = (v0 - r1 * a) / (r2 - r1);
    const double c1 = a - c2;
    const double e1 = std::exp(r1 * elapsed), e2 = std::exp(r2 * elapsed);
    return {to + c1 * e1 + c2 * e2, c1 * r1 * e1 + c2 * r2 * e2};
}

double Spring::remaining(double from, double to, double velocity, double elapsed) const {
    const auto [w, z, a, v0] = terms(*this, from, to, velocity);
    const double t = std::max(0.0, elapsed);
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        const double b = (v0 + z * w * a) / wd;
        // The decaying envelope times the amplitude √(a² + b²) bounds the offset at every later
        // time.
        return std::exp(-z * w * t) * std::hypot(a, b);
    }
    // Without oscillation the offset only shrinks once the starting push is spent; bound it by both terms.
    const Sample now = sample(from, to, velocity, t);
    // The slowest decay rate: ω when critically damped, or -r1 of `sample` when overdamped.
    const double slowest = z == 1 ? w : z * w - w * std::sqrt(z * z - 1);
    return std::abs(now.value - to) + std::abs(now.velocity) / slowest;
}

void SpringMotion::retarget(double target, Spring spring, double now) {
    // Read before `m_spring` is replaced: both come from the old spring, and this keeps the value
    // and speed continuous across the change.
    const double from = value(now);
    const double speed = velocity(now);
    m_spring = spring;
    m_from = from;
    m_velocity = speed;
    m_target = target;
    m_start = now;
    m_moving = true;
}

void SpringMotion::jump(double value) {
    // Motion stops, and `value` returns `value` from now on.
    m_from = m_target = value;
    m_velocity = 0;
    m_moving = false;
}

double SpringMotion::value(double now) const {
    if (!m_moving)
        return m_target;
    return m_spring.sample(m_from, m_target, m_velocity, now - m_start).value;
}

double SpringMotion::velocity(double now) const {
    if (!m_moving)
        return 0;
    return m_spring.sample(m_from, m_target, m_velocity, now - m_start).velocity;
}

bool SpringMotion::settled(double now, double tolerance) const {
    // Motion that is not moving always counts as settled.
    return !m_moving || m_spring.remaining(m_from, m_target, m_velocity, now - m_start) < tolerance;
}

} // namespace lumetra
