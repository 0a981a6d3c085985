/*
 * Drives StatusItemPresenter's pure functions, which turn menu-bar state into a tray icon
 * description, tooltip, title line, context menu and popover geometry. It also drives
 * CompletionPreview, which holds a check mark for a while after an agent finishes, timed on a
 * ManualRunLoop so time moves only when the test advances it. Most icon cases build IconInputs
 * directly. The last test goes through SP::item from settings and forecasts and checks that its
 * icon, title line and tooltip agree with MenuBarTitleBuilder's title and status. The geometry
 * tests feed a fixed-width text measure and reproduce Qt's rounding between device and logical
 * pixels to check whole-pixel placement.
 */
#include "core/Presenters/StatusItemPresenter.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Presenters/CompletionPreview.h"
#include "core/Presenters/Palette.h"
#include "core/Utilities/NumberFormatting.h"

#include <gtest/gtest.h>

using namespace lumetra;
namespace SP = lumetra::StatusItemPresenter;
using Kind = SP::TrayIcon::Kind;
using Mode = MenuBarDisplayMode;

namespace {

// Three readings in the order codex, claude, grok. Cases use either the first alone or all three.
const std::vector<MenuBarQuotaReading> kThree{
    {DisplayProvider::codex, "42%"}, {DisplayProvider::claude, "12%"}, {DisplayProvider::grok, "7%"}};

// Collects the item texts so a whole menu compares in one expectation. A separator shows as an
// empty text.
std::vector<std::string> names(const std::vector<SP::MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.text);
    return out;
}

} // namespace

