/*
 * Checks MenuBarTitleBuilder, which turns settings, forecasts keyed by id, an optional Antigravity
 * reading and a clock into the menu bar title, an optional provider key, the overall status, the
 * provider entries and their quota readings. World holds that state in mutable fields; in() and
 * statusIn() store the display mode and then ask the builder. Most cases start from
 * twoSafeProviders and change one forecast or setting, so each expectation hangs on one rule.
 */
#include "core/Presenters/MenuBarTitleBuilder.h"
#include "support/Forecasts.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace lumetra;
namespace TB = lumetra::MenuBarTitleBuilder;

namespace {

// A fixed clock, so reset and run-out times set relative to it stay stable.
const Date kNow = fromUnixSeconds(1'800'000'000);
// Non-finite values for the cases where a percentage must read as a dash.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using lumetra::testing::forecastOf;

// Keys each result by its id, such as "codex-fiveHour"; a later result with the same id replaces
// the earlier one.
TB::Forecasts mapOf(std::vector<ForecastResult> results) {
    TB::Forecasts map;
    for (auto& result : results)
        map[result.id()] = std::move(result);
    return map;
}

// Gemini gets a five-hour and a weekly bucket, and Claude only a five-hour one at 0.8 left. Resets
// an hour ahead keep every bucket current. Titles show used fractions, so 0.6 left reads 40 %.
AntigravityUsage antigravityLeft(double fiveHourLeft, double weeklyLeft) {
    const Date reset = addSeconds(kNow, 3600);
    return AntigravityUsage::current(
        {{"Gemini",
          {{AntigravityUsage::Bucket::Window::fiveHour, fiveHourLeft, reset},
           {AntigravityUsage::Bucket::Window::weekly, weeklyLeft, reset}}},
         {"Claude", {{AntigravityUsage::Bucket::Window::fiveHour, 0.8, reset}}}});
}

// Settings with the menu bar listing exactly `providers`, used figures shown.
AppSettings settingsFor(std::set<Provider> providers, bool antigravity = false) {
    // Clearing the hidden list and turning showRemaining off makes each case independent of the
    // AppSettings defaults.
    AppSettings settings;
    settings.enabledProviders = std::move(providers);
    settings.showAntigravityUsage = antigravity;
    settings.hiddenMenuBarProviders.clear();
    settings.showRemaining = false;
    return settings;
}

struct World {
    AppSettings settings = settingsFor({Provider::codex, Provider::claude});
    TB::Forecasts forecasts;
    std::optional<AntigravityUsage> antigravity;

    // Built afresh on each call, so edits to the fields show up in the next presentation or
    // status.
    TB::State state() const { return {settings, forecasts, antigravity, kNow}; }
    // The mode is stored in the settings, so it stays set for later calls on the same world.
    TB::Presentation in(MenuBarDisplayMode mode) {
        settings.menuBarDisplayMode = mode;
        return TB::presentation(state());
    }
    ForecastStatus statusIn(MenuBarDisplayMode mode) {
        settings.menuBarDisplayMode = mode;
        return TB::status(state());
    }
};

// Codex 42% / 7d 31% and Claude 12%, all on track.
World twoSafeProviders() {
    World world;
    // The ids of these results, "codex-fiveHour", "codex-sevenDay" and "claude-fiveHour", are the
    // keys the cases below edit.
    world.forecasts = mapOf({forecastOf(Provider::codex, WindowKind::fiveHour, 42),
                             forecastOf(Provider::codex, WindowKind::sevenDay, 31),
                             forecastOf(Provider::claude, WindowKind::fiveHour, 12)});
    return world;
}

using Mode = MenuBarDisplayMode;
const std::optional<std::string> kNoKey;

} // namespace

TEST(MenuBarTitleBuilder, EveryModeTitlesTheSameState) {
    struct Case {
        Mode mode;
        std::string title;
        std::optional<std::string> key;
    };
    // Every text mode reads Codex's five-hour 42 % rather than its seven-day 31 %, and provider
    // focus shows Claude under the default settings. Minimal joins bare numbers with a thin space,
    // a middle dot and a thin space, and its key gives the order instead of abbreviations.
    const std::vector<Case> cases{
        {Mode::iconOnly, "", kNoKey},
        {Mode::automatic, "AI  C 42% \u00b7 Cl 12%", "C = Codex \u00b7 Cl = Claude Code"},
        {Mode::compact, "AI  C 42% \u00b7 Cl 12%", "C = Codex \u00b7 Cl = Claude Code"},
        {Mode::providerMarks, "AI  C 42% \u00b7 Cl 12%", "C = Codex \u00b7 Cl = Claude Code"},
        {Mode::stackedProviderMarks, "AI  C 42% \u00b7 Cl 12%", "C = Codex \u00b7 Cl = Claude Code"},
        {Mode::forecast, "AI  On track", kNoKey},
        {Mode::providerFocus, "Claude Code 12%", kNoKey},
        {Mode::minimal, "42\u2009\u00b7\u200912", "Quota order is Codex, Claude Code"},
    };
    for (const auto& c : cases) {
        World world = twoSafeProviders();
        const auto presentation = world.in(c.mode);
        EXPECT_EQ(presentation.title, c.title) << rawValue(c.mode);
        EXPECT_EQ(presentation.providerKey, c.key) << rawValue(c.mode);
    }
}

TEST(MenuBarTitleBuilder, TitlesFollowTheReadings) {
    struct Case {
        std::string name;
        std::function<void(World&)> arrange;
        Mode mode;
        std::string title;
    };
    // An inactive five-hour forecast falls back to the long reading, and a provider with nothing
    // else has no entry. Monthly and weekly forecasts become the short reading, and a long menu
    // bar window prefers the long one. Remaining is 100 − used floored at 0, so 30 gives 70 and
    // 120 gives 0. Halves round away from zero, so 42.5 gives 43.
    const std::vector<Case> cases{
        {"auto with one safe provider is its focused text",
         [](World& w) { w.settings = settingsFor({Provider::codex}); }, Mode::automatic,
         "Codex 42% \u00b7 7d 31%"},
        {"auto turns to the outlook once a forecast is risky",
         [](World& w) { w.forecasts["claude-fiveHour"].status = ForecastStatus::risky; }, Mode::automatic,
         "AI  At risk"},
        {"limit likely with a time to limit counts down",
         [](World& w) {
             // operator[] on an existing id edits that forecast in place. 2 h 5 m is 7500 s and
             // prints as "2h 5m left".
             auto& f = w.forecasts["codex-sevenDay"];
             f.status = ForecastStatus::limitLikely;
             f.estimatedTimeToLimit = Seconds(2 * 3600 + 5 * 60);
         },
         Mode::forecast, "AI  2h 5m left"},
        {"limit likely without a time to limit says so",
         [](World& w) { w.forecasts["codex-sevenDay"].status = ForecastStatus::limitLikely; }, Mode::forecast,
         "AI  Limit likely"},
        {"an inactive five-hour forecast gives no short reading",
         [](World& w) { w.forecasts["codex-fiveHour"].isInactiveWindow = true; }, Mode::compact,
         "AI  C 31% \u00b7 Cl 12%"},
        {"a provider whose only forecast is inactive has no entry",
         [](World& w) {
             // The settings are replaced first, so Codex, whose forecasts are still active, is no
             // longer in the menu bar.
             w.settings = settingsFor({Provider::claude});
             w.forecasts["claude-fiveHour"].isInactiveWindow = true;
         },
         Mode::automatic, "AI \u2014"},
        {"an inactive long window still counts",
         [](World& w) {
             w.settings = settingsFor({Provider::codex});
             w.forecasts["codex-fiveHour"].isInactiveWindow = true;
             // With both Codex forecasts inactive, focus still shows the seven-day reading.
             w.forecasts["codex-sevenDay"].isInactiveWindow = true;
         },
         Mode::providerFocus, "Codex 7d 31%"},
        {"a monthly forecast is the short reading",
         [](World& w) {
             w.settings = settingsFor({Provider::copilot});
             // mapOf replaces the whole map, so no Codex or Claude forecast remains.
             w.forecasts = mapOf({forecastOf(Provider::copilot, WindowKind::monthly, 20)});
         },
         Mode::automatic, "GitHub Copilot 20%"},
        {"weekly stands in for seven days",
         [](World& w) {
             w.settings = settingsFor({Provider::grok});
             w.forecasts = mapOf({forecastOf(Provider::grok, WindowKind::weekly, 55)});
         },
         Mode::automatic, "Grok Weekly 55%"},
        {"a long window prefers the long reading, the short only as fallback",
         [](World& w) { w.settings.menuBarWindow = WindowKind::sevenDay; }, Mode::compact,
         "AI  C 31% \u00b7 Cl 12%"},
        {"monthly prefers the long reading as well",
         [](World& w) { w.settings.menuBarWindow = WindowKind::monthly; }, Mode::minimal,
         "31\u2009\u00b7\u200912"},
        {"remaining is shown as 100 minus used, floored at 0",
         [](World& w) {
             w.settings.showRemaining = true;
             w.forecasts["codex-fiveHour"].currentUsedPercent = 30;
             w.forecasts["claude-fiveHour"].currentUsedPercent = 120;
         },
         Mode::compact, "AI  C 70% \u00b7 Cl 0%"},
        {"a value that is not a number or infinite reads as a dash, never as 0",
         [](World& w) {
             w.forecasts["codex-fiveHour"].currentUsedPercent = kNaN;
             w.forecasts["claude-fiveHour"].currentUsedPercent = kInf;
         },
         Mode::compact, "AI  C \u2014 \u00b7 Cl \u2014"},
        {"remaining of a value that is not a number reads as a dash",
         [](World& w) {
             w.settings.showRemaining = true;
             w.forecasts["codex-fiveHour"].currentUsedPercent = kNaN;
             w.forecasts["claude-fiveHour"].currentUsedPercent = -kInf;
         },
         Mode::compact, "AI  C \u2014 \u00b7 Cl \u2014"},
        {"halves round away from zero",
         [](World& w) {
             w.forecasts["codex-fiveHour"].currentUsedPercent = 42.5;
             w.forecasts["claude-fiveHour"].currentUsedPercent = 0.49;
         },
         Mode::minimal, "43\u2009\u00b7\u20090"},
        {"provider focus with the focused provider hidden shows the first",
         [](World& w) { w.settings.hiddenMenuBarProviders = {DisplayProvider::claude}; }, Mode::providerFocus,
         "Codex 42% \u00b7 7d 31%"},
        {"provider focus follows the focused provider",
         [](World& w) { w.settings.menuBarFocusedProvider = DisplayProvider::codex; }, Mode::providerFocus,
         "Codex 42% \u00b7 7d 31%"},
        {"Antigravity alone reads its buckets, weekly under the 7d label",
         [](World& w) {
             w.settings = settingsFor({}, true);
             // Only Antigravity is shown: five-hour used is 1 − 0.6 = 40 % and weekly 1 − 0.9 = 10
             // %, under "7d".
             w.antigravity = antigravityLeft(0.6, 0.9);
         },
         Mode::automatic, "Antigravity 40% \u00b7 7d 10%"},
        {"Antigravity uses the lowest remaining fraction over its groups",
         [](World& w) {
             w.settings = settingsFor({Provider::codex}, true);
             // The lowest five-hour remaining is min(0.95, 0.8) = 0.8, so Antigravity reads 20 %
             // used.
             w.antigravity = antigravityLeft(0.95, 0.5);
         },
         Mode::compact, "AI  C 42% \u00b7 Ag 20%"},
        {"a spent Antigravity bucket makes the outlook limited although all is safe",
         [](World& w) {
             w.settings = settingsFor({Provider::codex, Provider::claude}, true);
             // A five-hour bucket with 0 left limits the outlook even though both forecasts are
             // safe.
             w.antigravity = antigravityLeft(0, 0.5);
         },
         Mode::automatic, "AI  Limited"},
        {"an Antigravity reading whose resets passed is no entry",
         [](World& w) {
             w.settings = settingsFor({}, true);
             // The only bucket is spent, but its reset passed a second ago, so it gives no entry.
             w.antigravity = AntigravityUsage::current(
                 {{"Gemini", {{AntigravityUsage::Bucket::Window::fiveHour, 0, addSeconds(kNow, -1)}}}});
         },
         Mode::providerFocus, "AI \u2014"},
    };
    for (const auto& c : cases) {
        // A fresh world per case keeps one arrange step from leaking into the next.
        World world = twoSafeProviders();
        c.arrange(world);
        EXPECT_EQ(world.in(c.mode).title, c.title) << c.name;
    }
}

// Hiding both providers leaves no entries: no key, a noData status, and a dash in every title but
// icon only.
TEST(MenuBarTitleBuilder, NoMenuBarProvidersGiveADashEverywhere) {
    for (const Mode mode : allCases<Mode>()) {
        World world = twoSafeProviders();
        world.settings.hiddenMenuBarProviders = {DisplayProvider::codex, DisplayProvider::claude};
        const auto presentation = world.in(mode);
        const std::string expected =
            mode == Mode::iconOnly ? "" : (mode == Mode::minimal ? "\u2014" : "AI \u2014");
        EXPECT_EQ(presentation.title, expected) << rawValue(mode);
        EXPECT_EQ(presentation.providerKey, kNoKey) << rawValue(mode);
        EXPECT_EQ(world.statusIn(mode), ForecastStatus::noData) << rawValue(mode);
    }
}

TEST(MenuBarTitleBuilder, StatusWordsAndRanks) {
    // Unknown ranks 0 like no data, so any ranked status outweighs it.
    const std::vector<std::tuple<ForecastStatus, std::string, int>> table{
        {ForecastStatus::noData, "No data", 0},
        {ForecastStatus::safe, "On track", 1},
        {ForecastStatus::watch, "Watch", 2},
        {ForecastStatus::risky, "At risk", 3},
        {ForecastStatus::limitLikely, "Limit likely", 4},
        {ForecastStatus::limited, "Limited", 5},
        {ForecastStatus::unknown, "Unknown", 0},
    };
    for (const auto& [status, word, rank] : table) {
        EXPECT_EQ(statusWord(status), word);
        EXPECT_EQ(severityRank(status), rank) << word;
        // The outlook speaks the same word.
        World world = twoSafeProviders();
        world.forecasts["claude-fiveHour"].status = status;
        // With both Codex forecasts at no data, Claude's status decides the outlook. The title is
        // not checked for unknown, which ties no data at rank 0.
        world.forecasts["codex-fiveHour"].status = ForecastStatus::noData;
        world.forecasts["codex-sevenDay"].status = ForecastStatus::noData;
        if (status != ForecastStatus::unknown) {
            EXPECT_EQ(world.in(Mode::forecast).title, "AI  " + word);
        }
    }
}

TEST(MenuBarTitleBuilder, StatusIsTheWorstOfTheMenuBarProviders) {
    World world = twoSafeProviders();
    // Codex's inactive five-hour forecast at risky outranks Claude's watch. Grok's limited
    // forecast is ignored because Grok is not enabled.
    world.forecasts["claude-sevenDay"] =
        forecastOf(Provider::claude, WindowKind::sevenDay, 80, ForecastStatus::watch);
    // An inactive window still counts, and providers outside the menu bar do not.
    world.forecasts["codex-fiveHour"].isInactiveWindow = true;
    world.forecasts["codex-fiveHour"].status = ForecastStatus::risky;
    world.forecasts["grok-weekly"] =
        forecastOf(Provider::grok, WindowKind::weekly, 100, ForecastStatus::limited);
    // Icon only shows no text but still reports the status.
    EXPECT_EQ(world.statusIn(Mode::iconOnly), ForecastStatus::risky);
    EXPECT_EQ(world.statusIn(Mode::compact), ForecastStatus::risky);
    // Provider focus judges only the focused entry's two readings.
    EXPECT_EQ(world.statusIn(Mode::providerFocus), ForecastStatus::watch);
    world.settings.menuBarFocusedProvider = DisplayProvider::codex;
    // Focused on Codex, the inactive risky five-hour forecast no longer counts, which leaves the
    // safe seven-day one.
    EXPECT_EQ(world.statusIn(Mode::providerFocus), ForecastStatus::safe);
}

TEST(MenuBarTitleBuilder, NoDataWinsTheTieWithUnknownWhateverTheKeyOrder) {
    // Both orders are tried, so the result cannot come from which id the map yields first.
    for (const bool unknownFirst : {true, false}) {
        World world;
        // "claude-…" sorts before "codex-…".
        world.forecasts =
            mapOf({forecastOf(Provider::claude, WindowKind::fiveHour, 0,
                              unknownFirst ? ForecastStatus::unknown : ForecastStatus::noData),
                   forecastOf(Provider::codex, WindowKind::fiveHour, 0,
                              unknownFirst ? ForecastStatus::noData : ForecastStatus::unknown)});
        EXPECT_EQ(world.statusIn(Mode::compact), ForecastStatus::noData);
    }
    World onlyUnknown;
    onlyUnknown.forecasts =
        mapOf({forecastOf(Provider::codex, WindowKind::fiveHour, 0, ForecastStatus::unknown)});
    // With nothing to tie it, unknown itself is returned.
    EXPECT_EQ(onlyUnknown.statusIn(Mode::compact), ForecastStatus::unknown);
}

TEST(MenuBarTitleBuilder, SpentAntigravityLimitsStatusExceptWhenAnotherProviderIsFocused) {
    World world = twoSafeProviders();
    world.settings = settingsFor({Provider::codex, Provider::claude}, true);
    world.antigravity = antigravityLeft(0, 0.5);
    // Every mode but provider focus, icon only included, reports limited.
    for (const Mode mode : allCases<Mode>())
        if (mode != Mode::providerFocus) {
            EXPECT_EQ(world.statusIn(mode), ForecastStatus::limited) << rawValue(mode);
        }
    // Focus on another provider judges only that provider, so the spent bucket is ignored.
    world.settings.menuBarFocusedProvider = DisplayProvider::claude;
    EXPECT_EQ(world.statusIn(Mode::providerFocus), ForecastStatus::safe);
    world.settings.menuBarFocusedProvider = DisplayProvider::antigravity;
    EXPECT_EQ(world.statusIn(Mode::providerFocus), ForecastStatus::limited);
    // Hidden from the menu bar, it limits nothing.
    world.settings.hiddenMenuBarProviders = {DisplayProvider::antigravity};
    EXPECT_EQ(world.statusIn(Mode::compact), ForecastStatus::safe);
}

TEST(MenuBarTitleBuilder, WorstForecastBreaksRankTiesByRunOut) {
    // Every result is a limit-likely Codex five-hour forecast at 90 %. The summary records both
    // times, so otherwise equal results compare unequal and a failure shows which one won.
    auto likely = [](std::optional<double> runOutIn, std::optional<double> timeToLimit) {
        ForecastResult result =
            forecastOf(Provider::codex, WindowKind::fiveHour, 90, ForecastStatus::limitLikely);
        if (runOutIn)
            result.runOutAt = addSeconds(kNow, *runOutIn);
        result.estimatedTimeToLimit = timeToLimit ? std::optional<Seconds>(*timeToLimit) : std::nullopt;
        result.humanSummary =
            std::to_string(runOutIn.value_or(-1)) + "/" + std::to_string(timeToLimit.value_or(-1));
        return result;
    };
    // The expectations match one reading: the run-out time counts when it is set, otherwise now
    // plus the time to limit. runOutIn3h ends in 3 h despite its 60 s time to limit, so
    // timeToLimit2h beats it, while runOutIn2h ties timeToLimit2h at 2 h.
    const ForecastResult neither = likely(std::nullopt, std::nullopt);
    const ForecastResult runOutIn3h = likely(3 * 3600, 60);
    const ForecastResult timeToLimit2h = likely(std::nullopt, 2 * 3600);
    const ForecastResult runOutIn2h = likely(2 * 3600, 600);
    const ForecastResult safeSooner = [] {
        ForecastResult r = forecastOf(Provider::claude, WindowKind::fiveHour, 10);
        r.runOutAt = kNow;
        return r;
    }();
    auto worstOf = [](std::vector<ForecastResult> list) {
        TB::Entry entry;
        entry.forecasts = std::move(list);
        // Wrapped in a single entry because worstForecast takes entries.
        return TB::worstForecast({entry}, kNow);
    };
    EXPECT_EQ(worstOf({}), std::nullopt);
    EXPECT_EQ(worstOf({neither, runOutIn3h}), runOutIn3h);
    EXPECT_EQ(worstOf({runOutIn3h, timeToLimit2h}), timeToLimit2h);
    EXPECT_EQ(worstOf({timeToLimit2h, neither}), timeToLimit2h);
    // Equal rank and equal run-out keep the earlier one.
    EXPECT_EQ(worstOf({runOutIn2h, timeToLimit2h}), runOutIn2h);
    EXPECT_EQ(worstOf({timeToLimit2h, runOutIn2h}), timeToLimit2h);
    // Rank beats run-out.
    EXPECT_EQ(worstOf({runOutIn3h, safeSooner}), runOutIn3h);

    // The outlook counts down from the winner's own time to limit.
    World world = twoSafeProviders();
    world.forecasts["codex-fiveHour"] = runOutIn3h;
    world.forecasts["claude-fiveHour"] = timeToLimit2h;
    // likely() builds only Codex results, so the provider is set back to Claude for its own slot.
    world.forecasts["claude-fiveHour"].provider = Provider::claude;
    // timeToLimit2h wins, and its 7200 s print as "2h left" rather than runOutIn3h's 60 s.
    EXPECT_EQ(world.in(Mode::forecast).title, "AI  2h left");
}

TEST(MenuBarTitleBuilder, WorkingMarksOnlyForReadProvidersWithActivityOn) {
    const std::vector<MenuBarQuotaReading> readings{{DisplayProvider::codex, "42%"},
                                                    {DisplayProvider::grok, "10%"}};
    using Set = std::set<DisplayProvider>;
    // Grok is read but marked in none of these calls. Codex needs the second flag, Claude is
    // marked with it false, and a false third flag clears every mark.
    EXPECT_EQ(TB::workingProviderMarks(readings, true, true, true), Set{DisplayProvider::codex});
    EXPECT_EQ(TB::workingProviderMarks(readings, true, false, true), Set{});
    EXPECT_EQ(TB::workingProviderMarks(readings, true, true, false), Set{});
    EXPECT_EQ(TB::workingProviderMarks({{DisplayProvider::claude, "1%"}}, true, false, true),
              Set{DisplayProvider::claude});
}

TEST(MenuBarTitleBuilder, QuotaReadingsSkipEntriesWithoutAReading) {
    World world = twoSafeProviders();
    const auto entries = TB::entries(world.state());
    // Two entries, Codex first with both its forecasts.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].forecasts.size(), 2u);
    auto withEmpty = entries;
    TB::Entry empty;
    empty.provider = DisplayProvider::grok;
    withEmpty.insert(withEmpty.begin(), empty);
    // The empty Grok entry placed first has no forecast and is skipped, and the other readings
    // keep their order.
    EXPECT_EQ(TB::quotaReadings(withEmpty, world.settings),
              (std::vector<MenuBarQuotaReading>{{DisplayProvider::codex, "42%"},
                                                {DisplayProvider::claude, "12%"}}));
}
