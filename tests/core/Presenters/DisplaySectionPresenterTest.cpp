/*
 * Checks DisplaySectionPresenter, which builds the display settings page: a menu-bar preview for
 * each mode, the menu-bar option pickers, and the grid of provider and section boxes. World holds
 * one set of settings and forecasts. Its preview() changes only the mode and asks menuBarPreview
 * for what the tray would draw. The preview is compared on title, readings, accessibility label,
 * caption and icon kind. The remaining tests cover empty and limited previews, which pickers each
 * mode offers, and how withVisibility edits a hidden set.
 */
#include "core/Presenters/DisplaySectionPresenter.h"
#include "support/Forecasts.h"

#include <gtest/gtest.h>

using namespace lumetra;
namespace P = lumetra::DisplaySectionPresenter;
namespace SP = lumetra::StatusItemPresenter;
using Mode = MenuBarDisplayMode;
using Kind = SP::TrayIcon::Kind;

namespace {

// A fixed clock, so times derived from it, such as a reset an hour ahead, are the same on every
// run.
const Date kNow = fromUnixSeconds(1'800'000'000);

using lumetra::testing::forecastOf;

// Codex 42% used (7d 31%) and Claude 12%, both on track, both in the menu bar, used figures shown.
struct World {
    AppSettings settings;
    MenuBarTitleBuilder::Forecasts forecasts;
    std::optional<AntigravityUsage> antigravity;

    // Three forecasts stored under their own id() keys: two windows for codex and one for claude.
    World() {
        settings.enabledProviders = {Provider::codex, Provider::claude};
        // Cleared so that no provider starts hidden from the menu bar, whatever the default set
        // holds.
        settings.hiddenMenuBarProviders.clear();
        // Used figures, not remaining ones. The marks test flips this and expects 42% used to read
        // as 58% left.
        settings.showRemaining = false;
        for (auto forecast : {forecastOf(Provider::codex, WindowKind::fiveHour, 42),
                              forecastOf(Provider::codex, WindowKind::sevenDay, 31),
                              forecastOf(Provider::claude, WindowKind::fiveHour, 12)})
            forecasts[forecast.id()] = forecast;
    }
    // Writes the mode into the World's own settings, so edits made earlier on the same World carry
    // into every later preview.
    P::MenuBarPreview preview(Mode mode) {
        settings.menuBarDisplayMode = mode;
        return P::menuBarPreview({settings, forecasts, antigravity, kNow});
    }
};

// Runs the preview's icon through the status-item presenter, so the kind checked is the one the
// tray would draw.
Kind iconKind(const P::MenuBarPreview& preview) {
    return SP::icon(preview.icon).kind;
}

} // namespace

TEST(DisplaySectionPresenter, PreviewOfEveryModeDrawsWhatTheTrayDraws) {
    struct Case {
        Mode mode;
        std::string title;
        std::size_t readings;
        std::string label;
        std::optional<std::string> caption;
        Kind icon;
    };
    const std::string numbers = "AI  C 42% \u00b7 Cl 12%";
    const std::string key = "AI = Lumetra \u00b7 C = Codex \u00b7 Cl = Claude Code";
    const std::string marks = "Menu bar preview, Codex 42% used, Claude Code 12% used";
    const std::string names = "Codex \u00b7 Claude Code";
    // Mark modes carry one reading per shown provider, two here, and an empty title; text modes
    // carry none. minimal puts thin spaces around the dot, and its caption gives the order of the
    // bare numbers.
    const std::vector<Case> cases{
        {Mode::iconOnly, "", 0, "Menu bar preview, icon only", std::nullopt, Kind::chart},
        {Mode::automatic, numbers, 0, "Menu bar preview, " + numbers, key, Kind::figure},
        {Mode::compact, numbers, 0, "Menu bar preview, " + numbers, key, Kind::figure},
        {Mode::providerMarks, "", 2, marks, names, Kind::readings},
        {Mode::stackedProviderMarks, "", 2, marks, names, Kind::readings},
        {Mode::forecast, "AI  On track", 0, "Menu bar preview, AI  On track", std::nullopt, Kind::chart},
        {Mode::providerFocus, "Claude Code 12%", 0, "Menu bar preview, Claude Code 12%", std::nullopt,
         Kind::figure},
        {Mode::minimal, "42\u2009\u00b7\u200912", 0, "Menu bar preview, 42\u2009\u00b7\u200912",
         "Quota order is Codex, Claude Code", Kind::figure},
    };
    for (const auto& c : cases) {
        // A fresh World for each case keeps the cases independent of each other.
        World world;
        const auto preview = world.preview(c.mode);
        const std::string mode(rawValue(c.mode));
        EXPECT_EQ(preview.title, c.title) << mode;
        EXPECT_EQ(preview.readings.size(), c.readings) << mode;
        EXPECT_EQ(preview.accessibilityLabel, c.label) << mode;
        EXPECT_EQ(preview.caption, c.caption) << mode;
        EXPECT_EQ(iconKind(preview), c.icon) << mode;
        // Marks mode follows from having readings, and the label sits above in exactly that mode.
        EXPECT_EQ(preview.marksMode, c.readings > 0) << mode;
        EXPECT_EQ(preview.labelAbove, preview.marksMode) << mode;
        EXPECT_EQ(preview.stacked, c.mode == Mode::stackedProviderMarks) << mode;
        EXPECT_EQ(preview.icon.mode, c.mode) << mode;
        EXPECT_TRUE(preview.icon.glyph.darkPanel) << mode;
    }
}

TEST(DisplaySectionPresenter, PreviewWithoutContentShowsTheChartOrTheWarning) {
    for (const Mode mode : {Mode::providerMarks, Mode::stackedProviderMarks}) {
        World world;
        // With no forecasts, the mark modes fall back to the chart icon and the awaiting-quota
        // label, with no caption.
        world.forecasts.clear();
        auto preview = world.preview(mode);
        EXPECT_TRUE(preview.readings.empty());
        EXPECT_EQ(preview.accessibilityLabel, "Menu bar preview, awaiting quota");
        EXPECT_EQ(preview.caption, std::nullopt);
        EXPECT_EQ(iconKind(preview), Kind::chart);
    }
    // A text mode without a figure reads its title; the icon has no figure to draw.
    World empty;
    empty.forecasts.clear();
    empty.settings.enabledProviders.clear();
    const auto preview = empty.preview(Mode::providerFocus);
    EXPECT_EQ(preview.title, "AI \u2014");
    EXPECT_EQ(preview.accessibilityLabel, "Menu bar preview, AI \u2014");
    EXPECT_EQ(iconKind(preview), Kind::chart);

    // Limited: the warning triangle, before the title in a text mode.
    World limited;
    // Replacing the claude five-hour entry with a limited one at 100% turns the icon into the
    // warning in icon-only, text and marks modes alike.
    limited.forecasts["claude-fiveHour"] =
        forecastOf(Provider::claude, WindowKind::fiveHour, 100, ForecastStatus::limited);
    for (const Mode mode : {Mode::iconOnly, Mode::automatic, Mode::providerMarks}) {
        const auto shown = limited.preview(mode);
        EXPECT_EQ(iconKind(shown), Kind::warning) << rawValue(mode);
    }
    EXPECT_FALSE(limited.preview(Mode::automatic).title.empty());
}

TEST(DisplaySectionPresenter, MarksCaptionNamesTheReadingsInOrderAndFollowsShowRemaining) {
    World world;
    world.settings.enabledProviders = {Provider::codex};
    world.settings.showAntigravityUsage = true;
    const Date reset = addSeconds(kNow, 3600);
    // The bucket's 0.6 reads as 40% used and 60% left, so the value is the fraction remaining.
    world.antigravity =
        AntigravityUsage::current({{"Gemini", {{AntigravityUsage::Bucket::Window::fiveHour, 0.6, reset}}}});
    auto preview = world.preview(Mode::providerMarks);
    EXPECT_EQ(preview.caption, "Codex \u00b7 Google Antigravity");
    EXPECT_EQ(preview.accessibilityLabel, "Menu bar preview, Codex 42% used, Google Antigravity 40% used");

    // Only the remaining flag and the mode change; the readings are the same ones.
    world.settings.showRemaining = true;
    preview = world.preview(Mode::stackedProviderMarks);
    EXPECT_TRUE(preview.stacked);
    EXPECT_EQ(preview.accessibilityLabel, "Menu bar preview, Codex 58% left, Google Antigravity 60% left");
}

TEST(DisplaySectionPresenter, MenuBarOptionsFollowTheMode) {
    struct Case {
        Mode mode;
        bool window;
        bool provider;
        bool note;
    };
    // For each mode: whether the window picker, the show-provider picker and the antigravity note
    // exist. The cases follow the picker's own order, so index i is the expected selection.
    const std::vector<Case> cases{
        {Mode::iconOnly, false, false, false},
        {Mode::automatic, true, false, true},
        {Mode::compact, true, false, true},
        {Mode::providerMarks, true, false, true},
        {Mode::stackedProviderMarks, true, false, true},
        {Mode::forecast, false, false, true},
        {Mode::providerFocus, false, true, true},
        {Mode::minimal, true, false, true},
    };
    AppSettings settings;
    settings.showAntigravityUsage = true;
    settings.hiddenMenuBarProviders.clear();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        settings.menuBarDisplayMode = c.mode;
        const auto options = P::menuBarOptions(settings);
        const std::string mode(rawValue(c.mode));
        EXPECT_EQ(options.mode.title, "Menu bar mode");
        // One item per display mode, eight in all.
        ASSERT_EQ(options.mode.items.size(), 8u);
        EXPECT_EQ(options.mode.selected, int(i)) << mode;
        EXPECT_EQ(options.mode.items[i], P::modeLabel(c.mode));
        EXPECT_EQ(options.description, P::modeDescription(c.mode));
        EXPECT_EQ(options.window.has_value(), c.window) << mode;
        EXPECT_EQ(options.provider.has_value(), c.provider) << mode;
        EXPECT_EQ(options.antigravityNote.has_value(), c.note) << mode;
    }
    EXPECT_EQ(P::modeLabel(Mode::stackedProviderMarks), "Stacked provider marks");
    EXPECT_EQ(P::modeDescription(Mode::forecast),
              "A status word for the worst provider: Safe / Watch / Risky, or \u201c1h left\u201d.");