TEST(StatusItemPresenter, IconFollowsModeStatusAndActivity) {
    struct Case {
        const char* name;
        SP::IconInputs inputs;
        Kind kind;
        std::vector<DisplayProvider> marks;
        std::vector<std::string> texts;
        bool animates;
        bool dot;
    };
    // Sets only mode, status and title. Every other IconInputs field keeps its default.
    const auto in = [](Mode mode, ForecastStatus status, std::string title) {
        SP::IconInputs inputs;
        inputs.mode = mode;
        inputs.status = status;
        inputs.title = std::move(title);
        return inputs;
    };
    // Working agents are given as claude then codex, and the expected marks keep that order.
    auto working = in(Mode::compact, ForecastStatus::safe, "AI  C 42% \u00b7 Cl 12%");
    working.leading = {DisplayProvider::claude, DisplayProvider::codex};
    auto workingStill = working;
    workingStill.reduceMotion = true;
    auto finished = in(Mode::compact, ForecastStatus::watch, "AI  C 42%");
    finished.checkMarkPending = true;
    // The check mark is pending but the mode shows provider marks, so this input stays a readings
    // icon.
    auto finishedMarks = in(Mode::providerMarks, ForecastStatus::safe, "AI  C 42%");
    finishedMarks.checkMarkPending = true;
    finishedMarks.readings = {kThree[0]};
    // Three readings are given, but the default icon size shows only the first two, 42 and 12.
    // Claude is working, so that icon animates.
    auto marks = in(Mode::stackedProviderMarks, ForecastStatus::safe, "AI  C 42% \u00b7 Cl 12% \u00b7 G 7%");
    marks.readings = kThree;
    marks.workingMarks = {DisplayProvider::claude};
    auto limitedMarks = marks;
    limitedMarks.status = ForecastStatus::limited;
    auto limitedWorking = working;
    limitedWorking.status = ForecastStatus::limited;

    // Reading the table in order: a limited status gives the warning kind with nothing else, in
    // text and marks modes alike. Working agents come next in text modes, then a pending check
    // mark, then the title's first figure. Titles without a figure give the chart kind. In these
    // cases a dot appears only with a text-mode title whose status is not noData.
    const std::vector<Case> cases{
        {"limited wins over everything", limitedWorking, Kind::warning, {}, {}, false, false},
        {"limited in a marks mode", limitedMarks, Kind::warning, {}, {}, false, false},
        {"working agents in front of a text title",
         working,
         Kind::agentMarks,
         {DisplayProvider::claude, DisplayProvider::codex},
         {},
         true,
         false},
        {"reduce motion keeps the marks still",
         workingStill,
         Kind::agentMarks,
         {DisplayProvider::claude, DisplayProvider::codex},
         {},
         false,
         false},
        {"check mark after a finish", finished, Kind::checkMark, {}, {}, false, false},
        {"no check mark in a marks mode",
         finishedMarks,
         Kind::readings,
         {DisplayProvider::codex},
         {"42"},
         false,
         false},
        {"stacked readings that fit, the working one animated",
         marks,
         Kind::readings,
         {DisplayProvider::codex, DisplayProvider::claude},
         {"42", "12"},
         true,
         false},
        {"marks mode with nothing to read",
         in(Mode::providerMarks, ForecastStatus::noData, ""),
         Kind::chart,
         {},
         {},
         false,
         false},
        {"first figure of a numbers title",
         in(Mode::compact, ForecastStatus::watch, "AI  C 42% \u00b7 Cl 12%"),
         Kind::figure,
         {},
         {"42"},
         false,
         true},
        {"minimal title",
         in(Mode::minimal, ForecastStatus::safe, "100\u2009\u00b7\u200912"),
         Kind::figure,
         {},
         {"100"},
         false,
         true},
        {"outlook words have no figure",
         in(Mode::forecast, ForecastStatus::risky, "AI  2h left"),
         Kind::chart,
         {},
         {},
         false,
         true},
        {"icon only without data: no dot",
         in(Mode::iconOnly, ForecastStatus::noData, ""),
         Kind::chart,
         {},
         {},
         false,
         false},
    };
    // For each case: the kind, the mark providers in order, the number texts, animation and
    // whether a dot is drawn.
    for (const auto& c : cases) {
        const auto icon = SP::icon(c.inputs);
        EXPECT_EQ(icon.kind, c.kind) << c.name;
        std::vector<DisplayProvider> marksShown;
        for (const auto& mark : icon.marks)
            marksShown.push_back(mark.provider);
        EXPECT_EQ(marksShown, c.marks) << c.name;
        std::vector<std::string> texts;
        for (const auto& text : icon.texts)
            texts.push_back(text.text);
        EXPECT_EQ(texts, c.texts) << c.name;
        EXPECT_EQ(icon.animates(), c.animates) << c.name;
        EXPECT_EQ(icon.dot.has_value(), c.dot) << c.name;
    }

    // The symbols and colours behind the kinds.
    EXPECT_EQ(SP::icon(limitedMarks).symbol->name, "exclamationmark.triangle.fill");
    // The warning symbol takes the limited fill, and a risky chart's dot takes the risky fill.
    EXPECT_EQ(SP::icon(limitedMarks).symbol->colour, Palette::limitedFill);
    EXPECT_EQ(SP::icon(finished).symbol->name, "checkmark");
    EXPECT_EQ(SP::icon(in(Mode::forecast, ForecastStatus::risky, "AI  At risk")).dot->colour,
              Palette::riskyFill);
    // Every piece stays inside the square.
    for (const auto& icon : {SP::icon(working), SP::icon(marks), SP::icon(finished)}) {
        // Marks are checked on all four sides of the kIconSize square. Texts are checked only at
        // the right edge.
        for (const auto& mark : icon.marks)
            EXPECT_TRUE(mark.rect.x >= 0 && mark.rect.y >= 0 &&
                        mark.rect.x + mark.rect.width <= SP::kIconSize &&
                        mark.rect.y + mark.rect.height <= SP::kIconSize);
        for (const auto& text : icon.texts)
            EXPECT_LE(text.rect.x + text.rect.width, SP::kIconSize);
    }
}

