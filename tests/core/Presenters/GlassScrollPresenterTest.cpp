/*
 * Tests the scroll indicator's pure geometry: thumb size and position, the content offset a drag
 * produces, and the offset that brings a span into view. It also tests two timer-driven state
 * objects on a `ManualRunLoop`. `GlassScrollActivity` keeps the thumb visible for a period after
 * each scroll ping, and `QuickHelpState` shows help only after a short rest. Time advances only
 * through `loop.advance`, so each case lands exactly on one side of a timer boundary.
 */
#include "core/Presenters/GlassScrollPresenter.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Presenters/GlassScrollActivity.h"
#include "core/Presenters/QuickHelpState.h"

#include <gtest/gtest.h>

using namespace lumetra;
namespace GS = GlassScrollPresenter;

// The width is 7, or 9 when hovered. The height is viewport ÷ content × viewport with a floor of
// 30. The top is 3 plus the scroll fraction times the travel (viewport − 6 − height). For example,
// offset 200 of 800 in 400 gives a height of 200 and a travel of 194, so the top is 3 + 0.5 × 194.
TEST(GlassScrollPresenter, ThumbGeometry) {
    struct Case {
        const char* name;
        double offset, content, viewport;
        bool hovering;
        std::optional<ScrollThumb> thumb;
    };
    // No thumb appears until the content exceeds the viewport by more than one point, or while the
    // viewport is still zero.
    const Case cases[] = {
        {"fits", 0, 400, 400, false, std::nullopt},
        {"one point over", 0, 401, 400, false, std::nullopt},
        {"no viewport yet", 0, 400, 0, false, std::nullopt},
        {"two points over", 0, 402, 400, false, ScrollThumb{7, 400.0 / 402 * 400, 3, 3}},
        {"half way", 200, 800, 400, false, ScrollThumb{7, 200, 3 + 0.5 * 194, 3}},
        {"hovered is wider", 400, 800, 400, true, ScrollThumb{9, 200, 3 + 194, 3}},
        {"long content keeps 30", 0, 100000, 400, false, ScrollThumb{7, 30, 3, 3}},
        {"pulled past the top", -50, 800, 400, false, ScrollThumb{7, 200, 3, 3}},
        {"pulled past the end", 900, 800, 400, false, ScrollThumb{7, 200, 197, 3}},
        {"tiny viewport has no travel", 10, 100, 20, false, ScrollThumb{7, 30, 3, 3}},
    };
    // Pulled-past offsets clamp the fraction to 0 or 1. When the travel is negative, as in the
    // tiny viewport, the thumb sits at 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto thumb = GS::thumb(c.offset, c.content, c.viewport, c.hovering);
        ASSERT_EQ(thumb.has_value(), c.thumb.has_value());
        if (thumb) {
            EXPECT_DOUBLE_EQ(thumb->width, c.thumb->width);
            EXPECT_DOUBLE_EQ(thumb->height, c.thumb->height);
            EXPECT_DOUBLE_EQ(thumb->top, c.thumb->top);
            EXPECT_DOUBLE_EQ(thumb->trailingInset, c.thumb->trailingInset);
        }
    }
}

// The offset is the start minus the translation, clamped to [0, content − viewport]. For example,
// 100 − 30 = 70, and 350 + 200 = 550 clamps to 400. Content shorter than the viewport pins it at
// 0.
TEST(GlassScrollPresenter, DragStaysWithinTheContent) {
    struct Case {
        double start, translation, content, viewport, offset;
    };
    for (const auto& c :
         {Case{100, 30, 800, 400, 70}, Case{100, -50, 800, 400, 150}, Case{20, 80, 800, 400, 0},
          Case{350, -200, 800, 400, 400}, Case{0, -100, 300, 400, 0}}) {
        EXPECT_DOUBLE_EQ(GS::dragOffset(c.start, c.translation, c.content, c.viewport), c.offset)
            << c.start << " " << c.translation;
    }
}