    // No note without Antigravity in the menu bar.
    settings.hiddenMenuBarProviders = {DisplayProvider::antigravity};
    settings.menuBarDisplayMode = Mode::automatic;
    EXPECT_EQ(P::menuBarOptions(settings).antigravityNote, std::nullopt);

    // "Weekly" is the seven-day window.
    settings.menuBarWindow = WindowKind::sevenDay;
    // automatic offers the window picker, as the table shows, so the optional holds a value here.
    const auto window = *P::menuBarOptions(settings).window;
    EXPECT_EQ(window.title, "Menu bar window");
    EXPECT_EQ(window.items, (std::vector<std::string>{"5-hour", "Weekly"}));
    EXPECT_EQ(window.selected, 1);
    EXPECT_EQ(P::menuBarWindows()[1], WindowKind::sevenDay);
}

TEST(DisplaySectionPresenter, ShowProviderPickerShowsTheFirstListedWhenTheStoredOneIsHidden) {
    AppSettings settings;
    settings.enabledProviders = {Provider::codex, Provider::claude, Provider::grok};
    settings.menuBarDisplayMode = Mode::providerFocus;
    settings.menuBarFocusedProvider = DisplayProvider::claude;
    settings.hiddenMenuBarProviders = {DisplayProvider::claude};
    // The stored focus is hidden, so the picker lists only the visible providers and selects the
    // first. The settings object itself is left as it was.
    const auto options = P::menuBarOptions(settings);
    ASSERT_TRUE(options.provider);
    EXPECT_EQ(options.provider->title, "Show provider");
    EXPECT_EQ(options.provider->items, (std::vector<std::string>{"Codex", "Grok"}));
    EXPECT_EQ(options.provider->selected, 0);
    EXPECT_EQ(options.providers,
              (std::vector<DisplayProvider>{DisplayProvider::codex, DisplayProvider::grok}));
    EXPECT_EQ(settings.menuBarFocusedProvider, DisplayProvider::claude) << "showing never writes";

    settings.hiddenMenuBarProviders = {DisplayProvider::codex, DisplayProvider::claude,
                                       DisplayProvider::grok};
    // With every provider hidden, there is no provider picker at all.
    EXPECT_EQ(P::menuBarOptions(settings).provider, std::nullopt);
}

