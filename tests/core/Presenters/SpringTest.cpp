#include "core/Presenters/Spring.h"
#include "core/Presenters/PressableButtonPresenter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;

namespace {

// Largest value a motion from `from` reaches on its way to `to`, sampled every millisecond for 3 s.
double peak(const Spring& spring, double from, double to) {
    double high = from;
    for (int ms = 0; ms <= 3000; ++ms)
        high = std::max(high, spring.sample(from, to, 0, ms / 1000.0).value);
    return high;
}

double settleTime(const SpringMotion& motion, double tolerance) {
    for (int ms = 0; ms <= 5000; ++ms)
        if (motion.settled(ms / 1000.0, tolerance))
            return ms / 1000.0;
    return INFINITY;
}

} // namespace

TEST(Spring, StartsAtRestAndEndsAtTheTargetForEveryDamping) {
    for (double damping : {0.0, 0.72, 0.82, 1.0, 1.6}) {
        SCOPED_TRACE(damping);
        const Spring spring{0.5, damping};
        const auto start = spring.sample(10, 90, 0, 0);
        EXPECT_DOUBLE_EQ(start.value, 10);
        EXPECT_DOUBLE_EQ(start.velocity, 0);
        // The velocity is the derivative of the position.
        const double h = 1e-6;
        const double slope =
            (spring.sample(10, 90, 0, 0.1 + h).value - spring.sample(10, 90, 0, 0.1).value) / h;
        EXPECT_NEAR(spring.sample(10, 90, 0, 0.1).velocity, slope, 1e-2);
        if (damping > 0) {
            EXPECT_NEAR(spring.sample(10, 90, 0, 4).value, 90, 0.01);
        }
    }
}

TEST(Spring, OvershootsOnlyBelowCriticalDamping) {
    // A damping fraction of 0.82 overshoots by e^(-pi * 0.82 / sqrt(1 - 0.82^2)) of the distance.
    const double expected = std::exp(-M_PI * 0.82 / std::sqrt(1 - 0.82 * 0.82));
    EXPECT_NEAR(peak(Spring{0.7, 0.82}, 0, 100) - 100, 100 * expected, 0.01);
    EXPECT_LE(peak(Spring{0.7, 1.0}, 0, 100), 100);
    EXPECT_LE(peak(Spring{0.7, 1.5}, 0, 100), 100);
}

TEST(SpringMotion, RetargetingKeepsPositionAndSpeed) {
    SpringMotion motion(0);
    motion.retarget(100, Spring{0.7, 0.82}, 1.0);
    const double value = motion.value(1.2), speed = motion.velocity(1.2);
    EXPECT_GT(value, 0);
    EXPECT_LT(value, 100);
    motion.retarget(20, Spring{0.55, 0.82}, 1.2);
    EXPECT_DOUBLE_EQ(motion.value(1.2), value);
    EXPECT_DOUBLE_EQ(motion.velocity(1.2), speed);
    EXPECT_NEAR(motion.value(5), 20, 1e-3);

    motion.jump(42);
    EXPECT_DOUBLE_EQ(motion.value(5.01), 42);
    EXPECT_TRUE(motion.settled(5.01));
}

TEST(SpringMotion, SettlesWithinTheSpringsTime) {
    SpringMotion bar(0);
    bar.retarget(100, Spring{0.7, 0.82}, 0);
    // Within a hundredth of a point after about a second and a half; not before half a second.
    const double barTime = settleTime(bar, 0.01);
    EXPECT_GT(barTime, 0.5);
    EXPECT_LT(barTime, 1.6);
    EXPECT_TRUE(bar.settled(barTime + 0.5, 0.01));
}

TEST(PressableButton, ScalesWhilePressedAndSpringsBack) {
    namespace P = PressableButtonPresenter;
    EXPECT_DOUBLE_EQ(P::targetScale(true, 0.94), 0.94);
    EXPECT_DOUBLE_EQ(P::targetScale(false, 0.94), 1.0);

    SpringMotion scale(1);
    EXPECT_TRUE(scale.settled(0));
    P::press(scale, true, 0.94, 0);
    EXPECT_DOUBLE_EQ(scale.value(0), 1);
    const double midPress = scale.value(0.04);
    EXPECT_LT(midPress, 1);
    EXPECT_GT(midPress, 0.94);
    EXPECT_NEAR(scale.value(0.5), 0.94, 1e-4);
    EXPECT_TRUE(scale.settled(0.5, 1e-4));

    // Released half way: it turns back from where it stood, without a jump.
    scale.jump(1);
    P::press(scale, true, 0.94, 1);
    P::press(scale, false, 0.94, 1.04);
    EXPECT_NEAR(scale.value(1.04), midPress, 1e-12);
    EXPECT_NEAR(scale.value(1.6), 1, 1e-4);
    // A quick spring: done within a third of a second of the release.
    EXPECT_LT(settleTime(scale, 1e-3), 1.04 + 0.35);
}
