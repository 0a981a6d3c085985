/*
 * Tests how command-line arguments become launch options and how the preview window layout follows
 * from them. Each flag must match a whole argument, and --capture-height reads its number from the
 * argument that follows it. PreviewWindowLayout::make takes the options plus an optional screen
 * rectangle and yields the title, frame style, opacity and placement.
 */
#include "core/Presenters/LaunchOptions.h"
#include "core/Presenters/PreviewWindowLayout.h"

#include <gtest/gtest.h>

using namespace lumetra;

using Args = std::vector<std::string>;

// The height defaults to 720. Only the argument right after the first --capture-height counts, and
// it must parse completely as a finite number within range. Otherwise the default stays, even when
// a later flag carries a good value. A signed exponent form such as +1e3 is accepted.
TEST(LaunchOptions, PopoverHeightTakesOnlyASaneNumberAfterTheFirstFlag) {
    struct Case {
        Args arguments;
        double height;
    };
    const Case cases[] = {
        {{"lumetra"}, 720},
        {{"lumetra", "--capture-height", "900"}, 900},
        {{"lumetra", "--capture-height", "900.5"}, 900.5},
        {{"lumetra", "--capture-height", "+1e3"}, 1000},
        {{"lumetra", "--capture-height"}, 720},              // flag last
        {{"lumetra", "--capture-height", "tall"}, 720},      // not a number
        {{"lumetra", "--capture-height", "900px"}, 720},     // trailing text
        {{"lumetra", "--capture-height", " 900"}, 720},      // leading blank
        {{"lumetra", "--capture-height", "--preview"}, 720}, // the next flag is not a value
        {{"lumetra", "--capture-height", "nan"}, 720},       // not finite
        {{"lumetra", "--capture-height", "inf"}, 720},
        {{"lumetra", "--capture-height", "-900"}, 720}, // out of range
        {{"lumetra", "--capture-height", "0"}, 720},
        {{"lumetra", "--capture-height", "1e9"}, 720},
        {{"lumetra", "--capture-height", "800", "--capture-height", "900"}, 800}, // only the first counts
        {{"lumetra", "--capture-height", "x", "--capture-height", "900"}, 720},
        {{"lumetra", "--capture-height=900"}, 720}, // whole arguments only
    };
    // Joins the arguments so that a failure shows the command line that produced it.
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += a + " ";
        EXPECT_DOUBLE_EQ(LaunchOptions::fromArguments(c.arguments).popoverHeight, c.height) << shown;
    }
}

// Flags are case-sensitive and need the exact double-dash spelling, with no attached value and no
// trailing space.
TEST(LaunchOptions, FlagsMatchWholeArgumentsExactly) {
    auto all = LaunchOptions::fromArguments(
        {"lumetra", "--start-settings", "--capture-desktop", "--capture", "--preview"});
    EXPECT_TRUE(all.preview && all.capture && all.captureDesktop && all.startSettings);
    auto none = LaunchOptions::fromArguments(
        {"lumetra", "--Preview", "--capture=1", "-capture", "--start-settings "});
    EXPECT_FALSE(none.preview || none.capture || none.captureDesktop || none.startSettings);
}

// Capture makes the window frameless and centres a frame 460 wide on the screen. On a 1920 by 1080
// screen, x is (1920-460)/2 = 730 and a 900-high frame gets y = (1080-900)/2 = 90; a height of
// 1000 gives y 40. On the screen at origin 1920, x is 1920+410 = 2330 and y is (1024-900)/2 = 62.
// --capture-desktop keeps the window frameless but drops opacity. With no screen there is neither
// a frame nor opacity.
TEST(PreviewWindowLayout, FrameBackgroundAndPlaceFollowTheCaptureFlags) {
    using Rect = PreviewWindowLayout::Rect;
    struct Case {
        const char* name;
        Args arguments;
        std::optional<Rect> screen;
        bool frameless, opaque;
        std::optional<Rect> frame;
    };
    const Rect fullHD{0, 0, 1920, 1080};
    const Case cases[] = {
        {"preview alone", {"--preview"}, fullHD, false, false, std::nullopt},
        {"capture", {"--preview", "--capture"}, fullHD, true, true, Rect{730, 90, 460, 900}},
        {"capture, taller",
         {"--preview", "--capture", "--capture-height", "1000"},
         fullHD,
         true,
         true,
         Rect{730, 40, 460, 1000}},
        {"capture on the desktop",
         {"--preview", "--capture", "--capture-desktop"},
         fullHD,
         true,
         false,
         Rect{730, 90, 460, 900}},
        {"first screen right of the origin",
         {"--preview", "--capture"},
         Rect{1920, 0, 1280, 1024},
         true,
         true,
         Rect{2330, 62, 460, 900}},
        {"no screen", {"--preview", "--capture"}, std::nullopt, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto layout = PreviewWindowLayout::make(LaunchOptions::fromArguments(c.arguments), c.screen);
        EXPECT_EQ(layout.title, "Lumetra (preview)") << c.name;
        EXPECT_EQ(layout.frameless, c.frameless) << c.name;
        EXPECT_EQ(layout.opaque, c.opaque) << c.name;
        EXPECT_EQ(layout.frame, c.frame) << c.name;
    }
}

// The layout height never goes below 900. Requests of 720 or 640 are raised to 900, while 1400 is
// kept as given.
TEST(PreviewWindowLayout, IsNeverShorterThanNineHundred) {
    for (auto [height, expected] :
         {std::pair{"720", 900.0}, {"640", 900.0}, {"900", 900.0}, {"1400", 1400.0}}) {
        auto options = LaunchOptions::fromArguments({"--preview", "--capture-height", height});
        EXPECT_DOUBLE_EQ(PreviewWindowLayout::make(options, std::nullopt).height, expected) << height;
    }
}
