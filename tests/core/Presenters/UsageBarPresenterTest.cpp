/*
 * Tests UsageBarPresenter, which turns a shown percentage, an optional projection and an optional
 * ideal mark into pixel geometry and colours for a bar 200 wide, plus animate, which drives the
 * shown value through a SpringMotion. Every percentage maps to twice its value in width and is
 * clamped to the bar. When a projection is present it forces a squared-off fill that meets a
 * washed segment and a tick.
 */
#include "core/Presenters/UsageBarPresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;
namespace UB = UsageBarPresenter;

namespace {

// At this width each percentage point is 2 wide, so 25% gives 50.
constexpr double kWidth = 200;
const RgbaColour kTint = Palette::safeText;

// Builds the layout input in field order: shown, projected, ideal, tint, rounded.
UsageBarLayout bar(double shown, std::optional<double> projected = std::nullopt,
                   std::optional<double> ideal = std::nullopt, bool rounded = true) {
    return UB::layout({shown, projected, ideal, kTint, rounded}, kWidth);
}

} // namespace

// 130 clamps to 200 and -5 to 0; NaN is treated as empty and also gives 0.
TEST(UsageBarPresenter, FillWidthClampsEveryPercentage) {
    struct Case {
        double shown;
        double width;
    };
    for (const auto& c :
         {Case{130, kWidth}, Case{100, kWidth}, Case{-5, 0}, Case{0, 0}, Case{25, 50}, Case{NAN, 0}}) {
        SCOPED_TRACE(c.shown);
        const auto layout = bar(c.shown);
        EXPECT_DOUBLE_EQ(layout.fillWidth, c.width);
        EXPECT_EQ(layout.track, RgbaColour::white(1, 0.08)); // the track is always drawn
    }
}

// Each case gives the expected fill width, optional segment (x, width) and tick centre, all in bar
// units.
TEST(UsageBarPresenter, ProjectionSegmentTickAndFill) {
    struct Case {
        const char* name;
        double shown;
        double projected;
        double fillWidth;
        std::optional<std::pair<double, double>> segment; // x, width
        double tickCentre;
    };
    // 0.3 points apart is 0.6 wide and draws no segment, while 0.5 apart (1.0 wide) does; the tick
    // appears either way.
    const Case cases[] = {
        {"too close for a segment", 40, 40.3, 80, std::nullopt, 80.6},
        {"just above the threshold", 40, 40.5, 80, std::pair{80.0, 1.0}, 81},
        {"projection ahead of use", 40, 70, 80, std::pair{80.0, 60.0}, 140},
        {"use past the projection", 60, 50, 100, std::pair{100.0, 20.0}, 100},
        {"projection beyond the end", 90, 140, 180, std::pair{180.0, 20.0}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = bar(c.shown, c.projected);
        EXPECT_DOUBLE_EQ(layout.fillWidth, c.fillWidth);
        ASSERT_EQ(layout.projection.has_value(), c.segment.has_value());
        if (c.segment) {
            EXPECT_DOUBLE_EQ(layout.projection->x, c.segment->first);
            EXPECT_DOUBLE_EQ(layout.projection->width, c.segment->second);
            EXPECT_EQ(layout.projection->wash, kTint.withOpacity(0.2));
        }
        ASSERT_TRUE(layout.projectionTick);
        // The tick is checked by its centre, so its width does not affect the expected value.
        EXPECT_DOUBLE_EQ(layout.projectionTick->x + layout.projectionTick->width / 2, c.tickCentre);
        EXPECT_EQ(layout.projectionTick->color, RgbaColour::white(1, 0.9));
    }
}

// With no projection and rounding asked for, the fill is a capsule gradient with a rim and no glow
// or tick.
TEST(UsageBarPresenter, FillFormFollowsProjectionAndRoundedFlag) {
    const auto capsule = bar(50);
    EXPECT_TRUE(capsule.capsuleFill);
    EXPECT_EQ(capsule.fill, (LinearGradient{kTint.withOpacity(0.94), kTint.withOpacity(0.68), true}));
    EXPECT_EQ(capsule.rim, RgbaColour::white(1, 0.10));
    EXPECT_FALSE(capsule.glow);
    EXPECT_FALSE(capsule.projectionTick);

    // A projection squares the fill off even when rounding is asked for: it has to meet the segment.
    for (const auto& layout : {bar(50, 70.0), bar(50, std::nullopt, std::nullopt, false)}) {
        EXPECT_FALSE(layout.capsuleFill);
        EXPECT_EQ(layout.fill, (LinearGradient{kTint.withOpacity(0.85), kTint, false}));
        EXPECT_EQ(layout.glow, kTint.withOpacity(0.5));
        EXPECT_DOUBLE_EQ(layout.glowRadius, 3);
        EXPECT_FALSE(layout.rim);
    }
}

// Ideal 30 lands at x 60; values outside 0 to 100 clamp to 0 and 200, and the marker's left edge
// sits on the value.
TEST(UsageBarPresenter, IdealMarkerSitsWithItsLeadingEdgeOnTheValue) {
    EXPECT_FALSE(bar(50).idealMarker);
    for (auto [ideal, x] : {std::pair{30.0, 60.0}, {-10.0, 0.0}, {120.0, 200.0}}) {
        const auto marker = bar(50, std::nullopt, ideal).idealMarker;
        ASSERT_TRUE(marker);
        EXPECT_DOUBLE_EQ(marker->x, x);
        EXPECT_DOUBLE_EQ(marker->width, 1.5);
        EXPECT_EQ(marker->color, RgbaColour::white(1, 0.45));
    }
}

// early: fill 20, segment 20 to 120 (100); late: fill 110, segment 10; past: fill capped at 120,
// segment 120 to 160 (40).
TEST(UsageBarPresenter, SegmentShrinksWhileTheFillGrows) {
    // During the opening animation the drawn value passes the projection; the segment follows it.
    const auto early = bar(10, 60.0), late = bar(55, 60.0), past = bar(80, 60.0);
    EXPECT_DOUBLE_EQ(early.projection->width, 100);
    EXPECT_NEAR(late.projection->width, 10, 1e-9);
    EXPECT_DOUBLE_EQ(past.fillWidth, 120);
    EXPECT_DOUBLE_EQ(past.projection->width, 40);
}

// animate's flags are the opening spring and reduced motion; the last argument is the start time,
// and value(t) samples the motion.
TEST(UsageBarPresenter, AnimatesFromEmptyUnlessMotionIsReduced) {
    SpringMotion shown(0);
    UB::animate(shown, 70, true, false, 0);
    EXPECT_DOUBLE_EQ(shown.value(0), 0);
    EXPECT_GT(shown.value(0.2), 10);
    EXPECT_LT(shown.value(0.2), 70);
    // The opening spring (0.7 s) is slower than the one for later changes (0.55 s).
    SpringMotion quick(0);
    UB::animate(quick, 70, false, false, 0);
    EXPECT_GT(quick.value(0.2), shown.value(0.2));
    EXPECT_NEAR(shown.value(3), 70, 1e-3);

    SpringMotion still(0);
    // With reduced motion the target is taken at once, both on opening and on a later change.
    UB::animate(still, 70, true, true, 0);
    EXPECT_DOUBLE_EQ(still.value(0), 70);
    UB::animate(still, 20, false, true, 1);
    EXPECT_DOUBLE_EQ(still.value(1), 20);
}