// Content 1000 high in a viewport of 400, the margin 8.
TEST(GlassScrollPresenter, RevealShowsTheWholeSpanWithRoomWhereThereIsSome) {
    // A span below the view aligns its bottom plus the margin: 530 + 8 − 400 = 138. One above
    // aligns its top minus the margin: 100 − 8 = 92. Results clamp to [0, 600], so 1000 + 8 − 400
    // becomes 600. For spans too tall for both margins, the top wins: 895 + 8 − 400 = 503 would
    // cut the top at 500.
    struct Case {
        const char* name;
        double offset, top, bottom, revealed;
    };
    const Case cases[] = {
        {"already in view: stays", 100, 150, 200, 100},
        {"flush with both edges: stays", 100, 100, 500, 100},
        {"below: its bottom with room under it", 0, 500, 530, 138},
        {"just cut at the bottom", 0, 380, 404, 12},
        {"above: its top with room over it", 300, 100, 130, 92},
        {"above at the very top: no room to give", 300, 4, 30, 0},
        {"below at the very end: the last position", 0, 980, 1000, 600},
        {"as tall as the view: the margins give way", 0, 500, 900, 500},
        {"nearly as tall: the span whole, margins as far as they go", 0, 500, 895, 500},
        {"taller than the view: from its top", 0, 500, 1000, 500},
        {"taller, seen from its middle: to its top", 700, 500, 1000, 500},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GS::revealOffset(c.offset, c.top, c.bottom, 8, 1000, 400), c.revealed) << c.name;
    EXPECT_DOUBLE_EQ(GS::revealOffset(0, 500, 530, 8, 300, 400), 0) << "content that fits never scrolls";
}

// Each ping restarts the hide timer. The period ends between 1.09 and 1.11 seconds after the last
// ping.
TEST(GlassScrollActivity, FadesAfterTheLastMovement) {
    ManualRunLoop loop;
    GlassScrollActivity activity(loop);
    int changes = 0;
    activity.onChange([&] { ++changes; });
    EXPECT_FALSE(activity.visible());

    activity.ping();
    EXPECT_TRUE(activity.visible());
    // Every movement within the period starts it again.
    for (int i = 0; i < 5; ++i) {
        loop.advance(Seconds(0.8));
        activity.ping();
        EXPECT_TRUE(activity.active());
    }
    loop.advance(Seconds(1.09));
    EXPECT_TRUE(activity.active());
    loop.advance(Seconds(0.02));
    EXPECT_FALSE(activity.active());
    EXPECT_EQ(changes, 2); // shown once, hidden once
}

// While hovered, the thumb never hides. After leaving, it stays visible until a later ping's own
// period runs out.
TEST(GlassScrollActivity, HoverKeepsTheThumbUntilTheNextPing) {
    ManualRunLoop loop;
    GlassScrollActivity activity(loop);
    activity.setHovering(true); // entering pings
    EXPECT_TRUE(activity.active());
    loop.advance(Seconds(5));
    EXPECT_TRUE(activity.active());
    // Leaving does not start a new period: the thumb stays until the next ping's period runs out.
    activity.setHovering(false);
    loop.advance(Seconds(5));
    EXPECT_TRUE(activity.visible());
    activity.ping();
    loop.advance(Seconds(1.2));
    EXPECT_FALSE(activity.visible());
}

// Help appears only after hovering continuously for between 0.19 and 0.2 seconds. Leaving earlier
// cancels it without firing a change, and leaving after it appears hides it at once.
TEST(QuickHelpState, ShowsAfterAShortRestAndHidesOnLeaving) {
    ManualRunLoop loop;
    QuickHelpState help(loop);
    int changes = 0;
    help.onChange([&] { ++changes; });

    help.hoverChanged(true);
    loop.advance(Seconds(0.1));
    help.hoverChanged(false);
    loop.advance(Seconds(1));
    EXPECT_FALSE(help.shown());
    EXPECT_EQ(changes, 0);

    help.hoverChanged(true);
    loop.advance(Seconds(0.19));
    EXPECT_FALSE(help.shown());
    loop.advance(Seconds(0.11));
    EXPECT_TRUE(help.shown());
    help.hoverChanged(false);
    EXPECT_FALSE(help.shown());
    EXPECT_EQ(changes, 2);

    // Re-entering restarts the wait rather than adding a second pending show.
    help.hoverChanged(true);
    loop.advance(Seconds(0.15));
    help.hoverChanged(true);
    loop.advance(Seconds(0.1));
    EXPECT_FALSE(help.shown());
    loop.advance(Seconds(0.1));
    EXPECT_TRUE(help.shown());
}