TEST(DisplaySectionPresenter, GridHintsAndSwitchesFollowTheSettings) {
    // Nothing tracked: the hint stands for the grid, no partner switch, the menu-bar hint unless icon only.
    AppSettings none;
    none.enabledProviders.clear();
    none.menuBarDisplayMode = Mode::automatic;
    auto model = P::model(none);
    EXPECT_EQ(model.gridHint, "Enable a provider to choose where its quota appears.");
    EXPECT_TRUE(model.grid.empty());
    EXPECT_EQ(model.partnerModels, std::nullopt);
    EXPECT_EQ(model.menuBarHint, "Select a provider in the Menu bar column to show its quota.");
    none.menuBarDisplayMode = Mode::iconOnly;
    EXPECT_EQ(P::model(none).menuBarHint, std::nullopt);

    // New settings with Antigravity tracked: its menu-bar box starts unticked, its dashboard box ticked.
    AppSettings fresh;
    fresh.showAntigravityUsage = true;
    fresh.menuBarDisplayMode = Mode::providerMarks;
    model = P::model(fresh);
    EXPECT_EQ(model.gridHint, std::nullopt);
    // Three rows: codex first and antigravity last.
    ASSERT_EQ(model.grid.size(), 3u);
    const P::ProviderRow& antigravity = model.grid.back();
    EXPECT_EQ(antigravity.name, "Google Antigravity");
    EXPECT_TRUE(antigravity.onDashboard);
    // Default settings hide antigravity from the menu bar but show it on the dashboard.
    EXPECT_FALSE(antigravity.inMenuBar);
    EXPECT_EQ(antigravity.dashboardLabel, "Show Google Antigravity on the dashboard");
    EXPECT_EQ(antigravity.menuBarLabel, "Show Google Antigravity in the menu bar");
    EXPECT_EQ(model.grid.front().name, "Codex");
    // False rather than nullopt: the partner switch exists because antigravity is on the
    // dashboard, but it is off.
    EXPECT_EQ(model.partnerModels, false);
    EXPECT_EQ(model.optionsValue, "Provider marks");
    EXPECT_EQ(model.optionsAccessibilityLabel, "Menu bar options, Provider marks");
    EXPECT_TRUE(model.showRemaining);

    // Antigravity off the dashboard: no partner switch.
    fresh.hiddenDashboardProviders =
        P::withVisibility(fresh.hiddenDashboardProviders, DisplayProvider::antigravity, false);
    EXPECT_EQ(fresh.hiddenDashboardProviders, std::set{DisplayProvider::antigravity});
    EXPECT_EQ(P::model(fresh).partnerModels, std::nullopt);
    EXPECT_FALSE(P::model(fresh).grid.back().onDashboard);

    // Every menu-bar box unticked in a mode that shows figures: the hint.
    fresh.hiddenMenuBarProviders = {DisplayProvider::codex, DisplayProvider::claude,
                                    DisplayProvider::antigravity};
    EXPECT_EQ(P::model(fresh).menuBarHint, "Select a provider in the Menu bar column to show its quota.");
}

