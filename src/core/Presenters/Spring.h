#pragma once

namespace lumetra {

// A damped spring given as the interface describes it: `response` is the period of the undamped motion in
// seconds, `dampingFraction` 1 is critical damping, below it the value overshoots and settles.
struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;

    // Where a motion from `from` towards `to`, starting with `velocity` (units per second), stands after
    // `elapsed` seconds, and how fast it moves there.
    struct Sample {
        double value = 0;
        double velocity = 0;
    };
    Sample sample(double from, double to, double velocity, double elapsed) const;

    // How far the motion can still be from `to` after `elapsed` seconds (the envelope of the oscillation).
    double remaining(double from, double to, double velocity, double elapsed) const;
};

// One animated value: a spring towards a target that can be moved at any time without a jump in position
// or speed. Time is given in seconds on any monotonic scale, so tests drive it by hand.
class SpringMotion {
public:
    explicit SpringMotion(double value = 0) : m_from(value), m_target(value) {}

    // Starts moving from wherever the value stands at `now` towards `target`.
    void retarget(double target, Spring spring, double now);
    // Puts the value at `value` at once (no animation).
    void jump(double value);

    double value(double now) const;
    double velocity(double now) const;
    double target() const { return m_target; }
    // True once the value is within `tolerance` of the target and stays there.
    bool settled(double now, double tolerance = 1e-3) const;

private:
    Spring m_spring;
    double m_from;
    double m_target;
    double m_velocity = 0;
    double m_start = 0;
    bool m_moving = false;
};

} // namespace lumetra
