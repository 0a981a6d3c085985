/*
 * Checks the text, geometry and colours of the menu bar marks and the logo tide animation.
 * MenuBarMarksPresenter builds accessibility labels, inline title runs, stacked column sizes and
 * positions, brand marks and colours. LogoTideAnimation turns elapsed seconds into the height of a
 * sweeping band and picks the paint of each mark.
 */
#include "core/Presenters/MenuBarMarksPresenter.h"
#include "core/Presenters/LogoTideAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;
namespace MP = lumetra::MenuBarMarksPresenter;
namespace Tide = lumetra::LogoTideAnimation;

namespace {
using P = DisplayProvider;
using TitleRun = MP::TitleRun;
// Every display provider, passed where each one counts as having a logo.
const std::set<P> kAllLogos{P::codex, P::claude, P::grok, P::copilot, P::antigravity};
} // namespace

TEST(MenuBarMarksPresenter, AccessibilityLabels) {
    struct Case {
        std::vector<MenuBarQuotaReading> readings;
        bool showRemaining;
        std::set<P> working;
        std::string label;
    };
    // Values are joined with full provider names and "left" or "used", and one working provider
    // among the readings adds ", working". No readings give an empty label even with a working
    // provider.
    const std::vector<Case> cases{
        {{}, true, {P::codex}, ""},
        {{{P::codex, "42%"}, {P::claude, "\u2014"}}, true, {}, "Codex 42% left, Claude Code \u2014 left"},
        {{{P::codex, "42%"}, {P::claude, "12%"}},
         false,
         {P::claude},
         "Codex 42% used, Claude Code 12% used, working"},
        {{{P::antigravity, "0%"}, {P::copilot, "7%"}, {P::grok, "1%"}},
         true,
         {P::grok},
         "Google Antigravity 0% left, GitHub Copilot 7% left, Grok 1% left, working"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MP::accessibilityLabel(c.readings, c.showRemaining, c.working), c.label);
}

TEST(MenuBarMarksPresenter, InlineRunsLeaveRoomForLayeredLogos) {
    const std::vector<MenuBarQuotaReading> readings{
        {P::codex, "42%"}, {P::copilot, "\u2014"}, {P::claude, "7%"}};
    // Codex is drawn by the tide, Copilot has no logo, Claude's logo is drawn in the title.
    const auto runs = MP::inlineRuns(readings, {P::codex}, {P::codex, P::claude});
    const std::vector<TitleRun> expected{
        {TitleRun::Kind::spacer, "", P::codex},
        {TitleRun::Kind::text, "\u2009", std::nullopt},
        {TitleRun::Kind::text, "42%", std::nullopt},
        {TitleRun::Kind::separator, "  \u00b7  ", std::nullopt},
        {TitleRun::Kind::text, "Co\u2009", std::nullopt},
        {TitleRun::Kind::text, "\u2014", std::nullopt},
        {TitleRun::Kind::separator, "  \u00b7  ", std::nullopt},
        {TitleRun::Kind::logo, "", P::claude},
        {TitleRun::Kind::text, "\u2009", std::nullopt},
        {TitleRun::Kind::text, "7%", std::nullopt},
    };
    EXPECT_EQ(runs, expected);
    EXPECT_TRUE(MP::inlineRuns({}, {}, kAllLogos).empty());
}

TEST(MenuBarMarksPresenter, StackedGeometry) {
    EXPECT_EQ(MP::stackedSize(0), (MP::Size{0, 0}));
    // Each column is 26 wide and the stack 24 high, so three columns give 78.
    EXPECT_EQ(MP::stackedSize(1), (MP::Size{26, 24}));
    EXPECT_EQ(MP::stackedSize(3), (MP::Size{78, 24}));
    // Logos are 15 wide and centred in their column: (26 − 15) / 2 = 5.5, and column 2 starts at
    // 52, giving 57.5.
    const std::vector<std::pair<std::size_t, MP::Rect>> logos{{0, {5.5, 0, 15, 15}}, {2, {57.5, 0, 15, 15}}};
    for (const auto& [index, rect] : logos)
        EXPECT_EQ(MP::stackedLogoRect(index), rect) << index;
    EXPECT_DOUBLE_EQ(MP::stackedColumnCentre(1), 39);
    EXPECT_DOUBLE_EQ(MP::kStackedNumberBaseline, 22.25);
    // The number drops the percent sign; a dash or an empty value passes through unchanged.
    for (const auto& [value, number] : std::vector<std::pair<std::string, std::string>>{
             {"42%", "42"}, {"\u2014", "\u2014"}, {"100%", "100"}, {"", ""}})
        EXPECT_EQ(MP::stackedNumber(value), number);
    // The tide's logos: columns centred on the title's middle, 4.5 above it (the logo square's centre).
    EXPECT_EQ(MP::stackedLogoCentres(3, {100, 11}),
              (std::vector<MP::Point>{{74, 6.5}, {100, 6.5}, {126, 6.5}}));
    const MP::Rect first = MP::stackedLogoRect(0);
    // With the rect at y 0 and 15 high, its centre is 7.5 = 24 / 2 − 4.5, the raise.
    EXPECT_DOUBLE_EQ(first.y + first.height / 2, MP::kStackedHeight / 2 - MP::kStackedLogoRaise);
}

TEST(MenuBarMarksPresenter, MarksAndColours) {
    EXPECT_EQ(MP::brandMark(P::copilot), std::nullopt);
    EXPECT_EQ(MP::brandMark(P::antigravity), "antigravity");
    EXPECT_EQ(MP::fallbackSymbol(P::copilot), "chevron.left.forwardslash.chevron.right");
    // The second argument picks one of two shades per provider; Antigravity has the same one for
    // both.
    EXPECT_EQ(MP::activeColour(P::codex, true), (RgbaColour{0.34, 0.75, 1.00}));
    EXPECT_EQ(MP::activeColour(P::claude, false), (RgbaColour{0.64, 0.25, 0.14}));
    EXPECT_EQ(MP::activeColour(P::grok, true), RgbaColour::white(0.79));
    EXPECT_EQ(MP::activeColour(P::antigravity, true), MP::activeColour(P::antigravity, false));
    EXPECT_EQ(MP::baseColour(false), RgbaColour::white(0.1));
}

TEST(LogoTideAnimation, KeyframesAndTheirEasing) {
    const double size = 10;
    struct Case {
        double seconds;
        double height;
    };
    // Key times 0, 0.44, 0.62 and 1 of 3.2 s; in between, ease out, linear, then ease in.
    const std::vector<Case> keys{
        {0, 26},         {1.408, 16.3}, {1.984, 13.6},       {1.696, 14.95},
        {3.2 - 1e-9, 0}, {3.2, 26},     {6.4 + 1.408, 16.3}, {-5, 26},
    };
    // For size 10, the key heights are 26 at the start, 16.3 and 13.6 at the inner keys, and 0
    // just before 3.2 s. Halfway through the linear segment gives their mean, 14.95. 3.2 s and
    // 7.808 s repeat the cycle, and a negative time gives the rest height.
    for (const auto& c : keys)
        EXPECT_NEAR(Tide::anchorHeight(Seconds(c.seconds), size), c.height, 1e-6) << c.seconds;
    // Ease out: past the straight line early in the first segment; ease in: behind it in the last.
    EXPECT_LT(Tide::anchorHeight(Seconds(0.352), size), 26 - (26 - 16.3) * 0.25);
    // A quarter into the last segment, whose length is 1.216 s, the height is still above the
    // straight-line value of 10.2.
    EXPECT_GT(Tide::anchorHeight(Seconds(1.984 + 0.304), size), 13.6 - 13.6 * 0.25);
    // Always sweeping downwards within a cycle.
    double previous = Tide::anchorHeight(Seconds(0), size);
    for (double t = 0.01; t < 3.2; t += 0.01) {
        const double now = Tide::anchorHeight(Seconds(t), size);
        EXPECT_LE(now, previous + 1e-9) << t;
        previous = now;
    }
    // At rest the band lies just above the logo; at the end just below it.
    EXPECT_EQ(Tide::band(Seconds(0), size), (Tide::Band{-16, 16}));
    EXPECT_NEAR(Tide::band(Seconds(3.2 - 1e-9), size).top, 10, 1e-6);
}

TEST(LogoTideAnimation, AnimatedWinsOverWorking) {
    const RgbaColour codexDark = MP::activeColour(P::codex, true);
    EXPECT_EQ(Tide::markPaint(P::codex, false, false, true),
              (Tide::MarkPaint{RgbaColour::white(1), std::nullopt}));
    EXPECT_EQ(Tide::markPaint(P::codex, true, false, true), (Tide::MarkPaint{codexDark, std::nullopt}));
    // The animated mark's tide is activeColour(codex, true). On the red and blue channels checked,
    // its fill lies halfway between that colour and white.
    const auto animated = Tide::markPaint(P::codex, false, true, true);
    EXPECT_EQ(animated.tide, codexDark);
    EXPECT_NEAR(animated.fill.red, (0.34 + 1) / 2, 1e-12);
    EXPECT_NEAR(animated.fill.blue, 1, 1e-12);
    EXPECT_EQ(Tide::markPaint(P::claude, true, false, false).fill, MP::activeColour(P::claude, false));
}