// Every size, figure set and glyph style must give a readings icon whose pieces sit inside a
// frame, with legible numbers and a gap between two readings. Otherwise only the first reading
// stands.
TEST(StatusItemPresenter, ReadingsFitEveryIconSizeWithAFrameAndAGap) {
    // The painter's number font, DejaVu Sans Mono Bold, advances 0.602 of its size per character.
    const SP::MeasureText mono = [](const std::string& text, double size, bool) {
        // The width grows linearly with byte count, so "100" at size 10 measures 0.602 × 10 × 3 =
        // 18.06. The third argument is ignored.
        return 0.602 * size * double(text.size());
    };
    // Square sizes, plus a wide and a tall one, so both orientations are covered.
    const std::vector<SP::Size> sizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {40, 22}, {22, 40}};
    // Single readings and pairs, given to codex first and claude second. The pair {8, 100} puts a
    // short and a long figure side by side.
    std::vector<std::vector<double>> values{{0}, {8}, {42}, {99.5}, {100}, {100, 100}, {42, 8}, {8, 100}};
    struct Style {
        const char* name;
        SP::GlyphStyle glyph;
    };
    // Per the glyph-colour cases below, scheme 1 gives a style without an edge. No scheme at all
    // gives a style with an edge, so both insets below are exercised.
    const std::vector<Style> styles{{"plain", SP::glyphStyle(std::nullopt, 1u)},
                                    {"edged", SP::glyphStyle(std::nullopt, std::nullopt)}};
    int pairsShown = 0;
    for (const auto& style : styles)
        for (const auto size : sizes)
            for (const auto& figures : values) {
                SP::IconInputs in;
                in.mode = Mode::stackedProviderMarks;
                in.status = ForecastStatus::safe;
                in.glyph = style.glyph;
                const DisplayProvider providers[] = {DisplayProvider::codex, DisplayProvider::claude};
                for (std::size_t i = 0; i < figures.size(); ++i)
                    in.readings.push_back({providers[i], NumberFormatting::percent(figures[i])});
                const auto icon = SP::icon(in, size, mono);
                const std::string name = std::string(style.name) + " " + std::to_string(int(size.width)) +
                                         "x" + std::to_string(int(size.height)) + " " + in.readings[0].value +
                                         (figures.size() > 1 ? "/" + in.readings[1].value : "");
                EXPECT_EQ(icon.kind, Kind::readings) << name;
                EXPECT_EQ(icon.size, size) << name;
                ASSERT_FALSE(icon.marks.empty()) << name;
                // The one the title builder puts first always stands, with its mark.
                EXPECT_EQ(icon.marks[0].provider, DisplayProvider::codex) << name;
                // An edged glyph needs one more pixel of frame, so the inset is 2 with an edge and
                // 1 without.
                const double inset = style.glyph.edge ? 2 : 1;
                const auto inside = [&](const SP::Rect& r) {
                    return r.x >= inset && r.y >= inset && r.x + r.width <= size.width - inset &&
                           r.y + r.height <= size.height - inset;
                };
                for (const auto& mark : icon.marks)
                    EXPECT_TRUE(inside(mark.rect)) << name;
                for (const auto& text : icon.texts) {
                    EXPECT_TRUE(inside(text.rect)) << name;
                    EXPECT_GE(text.fontSize, SP::kMinReadingFontSize) << name;
                    // The text measured at its own font size must fit its rect, so the number is
                    // never clipped.
                    EXPECT_LE(mono(text.text, text.fontSize, true), text.rect.width) << name;
                }
                // Either every shown reading has its number, or the first stands as its mark alone.
                EXPECT_TRUE(icon.texts.size() == icon.marks.size() ||
                            (icon.marks.size() == 1 && icon.texts.empty()))
                    << name;
                // The first reading's right side is whichever of its mark and text reaches
                // further. The second's left side is whichever starts earlier. The required blank
                // is 1 pixel when plain and 3 when edged.
                if (icon.marks.size() == 2) {
                    ++pairsShown;
                    const double firstRight = std::max(icon.marks[0].rect.x + icon.marks[0].rect.width,
                                                       icon.texts[0].rect.x + icon.texts[0].rect.width);
                    const double secondLeft = std::min(icon.marks[1].rect.x, icon.texts[1].rect.x);
                    // A blank column, with room for both glyphs' edges.
                    EXPECT_GE(secondLeft - firstRight, 1 + 2 * (inset - 1)) << name;
                }
            }
    // At least one combination must show both readings, or the gap check above would never have
    // run.
    EXPECT_GT(pairsShown, 0);

    // Where two readings cannot both be legible, the first stands alone; where they can, both.
    const auto shown = [&](SP::Size size, std::vector<MenuBarQuotaReading> readings, SP::GlyphStyle glyph) {
        SP::IconInputs in;
        in.mode = Mode::providerMarks;
        in.readings = std::move(readings);
        in.glyph = glyph;
        std::vector<std::string> texts;
        for (const auto& text : SP::icon(in, size, mono).texts)
            texts.push_back(text.text);
        return texts;
    };
    // The scheme-2 style, which has no edge and therefore uses the inset of 1.
    const auto plain = SP::glyphStyle(std::nullopt, 2u);
    const std::vector<MenuBarQuotaReading> full{{DisplayProvider::codex, "100%"},
                                                {DisplayProvider::claude, "100%"}};
    // Two "100" readings fit side by side at 48 but not at 16, where the first stands alone. 42
    // and 12 both fit at 22.
    EXPECT_EQ(shown({48, 48}, full, plain), (std::vector<std::string>{"100", "100"}));
    EXPECT_EQ(shown({16, 16}, full, plain), (std::vector<std::string>{"100"}));
    EXPECT_EQ(shown({22, 22}, {{DisplayProvider::codex, "42%"}, {DisplayProvider::claude, "12%"}}, plain),
              (std::vector<std::string>{"42", "12"}));

    // A text title's figure is fitted the same way: legible, inside the frame, at the smallest size too.
    for (const auto size : sizes) {
        SP::IconInputs in;
        in.mode = Mode::minimal;
        in.status = ForecastStatus::safe;
        in.title = "100\u2009\u00b7\u200912";
        in.glyph = plain;
        // Minimal mode puts the title's first figure, "100", in the icon. Its width at its font
        // size must fit the smaller side less the 1-pixel frame on each side.
        const auto icon = SP::icon(in, size, mono);
        ASSERT_EQ(icon.texts.size(), 1u);
        const auto& text = icon.texts[0];
        EXPECT_GE(text.fontSize, SP::kMinReadingFontSize);
        EXPECT_LE(mono(text.text, text.fontSize, true), std::min(size.width, size.height) - 2);
    }
}