TEST(DisplaySectionPresenter, SectionBoxesEditOnlyTheirOwnMember) {
    AppSettings settings;
    settings.hiddenDashboardSections = {DashboardSection::scenarios};
    // Section rows come in kAllSections order, so index 2 is scenarios ("What-ifs") and index 5 is
    // trends.
    auto model = P::model(settings);
    std::vector<std::string> labels;
    for (const auto& row : model.sections)
        labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Other accounts", "Forecast", "What-ifs", "Recommendations",
                                                "Extra usage", "Trends", "Daily usage"}));
    EXPECT_FALSE(model.sections[2].shown);
    EXPECT_TRUE(model.sections[5].shown);

    // Hiding trends adds it next to scenarios, and showing it again removes only trends.
    auto hidden = P::withVisibility(settings.hiddenDashboardSections, DashboardSection::trends, false);
    EXPECT_EQ(hidden, (std::set{DashboardSection::scenarios, DashboardSection::trends}));
    hidden = P::withVisibility(hidden, DashboardSection::trends, true);
    EXPECT_EQ(hidden, std::set{DashboardSection::scenarios});
    // Ticking what is shown, or unticking what is hidden, leaves the set as it is.
    EXPECT_EQ(P::withVisibility(hidden, DashboardSection::forecast, true), hidden);
    EXPECT_EQ(P::withVisibility(hidden, DashboardSection::scenarios, false), hidden);
}
