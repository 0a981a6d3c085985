/*
 * Checks the small look presenters: the word and colours of each forecast status, and the reading
 * label that joins freshness and source. Also covered are the quota tint of each provider, the
 * layer stacks and shadows of glass surfaces, and when the window background may be translucent.
 */
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/StatusPillPresenter.h"

#include <gtest/gtest.h>

using namespace lumetra;

TEST(StatusPillPresenter, WordAndColourOfEveryStatus) {
    struct Case {
        ForecastStatus status;
        StatusPillModel pill;
    };
    // Limit likely shares the risky colours, and no data and unknown are both neutral.
    const Case cases[] = {
        {ForecastStatus::noData, {"No data", Palette::neutral, Palette::neutral}},
        {ForecastStatus::safe, {"On track", Palette::safeText, Palette::safeFill}},
        {ForecastStatus::watch, {"Watch", Palette::watchText, Palette::watchFill}},
        {ForecastStatus::risky, {"At risk", Palette::riskyText, Palette::riskyFill}},
        {ForecastStatus::limitLikely, {"Limit likely", Palette::riskyText, Palette::riskyFill}},
        {ForecastStatus::limited, {"Limited", Palette::limitedText, Palette::limitedFill}},
        {ForecastStatus::unknown, {"Unknown", Palette::neutral, Palette::neutral}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusPillPresenter::pill(c.status), c.pill) << c.pill.text;
}

TEST(StatusPillPresenter, ReadingLabel) {
    struct Case {
        std::string freshness, source;
        ReadingLabelModel label;
    };
    // A source equal to the freshness is not repeated. Only the exact lower-case "live" takes the
    // safe colour, so "Live" stays tertiary.
    const Case cases[] = {
        {"live", "live", {"live", Palette::safeText}},
        {"live", "Claude API", {"live · Claude API", Palette::safeText}},
        {"5m ago", "journal", {"5m ago · journal", Palette::textTertiary}},
        {"Live", "Claude API", {"Live · Claude API", Palette::textTertiary}},
        {"", "", {"", Palette::textTertiary}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusPillPresenter::readingLabel(c.freshness, c.source), c.label) << c.label.text;
}

TEST(Palette, QuotaTints) {
    EXPECT_EQ(Palette::quotaTint(DisplayProvider::copilot), Palette::neutral);
    // Claude's tint is written as 8-bit channels divided by 255.
    EXPECT_EQ(Palette::quotaTint(DisplayProvider::claude),
              (RgbaColour{246 / 255.0, 161 / 255.0, 125 / 255.0, 1}));
    for (auto provider : {DisplayProvider::codex, DisplayProvider::claude, DisplayProvider::grok,
                          DisplayProvider::antigravity})
        EXPECT_DOUBLE_EQ(Palette::quotaTint(provider).alpha, 1);
}

// The plain surface stacks four layers, starting from the regular material. A tint replaces the
// first three with one fill at 18 % of the tint and keeps the same inner stroke on top.
TEST(GlassSurfacePresenter, FrostedAndTintedSurfaces) {
    using Kind = GlassLayer::Kind;
    const auto plain = GlassSurfacePresenter::surface(std::nullopt);
    ASSERT_EQ(plain.layers.size(), 4u);
    EXPECT_EQ(plain.layers[0].from, Palette::regularMaterial);
    EXPECT_EQ(plain.layers[1].from, RgbaColour::white(1, 0.07));
    EXPECT_EQ(plain.layers[2],
              (GlassLayer{Kind::gradientFill, RgbaColour::white(1, 0.12), RgbaColour::white(1, 0), 0.5, 0}));
    EXPECT_EQ(plain.layers[3], (GlassLayer{Kind::innerStroke, RgbaColour::white(1, 0.16),
                                           RgbaColour::white(1, 0.16), 1, 0.75}));

    const auto tinted = GlassSurfacePresenter::surface(Palette::accent);
    ASSERT_EQ(tinted.layers.size(), 2u);
    EXPECT_EQ(tinted.layers[0].from, Palette::accent.withOpacity(0.18));
    EXPECT_EQ(tinted.layers[1], plain.layers[3]);

    EXPECT_FALSE(GlassSurfacePresenter::scrollThumb(false).shadow);
    EXPECT_EQ(GlassSurfacePresenter::scrollThumb(true).shadow,
              (GlassShadow{RgbaColour::white(0, 0.18), 4, 0, 0}));
    EXPECT_EQ(GlassSurfacePresenter::selectionPill(Palette::accent).shadow,
              (GlassShadow{Palette::accent.withOpacity(0.12), 3, 0, 1}));
}

TEST(GlassSurfacePresenter, BackgroundIsTranslucentOnlyWithACompositorOutsideCaptures) {
    struct Case {
        bool capture, captureDesktop, compositor, translucent;
    };
    // The cases follow one rule: translucent only with a compositor, and during a capture only
    // when the desktop is captured too.
    const Case cases[] = {
        {false, false, true, true}, {false, false, false, false}, {true, false, true, false},
        {true, true, true, true},   {true, true, false, false},   {false, true, true, true},
    };
    for (const auto& c : cases) {
        const auto model = GlassSurfacePresenter::background(c.capture, c.captureDesktop, c.compositor);
        EXPECT_EQ(model.translucent, c.translucent) << c.capture << c.captureDesktop << c.compositor;
        // Either way the top colour is the palette's background top; only its alpha changes.
        EXPECT_DOUBLE_EQ(model.top.alpha,
                         c.translucent ? GlassSurfacePresenter::kTranslucentBackgroundOpacity : 1);
        EXPECT_EQ(model.top.withAlpha(1), Palette::backgroundTop);
    }
}