// Tray colours, when given, decide the glyph regardless of the scheme. Otherwise scheme 1 or 2
// picks a label colour without an edge. Scheme 0 or no scheme gives a white glyph with an edge.
TEST(StatusItemPresenter, GlyphColourFollowsTheTrayThenTheSchemeElseAnEdge) {
    const RgbaColour lightText{0.93, 0.93, 0.93, 1};
    const RgbaColour darkText{0.1, 0.12, 0.14, 1};
    // Only the foreground differs between the two tray cases. The status colours are fixed.
    const auto tray = [](RgbaColour foreground) {
        return SP::TrayColours{foreground, Palette::limitedText, Palette::watchText, Palette::safeText};
    };
    struct Case {
        const char* name;
        std::optional<SP::TrayColours> trayColours;
        std::optional<unsigned> scheme;
        SP::GlyphStyle expected;
    };
    // With tray colours, the third field follows the foreground: true for the light text and false
    // for the dark, whatever the scheme says.
    const std::vector<Case> cases{
        {"tray's light text wins over a light scheme", tray(lightText), 2u, {lightText, std::nullopt, true}},
        {"tray's dark text wins over a dark scheme", tray(darkText), 1u, {darkText, std::nullopt, false}},
        {"dark scheme", std::nullopt, 1u, {MenuBarMarksPresenter::labelColour(true), std::nullopt, true}},
        {"light scheme", std::nullopt, 2u, {MenuBarMarksPresenter::labelColour(false), std::nullopt, false}},
        {"no preference", std::nullopt, 0u, {RgbaColour::white(1), RgbaColour::white(0, 0.85), true}},
        {"nothing known",
         std::nullopt,
         std::nullopt,
         {RgbaColour::white(1), RgbaColour::white(0, 0.85), true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SP::glyphStyle(c.trayColours, c.scheme), c.expected) << c.name;
}

TEST(StatusItemPresenter, FirstFigureSkipsDurationsAndLetters) {
    // The figure is a run of digits not followed by a letter. So "5h" and "7d" are skipped, and
    // "42%" yields "42".
    EXPECT_EQ(SP::firstFigure("AI  C 42% \u00b7 Cl 12%"), "42");
    EXPECT_EQ(SP::firstFigure("Codex 5h left \u00b7 7d 31%"), "31");
    EXPECT_EQ(SP::firstFigure("42\u2009\u00b7\u200912"), "42");
    // Titles with only a duration, a dash or nothing yield no figure.
    EXPECT_EQ(SP::firstFigure("AI  2h left"), std::nullopt);
    EXPECT_EQ(SP::firstFigure("AI \u2014"), std::nullopt);
    EXPECT_EQ(SP::firstFigure(""), std::nullopt);
}

TEST(StatusItemPresenter, TooltipAndAgentLines) {
    // A count of one gives the plain "working" line, and a larger count is written out. In this
    // call grok yields no line, and the codex line comes first.
    EXPECT_EQ(SP::agentLines({DisplayProvider::claude, DisplayProvider::codex, DisplayProvider::grok}, 3, 1),
              (std::vector<std::string>{"Codex, working", "Claude Code, 3 agents working"}));
    // The tooltip joins the title, the provider key, the status line with its shortcut, and each
    // agent line, one per line. An empty title and no key leave only the status line.
    EXPECT_EQ(SP::tooltip("AI  C 42% \u00b7 Cl 12%", "C = Codex \u00b7 Cl = Claude Code",
                          ForecastStatus::watch, {"Codex, working"}),
              "AI  C 42% \u00b7 Cl 12%\nC = Codex \u00b7 Cl = Claude Code\n"
              "Lumetra \u2014 Watch  (Alt+Super+G)\nCodex, working");
    EXPECT_EQ(SP::tooltip("", std::nullopt, ForecastStatus::noData, {}),
              "Lumetra \u2014 No data  (Alt+Super+G)");
    // An empty title falls back to the app name and the status word. A non-empty title is used as
    // it is.
    EXPECT_EQ(SP::titleLine("", ForecastStatus::safe), "Lumetra \u2014 On track");
    EXPECT_EQ(SP::titleLine("Claude Code 12%", ForecastStatus::safe), "Claude Code 12%");
}

TEST(StatusItemPresenter, LeadingActivityOnlyInTextModesAndNotWhileLimited) {
    AppSettings settings;
    settings.enabledProviders = {Provider::codex, Provider::claude};
    settings.activityOrbEnabled = true;
    settings.menuBarDisplayMode = Mode::compact;
    const auto working = ToolActivity::working;
    // With both working, codex leads, then claude. When the fourth argument is done, only claude
    // remains.
    EXPECT_EQ(SP::leadingActivity(settings, ForecastStatus::safe, working, working),
              (std::vector<DisplayProvider>{DisplayProvider::codex, DisplayProvider::claude}));
    EXPECT_EQ(SP::leadingActivity(settings, ForecastStatus::safe, working, ToolActivity::done),
              std::vector<DisplayProvider>{DisplayProvider::claude});
    // Limited status, a marks mode and the activity orb switched off each leave no leading marks.
    EXPECT_TRUE(SP::leadingActivity(settings, ForecastStatus::limited, working, working).empty());
    settings.menuBarDisplayMode = Mode::providerMarks;
    EXPECT_TRUE(SP::leadingActivity(settings, ForecastStatus::safe, working, working).empty());
    settings.menuBarDisplayMode = Mode::compact;
    settings.activityOrbEnabled = false;
    EXPECT_TRUE(SP::leadingActivity(settings, ForecastStatus::safe, working, working).empty());
}

TEST(StatusItemPresenter, ContextMenuOffersSnoozeOrResume) {
    // 1'800'000'000 is a whole number of hours past the epoch, so the snooze end below reads as an
    // exact clock time.
    const Date now = fromUnixSeconds(1'800'000'000); // 08:00 UTC
    const auto free = SP::contextMenu("AI  C 42%", std::nullopt, now, "UTC");
    // The title is disabled, followed by open, refresh and the snooze submenu. Index 4 is a
    // separator and quit is last. The submenu offers one and three hours only.
    EXPECT_EQ(names(free), (std::vector<std::string>{"AI  C 42%", "Open Lumetra", "Refresh now",
                                                     "Snooze alerts", "", "Quit Lumetra"}));
    EXPECT_FALSE(free[0].enabled);
    EXPECT_EQ(free[4].action, SP::MenuItem::Action::separator);
    EXPECT_EQ(names(free[3].submenu), (std::vector<std::string>{"For 1 hour", "For 3 hours"}));
    EXPECT_EQ(free[3].submenu[0].duration, Seconds(3600));
    EXPECT_EQ(free[3].submenu[1].duration, Seconds(10800));

    // Now plus 5400 s is 09:30. An active snooze replaces the durations with a single resume item.
    const auto snoozed = SP::contextMenu("t", addSeconds(now, 5400), now, "UTC");
    EXPECT_EQ(names(snoozed[3].submenu), std::vector<std::string>{"Resume now (snoozed to 09:30)"});
    EXPECT_EQ(snoozed[3].submenu[0].action, SP::MenuItem::Action::resume);
    // A snooze that has run out offers the durations again.
    EXPECT_EQ(names(SP::contextMenu("t", addSeconds(now, -1), now, "UTC")[3].submenu).size(), 2u);
}

// Worked frames for a 460-wide popover. An icon centred at 1252 would place it at 1022, so it is
// pushed left to 1280 − 460 = 820; y is 24 + 4 = 28. A bottom icon centred at 612 gives x 382 and
// y 976 − 4 − 720 = 252. The cursor at (100, 40) gives x clamped from −130 to 0 and y 44. The
// floating panel goes to 1280 + 1920 − 460 − 12 = 2728, y 30 + 8 = 38.
TEST(StatusItemPresenter, PopoverStandsUnderTheIconOrTheCursorInsideTheScreen) {
    const SP::WorkArea screen{{0, 0, 1280, 1000}, {}, 1};
    const double height = 720;
    // Under an icon at the top right: centred on it, pushed left into the screen.
    EXPECT_EQ(SP::popoverFrame(SP::Rect{1240, 0, 24, 24}, {5, 5}, screen, height),
              (SP::Rect{820, 28, 460, 720}));
    // An icon in a bottom panel: above it.
    EXPECT_EQ(SP::popoverFrame(SP::Rect{600, 976, 24, 24}, {5, 5}, screen, height),
              (SP::Rect{382, 252, 460, 720}));
    // No geometry: at the cursor, clamped at the left edge.
    EXPECT_EQ(SP::popoverFrame(std::nullopt, {100, 40}, screen, height), (SP::Rect{0, 44, 460, 720}));
    // A screen lower than the popover: its top shows.
    EXPECT_EQ(SP::popoverFrame(std::nullopt, {100, 40}, {{0, 0, 800, 600}, {}, 1}, height).y, 0);
    // The panel without a tray: the top right of a second screen's usable area.
    EXPECT_EQ(SP::floatingPanelFrame({{1280, 30, 1920, 1050}, {1280, 0}, 1}, height),
              (SP::Rect{2728, 38, 460, 720}));
    // Half pixels of a scaled screen become whole ones.
    EXPECT_EQ(SP::popoverFrame(SP::Rect{1240.4, 0, 24, 24}, {5, 5}, {{0, 0, 1280, 1000}, {}, 1.25}, 700.6),
              (SP::Rect{820, 28, 460, 701}));
}

TEST(StatusItemPresenter, PopoverStaysInsideTheWorkAreaInDevicePixelsAtEveryScale) {
    // What Qt does between the desktop's device pixels and the logical ones the presenter sees: it rounds
    // the work area's position and size to logical pixels, and a window's logical ones back, each to the
    // nearest whole pixel.
    const auto qRound = [](double value) { return std::floor(value + 0.5); };
    struct Device {
        double start, end;
    };
    struct Screen {
        double scale, width, height, panel;
        bool panelAtTop;
    };
    // Every placement on `screen` in device pixels: under the icon, at the cursor and without a tray.
    const auto placements = [&](const Screen& c) {
        // The work area in device pixels spans the full width and the height less the panel, which
        // sits at the top or the bottom.
        const Device across{0, c.width},
            down = c.panelAtTop ? Device{c.panel, c.height} : Device{0, c.height - c.panel};
        const SP::WorkArea area{{qRound(across.start / c.scale), qRound(down.start / c.scale),
                                 qRound((across.end - across.start) / c.scale),
                                 qRound((down.end - down.start) / c.scale)},
                                {},
                                c.scale};
        // The icon's side is the panel height in logical pixels, never under 16, so a 0-pixel
        // panel still gives an icon.
        const double side = std::max(qRound(c.panel / c.scale), 16.0);
        // A top icon sits at y 0. A bottom icon sits just below the work area, inside the panel.
        const double iconY = c.panelAtTop ? 0 : area.available.bottom();
        std::vector<std::pair<std::string, SP::Rect>> frames{
            {"under the icon",
             SP::popoverFrame(SP::Rect{area.available.width - 40, iconY, side, side}, {}, area, 720)},
            {"at the cursor",
             SP::popoverFrame(std::nullopt, {area.available.width - 30, iconY + side / 2}, area, 720)},
            {"without a tray", SP::floatingPanelFrame(area, 720)}};
        std::vector<std::tuple<std::string, Device, Device>> shown;
        for (const auto& [where, frame] : frames) {
            // Every frame must already be whole logical pixels.
            EXPECT_EQ(frame, (SP::Rect{std::round(frame.x), std::round(frame.y), std::round(frame.width),
                                       std::round(frame.height)}))
                << where << ": not whole pixels";
            // Each edge goes back to device pixels as Qt would map it: the start and the size are
            // each scaled and rounded.
            const double x = qRound(frame.x * c.scale), y = qRound(frame.y * c.scale);
            shown.emplace_back(where, Device{x, x + qRound(frame.width * c.scale)},
                               Device{y, y + qRound(frame.height * c.scale)});
        }
        return std::tuple{across, down, shown};
    };

    // The reported screen: 1920 x 1080 at 1.5 under a 28-pixel panel, whose work area Qt tells as
    // 19 ... 720, which is 28.5 ... 1080 device pixels. The popover was 29 ... 1081.
    const auto reported = std::get<2>(placements({1.5, 1920, 1080, 28, true}));
    // At scale 1.5, the logical top 19 maps to device 28.5, which rounds to 29. The floating
    // panel's 8-pixel margin gives (19 + 8) × 1.5 = 40.5, which rounds to 41. Its 12-pixel right
    // margin gives 1920 − 18 = 1902.
    for (const auto& [where, x, y] : reported) {
        EXPECT_EQ(y.start, where == "without a tray" ? 41 : 29) << where;
        EXPECT_EQ(y.end, 1079) << where;
        EXPECT_EQ(x.end, where == "without a tray" ? 1902 : 1920) << where;
    }

    // Every combination of scale, resolution, panel height and panel side must keep the frame
    // inside the device work area.
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 3.0})
        for (auto [width, height] : {std::pair{1920.0, 1080.0},
                                     {1920.0, 1200.0},
                                     {2560.0, 1440.0},
                                     {1366.0, 768.0},
                                     {3840.0, 2160.0}})
            for (double panel : {0.0, 24.0, 27.0, 28.0, 36.0, 41.0})
                for (bool top : {true, false}) {
                    const auto [across, down, shown] = placements({scale, width, height, panel, top});
                    for (const auto& [where, x, y] : shown) {
                        const std::string what = std::to_string(scale) + " on " + std::to_string(int(width)) +
                                                 "x" + std::to_string(int(height)) + ", panel " +
                                                 std::to_string(int(panel)) +
                                                 (top ? " at the top, " : " at the bottom, ") + where;
                        EXPECT_GE(y.start, down.start) << what;
                        EXPECT_LE(y.end, down.end) << what;
                        EXPECT_GE(x.start, across.start) << what;
                        // A screen narrower than the popover shows its left.
                        if (across.end - across.start >= qRound(460 * scale)) {
                            EXPECT_LE(x.end, across.end) << what;
                        }
                        // The width is always exactly 460 logical pixels once scaled and rounded.
                        EXPECT_EQ(x.end - x.start, qRound(460 * scale)) << what;
                        // As high as it can be: its own 720 where they fit, else all but the few pixels
                        // that the rounding leaves unknown.
                        const double room =
                            down.end - down.start - (where == "without a tray" ? 8 * scale : 0);
                        EXPECT_GE(y.end - y.start, std::min(qRound(720 * scale), room - 3 * scale)) << what;
                    }
                }
}

TEST(CompletionPreview, ShowsForThreeSecondsAfterAFinishUnlessCutShort) {
    ManualRunLoop loop;
    int ended = 0;
    // The cases show the duration as three seconds: still pending at 2.9 s and ended by 3.1 s. The
    // callback counts natural ends only.
    CompletionPreview preview(loop, SP::kCheckMarkDuration, [&] { ++ended; });
    // Arguments are claude's activity and codex's activity, then the two agent counts.
    const auto at = [](ToolActivity claude, ToolActivity codex) {
        return AgentActivity{claude, codex, 1, 1};
    };
    const auto W = ToolActivity::working, D = ToolActivity::done, I = ToolActivity::idle;

    // Idle to working shows nothing. Only a change from working to done starts the period, as the
    // next call shows.
    preview.apply(at(W, I), true);
    EXPECT_FALSE(preview.pending()) << "a start alone shows nothing";
    preview.apply(at(D, I), true);
    EXPECT_TRUE(preview.pending());
    loop.advance(Seconds(2.9));
    EXPECT_TRUE(preview.pending());
    loop.advance(Seconds(0.2));
    EXPECT_FALSE(preview.pending());
    EXPECT_EQ(ended, 1);

    // A start cuts the period short, without the end callback.
    preview.apply(at(D, W), true);
    // Claude starting again ends the pending period, and ended stays at 1.
    preview.apply(at(W, W), true);
    EXPECT_FALSE(preview.pending());
    // Codex finishing while Claude starts: the finish wins and a new period starts.
    preview.apply(at(I, W), true);
    preview.apply(at(W, D), true);
    EXPECT_TRUE(preview.pending());
    loop.advance(Seconds(2));
    // A second finish starts the period again.
    preview.apply(at(D, D), true);
    // Four seconds after the first finish, but only two after the second, the preview is still
    // pending, so the second finish restarted the timer.
    loop.advance(Seconds(2));
    EXPECT_TRUE(preview.pending());
    loop.advance(Seconds(1.1));
    EXPECT_FALSE(preview.pending());
    // Only the restarted period's natural end adds to the count.
    EXPECT_EQ(ended, 2);

    // Activity display off: a finish shows nothing.
    preview.apply(at(W, I), false);
    preview.apply(at(D, I), false);
    EXPECT_FALSE(preview.pending());
    // With display off nothing shows, yet the latest activity is still recorded.
    EXPECT_EQ(preview.activity(), at(D, I));
}

TEST(StatusItemPresenter, ItemTakesTheWorkingAgentsByMode) {
    const Date now = fromUnixSeconds(1'800'000'000);
    AppSettings settings;
    settings.enabledProviders = {Provider::codex, Provider::claude};
    // No provider is hidden, so both codex and claude readings can appear.
    settings.hiddenMenuBarProviders.clear();
    settings.showRemaining = false;
    settings.activityOrbEnabled = true;
    std::map<std::string, ForecastResult> forecasts;
    // Each forecast is stored under its own id, which is the key the title builder looks it up by.
    for (auto [provider, used] : {std::pair{Provider::codex, 42.0}, std::pair{Provider::claude, 12.0}}) {
        ForecastResult result;
        result.provider = provider;
        result.windowKind = WindowKind::fiveHour;
        result.currentUsedPercent = used;
        result.currentRemainingPercent = 100 - used;
        result.status = ForecastStatus::safe;
        forecasts[result.id()] = result;
    }
    const std::optional<AntigravityUsage> antigravity;
    // Claude is working with two agents. Codex is idle.
    const AgentActivity claudeWorking{ToolActivity::working, ToolActivity::idle, 2, 0};

    struct Case {
        const char* name;
        Mode mode;
        bool activityShown;
        AgentActivity activity;
        std::set<DisplayProvider> workingMarks;
        std::vector<DisplayProvider> leading;
        // The tooltip's agent line, if any.
        std::optional<std::string> agentLine;
    };
    // In marks modes a working agent becomes an animated working mark. In text modes it becomes a
    // leading mark. With activity hidden there is neither and no agent line. Nobody at work gives
    // no line either.
    const std::vector<Case> cases{
        {"marks, Claude at work",
         Mode::stackedProviderMarks,
         true,
         claudeWorking,
         {DisplayProvider::claude},
         {},
         "Claude Code, 2 agents working"},
        {"marks, activity hidden", Mode::stackedProviderMarks, false, claudeWorking, {}, {}, std::nullopt},
        {"text, Claude at work",
         Mode::compact,
         true,
         claudeWorking,
         {},
         {DisplayProvider::claude},
         "Claude Code, 2 agents working"},
        {"text, nobody at work", Mode::compact, true, {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.menuBarDisplayMode = c.mode;
        settings.activityOrbEnabled = c.activityShown;
        const SP::GlyphStyle glyph = SP::glyphStyle(std::nullopt, 1u);
        // Per the expectations below, the two flags set the check mark pending and leave reduce
        // motion off. The glyph passes through unchanged.
        const SP::Item item =
            SP::item({{settings, forecasts, antigravity, now}, c.activity, true, false, glyph});
        const MenuBarTitleBuilder::State title{settings, forecasts, antigravity, now};
        const auto presentation = MenuBarTitleBuilder::presentation(title);
        const ForecastStatus status = MenuBarTitleBuilder::status(title);
        EXPECT_EQ(item.icon.mode, c.mode);
        EXPECT_EQ(item.icon.status, status);
        EXPECT_EQ(item.icon.title, presentation.title);
        EXPECT_TRUE(item.icon.checkMarkPending);
        EXPECT_FALSE(item.icon.reduceMotion);
        EXPECT_EQ(item.icon.glyph, glyph);
        EXPECT_EQ(item.icon.workingMarks, c.workingMarks);
        EXPECT_EQ(item.icon.leading, c.leading);
        // Readings are filled only in modes that show provider marks.
        EXPECT_EQ(item.icon.readings.empty(), !showsProviderMarks(c.mode));
        EXPECT_EQ(item.titleLine, SP::titleLine(presentation.title, status));
        // The expected tooltip is built from the same title builder output plus the case's agent
        // line, so the item must compose its tooltip the same way.
        const auto lines = c.agentLine ? std::vector<std::string>{*c.agentLine} : std::vector<std::string>{};
        EXPECT_EQ(item.tooltip, SP::tooltip(presentation.title, presentation.providerKey, status, lines));
    }
}
