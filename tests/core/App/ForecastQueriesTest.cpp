/*
 * Tests ForecastQueries, which answers dashboard questions from published settings, snapshots,
 * forecasts, Claude's current settings, an Antigravity tab flag and a pooled-account callback.
 * Each test fills a Published bundle, builds queries from it and checks one answer: lookups by
 * key, series order, the most urgent series, window preference, dashboard focus, focus repair
 * after providers change, and Claude scenarios. Table-driven tests build a fresh Published for
 * every row, so one case's edits never leak into the next.
 */
#include "core/App/ForecastQueries.h"

#include "support/Readings.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace lumetra;
using namespace lumetra::testing;

namespace lumetra {
// Readable failures: "claude-sevenDay" rather than bytes.
static void PrintTo(WindowKind window, std::ostream* os) {
    *os << rawValue(window);
}
// Printing a Series as its forecast key makes failed comparisons of Series vectors and optionals
// readable; both printers sit in namespace lumetra so gtest finds them by argument-dependent
// lookup.
static void PrintTo(const ForecastQueries::Series& series, std::ostream* os) {
    *os << ForecastResult::key(series.provider, series.window);
}
} // namespace lumetra

namespace {

using P = Provider;
using W = WindowKind;
using Series = ForecastQueries::Series;

// Every reading uses 20 percent, so only provider, window, time and id vary between readings;
// negative hours are earlier readings. The id is set afterwards so order assertions can name
// snapshots.
UsageSnapshot reading(P provider, W window, double hours, std::string id) {
    UsageSnapshot s = Reading(provider, window).atHours(hours).used(20);
    s.id = std::move(id);
    return s;
}

// A null run-out leaves runOutAt unset, which the urgency cases use for forecasts with no run-out
// time.
ForecastResult forecast(P provider, W window, ForecastStatus status, std::optional<double> runOutInHours) {
    ForecastResult f;
    f.provider = provider;
    f.windowKind = window;
    f.status = status;
    if (runOutInHours)
        f.runOutAt = hoursFromNow(*runOutInHours);
    return f;
}

// The published values a test shapes before asking; every provider enabled unless it says otherwise.
struct Published {
    // The immediately invoked lambda gives every Published all four providers enabled, so a test
    // that checks filtering has to remove providers itself.
    AppSettings settings = [] {
        AppSettings s;
        s.enabledProviders = {P::codex, P::claude, P::grok, P::copilot};
        return s;
    }();
    std::vector<UsageSnapshot> snapshots;
    std::map<std::string, ForecastResult> forecasts;
    std::optional<ClaudeEstimator::CurrentSettings> claudeCurrent;
    bool antigravityTab = false;
    bool claudePooledWithoutPlan = false;

    // Forecasts are stored under their own id, so adding a second forecast with the same id
    // replaces the first.
    void add(const ForecastResult& f) { forecasts[f.id()] = f; }
    // The pooled-account lambda captures this, so it reads the flag when it is called and relies
    // on this Published still existing at that point.
    ForecastQueries queries() const {
        return ForecastQueries{settings,      snapshots,      forecasts,
                               claudeCurrent, antigravityTab, [this] { return claudePooledWithoutPlan; }};
    }
};

// Snapshot ids are copied in list order, so the assertions check the order of the series as well
// as which readings are in it.
std::vector<std::string> ids(const SnapshotList& list) {
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back(s.id);
    return out;
}

} // namespace

// The weekly Claude forecast is filed under a hand-written key rather than its own id. A weekly
// lookup must not find it, and the seven-day entry must keep its safe status, which shows that
// lookups go by the computed key only.
TEST(ForecastQueries, ForecastLooksUpItsOwnKeyOnly) {
    Published p;
    p.add(forecast(P::claude, W::sevenDay, ForecastStatus::safe, std::nullopt));
    auto misfiled = forecast(P::claude, W::weekly, ForecastStatus::risky, std::nullopt);
    p.forecasts["claude-7d"] = misfiled;
    const auto q = p.queries();
    ASSERT_TRUE(q.forecast(P::claude, W::sevenDay));
    EXPECT_EQ(q.forecast(P::claude, W::sevenDay)->status, ForecastStatus::safe);
    EXPECT_FALSE(q.forecast(P::claude, W::weekly));
    EXPECT_FALSE(q.forecast(P::codex, W::sevenDay));
}

// "late-first" and "late-second" share the newest time (-2 h). The latest snapshot is the one that
// comes first in the list, and the series is ordered by time with ties kept in list order.
// Readings for other providers or windows are filtered out, and a provider with no readings gives
// no latest snapshot and an empty series.
TEST(ForecastQueries, LatestSnapshotAndSeriesKeepListOrderOnTies) {
    Published p;
    p.snapshots = {
        reading(P::claude, W::weekly, -2, "late-first"),    reading(P::claude, W::weekly, -5, "oldest"),
        reading(P::codex, W::weekly, 0, "other provider"),  reading(P::claude, W::weekly, -2, "late-second"),
        reading(P::claude, W::fiveHour, 0, "other window"), reading(P::claude, W::weekly, -3, "middle")};
    const auto q = p.queries();
    EXPECT_EQ(q.latestSnapshot(P::claude, W::weekly)->id, "late-first");
    EXPECT_EQ(ids(q.series(P::claude, W::weekly)),
              (std::vector<std::string>{"oldest", "middle", "late-first", "late-second"}));
    EXPECT_FALSE(q.latestSnapshot(P::grok, W::weekly));
    EXPECT_TRUE(q.series(P::grok, W::weekly).empty());
}

TEST(ForecastQueries, AvailableSeries) {
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> settings;
        std::vector<UsageSnapshot> snapshots;
        std::vector<Series> expected;
    };
    // Trace of the first case: the five-hour series rank ahead of seven-day. Codex's first
    // five-hour reading (-2 h) comes before Claude's (-1 h), so Codex leads, even though Claude's
    // seven-day reading (-3 h) is the oldest overall. In the second case, Copilot's monthly and
    // unknown readings are the oldest but still come last. In the Grok case, only the window of
    // the newest reading survives.
    const Case cases[] = {
        {"window rank first, then order of first reading",
         {},
         {reading(P::claude, W::sevenDay, -3, "a"), reading(P::codex, W::fiveHour, -2, "b"),
          reading(P::claude, W::fiveHour, -1, "c"), reading(P::codex, W::fiveHour, 0, "d")},
         {{P::codex, W::fiveHour}, {P::claude, W::fiveHour}, {P::claude, W::sevenDay}}},
        {"settings order plays no part; monthly and unknown last",
         {},
         {reading(P::copilot, W::unknown, -4, "a"), reading(P::copilot, W::monthly, -3, "b"),
          reading(P::claude, W::weekly, -2, "c"), reading(P::codex, W::sevenDay, -1, "d")},
         {{P::claude, W::weekly},
          {P::codex, W::sevenDay},
          {P::copilot, W::monthly},
          {P::copilot, W::unknown}}},
        {"hidden and switched-off providers left out",
         [](AppSettings& s) {
             // Hiding a provider from the dashboard and disabling it are two separate filters, and
             // this case checks both at once.
             s.hiddenDashboardProviders = {DisplayProvider::codex};
             s.enabledProviders.erase(P::copilot);
         },
         {reading(P::codex, W::fiveHour, -2, "a"), reading(P::copilot, W::monthly, -1, "b"),
          reading(P::claude, W::sevenDay, 0, "c")},
         {{P::claude, W::sevenDay}}},
        {"Grok only with its newest reading's window",
         {},
         {reading(P::grok, W::weekly, -1, "newest"), reading(P::grok, W::monthly, -3, "older"),
          reading(P::grok, W::fiveHour, -2, "old")},
         {{P::grok, W::weekly}}},
        {"nothing read", {}, {}, {}},
    };
    // A case with no settings mutator has an empty std::function, which is skipped rather than
    // called.
    for (const auto& c : cases) {
        Published p;
        if (c.settings)
            c.settings(p.settings);
        p.snapshots = c.snapshots;
        EXPECT_EQ(p.queries().availableSeries(), c.expected) << c.name;
    }
}

// The cases pin the ranking. A limited forecast wins whatever its run-out time; otherwise the
// earliest runOutAt wins, and ties go to the series that comes earlier in dashboard order. A
// forecast that is not limited and has no run-out time is never picked. A pooled Claude account
// without a plan is skipped, and a forecast whose series has no readings is ignored.
TEST(ForecastQueries, MostUrgentSeries) {
    struct Case {
        const char* name;
        std::vector<ForecastResult> forecasts;
        bool claudePooledWithoutPlan;
        std::optional<Series> expected;
    };
    using S = ForecastStatus;
    // Readings put the series in the order codex 5h, claude 5h, claude 7d, codex 7d.
    const Case cases[] = {
        {"a limited window beats one running out in ten minutes",
         {forecast(P::codex, W::fiveHour, S::risky, 10.0 / 60),
          forecast(P::claude, W::sevenDay, S::limited, 50)},
         false,
         Series{P::claude, W::sevenDay}},
        {"earliest run-out",
         {forecast(P::codex, W::fiveHour, S::watch, 3), forecast(P::codex, W::sevenDay, S::risky, 2)},
         false,
         Series{P::codex, W::sevenDay}},
        {"equal run-out: the earlier series",
         {forecast(P::codex, W::sevenDay, S::risky, 2), forecast(P::claude, W::fiveHour, S::risky, 2)},
         false,
         Series{P::claude, W::fiveHour}},
        {"two limited: the earlier series",
         {forecast(P::codex, W::sevenDay, S::limited, std::nullopt),
          forecast(P::claude, W::sevenDay, S::limited, std::nullopt)},
         false,
         Series{P::claude, W::sevenDay}},
        {"no run-out time, not limited: never",
         {forecast(P::codex, W::fiveHour, S::risky, std::nullopt),
          forecast(P::claude, W::fiveHour, S::safe, {})},
         false,
         std::nullopt},
        {"pooled Claude account without a plan skipped, even limited",
         {forecast(P::claude, W::fiveHour, S::limited, 1), forecast(P::codex, W::sevenDay, S::watch, 30)},
         true,
         Series{P::codex, W::sevenDay}},
        {"pooled account with a personal plan takes part",
         {forecast(P::claude, W::fiveHour, S::limited, 1), forecast(P::codex, W::sevenDay, S::watch, 30)},
         false,
         Series{P::claude, W::fiveHour}},
        {"a forecast without a series of the dashboard",
         {forecast(P::grok, W::weekly, S::limited, 1)},
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        Published p;
        // Readings at -4, -3, -2 and -1 hours. Ordering by window rank and then by first reading
        // puts codex 5h (-4) before claude 5h (-2), then claude 7d (-3) before codex 7d (-1).
        p.snapshots = {reading(P::codex, W::fiveHour, -4, "a"), reading(P::claude, W::sevenDay, -3, "b"),
                       reading(P::claude, W::fiveHour, -2, "c"), reading(P::codex, W::sevenDay, -1, "d")};
        for (const auto& f : c.forecasts)
            p.add(f);
        // The flag is set after the forecasts are added; the queries read it through the callback
        // when mostUrgentSeries runs.
        p.claudePooledWithoutPlan = c.claudePooledWithoutPlan;
        EXPECT_EQ(p.queries().mostUrgentSeries(), c.expected) << c.name;
    }
}

// With weekly focused, the focused window is chosen when it is listed and also when the list is
// empty. Otherwise the cases expect seven-day before five-hour, five-hour before monthly, and
// monthly before unknown.
TEST(ForecastQueries, PreferredForecastWindow) {
    struct Case {
        std::vector<W> windows;
        W expected;
    };
    const Case cases[] = {
        {{W::fiveHour, W::monthly}, W::fiveHour},
        {{W::fiveHour, W::weekly}, W::weekly},
        {{}, W::weekly},
        {{W::monthly, W::weekly, W::sevenDay}, W::weekly},
        {{W::monthly, W::unknown}, W::monthly},
        {{W::fiveHour, W::sevenDay, W::monthly}, W::sevenDay},
    };
    // One Published serves every row because only the argument changes between cases.
    Published p;
    p.settings.focusedWindow = W::weekly;
    for (const auto& c : cases)
        EXPECT_EQ(p.queries().preferredForecastWindow(c.windows), c.expected)
            << ::testing::PrintToString(c.windows);
}

// The base state has Codex with no readings, Claude focused on weekly with seven-day and five-hour
// series, and Grok with a five-hour series. Each case then decides both the focus pair and whether
// the Antigravity details replace it.
TEST(ForecastQueries, DashboardForecastFocusAndAntigravityTab) {
    struct Case {
        const char* name;
        std::function<void(Published&)> shape;
        std::optional<Series> focus;
        bool antigravityDetails;
    };
    const Case cases[] = {
        {"focused provider with its focused window",
         [](Published& p) { p.settings.focusedWindow = W::fiveHour; }, Series{P::claude, W::fiveHour}, false},
        {"focused provider without that window: its long window",
         [](Published& p) { p.settings.focusedWindow = W::monthly; }, Series{P::claude, W::sevenDay}, false},
        {"focused provider hidden, automatic focus off: first provider with a series",
         [](Published& p) {
             // With automatic focus off and Claude hidden, Codex is skipped for having no series,
             // which leaves Grok five-hour.
             p.settings.focusAuto = false;
             p.settings.hiddenDashboardProviders = {DisplayProvider::claude};
         },
         Series{P::grok, W::fiveHour}, false},
        {"focused provider hidden, automatic focus on: the most urgent pair unchanged",
         [](Published& p) {
             p.settings.hiddenDashboardProviders = {DisplayProvider::claude};
             // The Codex readings give Codex series. Its limited five-hour forecast makes that the
             // most urgent pair, which the focus then uses unchanged.
             p.snapshots.push_back(reading(P::codex, W::fiveHour, 0, "codex short"));
             p.snapshots.push_back(reading(P::codex, W::sevenDay, 0, "codex long"));
             p.add(forecast(P::codex, W::fiveHour, ForecastStatus::limited, std::nullopt));
         },
         Series{P::codex, W::fiveHour}, false},
        {"focused provider hidden, nothing urgent, no series: the first dashboard provider",
         [](Published& p) {
             p.settings.hiddenDashboardProviders = {DisplayProvider::claude};
             // With no readings at all, the fallback is the first dashboard provider, Codex,
             // together with the focused window, weekly.
             p.snapshots.clear();
         },
         Series{P::codex, W::weekly}, false},
        {"Antigravity tab chosen",
         [](Published& p) {
             p.settings.showAntigravityUsage = true;
             // The tab flag counts only together with showAntigravityUsage; the next case sets the
             // flag alone and keeps the Claude focus.
             p.antigravityTab = true;
         },
         std::nullopt, true},
        {"Antigravity tab flag without Antigravity on the dashboard",
         [](Published& p) { p.antigravityTab = true; }, Series{P::claude, W::sevenDay}, false},
        {"Antigravity the only dashboard provider, tab never chosen",
         [](Published& p) {
             // With no API providers enabled and Antigravity shown, Antigravity is the only
             // dashboard provider, so its details show without the tab flag.
             p.settings.enabledProviders.clear();
             p.settings.showAntigravityUsage = true;
         },
         std::nullopt, true},
        {"Antigravity in demo mode is not on the dashboard",
         [](Published& p) {
             p.settings.enabledProviders.clear();
             p.settings.showAntigravityUsage = true;
             // Demo mode removes Antigravity from the dashboard, so there is neither a focus nor
             // Antigravity details.
             p.settings.demoMode = true;
         },
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        Published p;
        p.settings.enabledProviders = {P::codex, P::claude, P::grok};
        p.settings.focusedProvider = P::claude;
        p.settings.focusedWindow = W::weekly;
        p.snapshots = {reading(P::grok, W::fiveHour, -3, "grok"),
                       reading(P::claude, W::sevenDay, -2, "claude"),
                       reading(P::claude, W::fiveHour, -1, "claude short")};
        // shape runs after the base state is set, so each case can override any part of it.
        c.shape(p);
        const auto q = p.queries();
        EXPECT_EQ(q.dashboardForecastFocus(), c.focus) << c.name;
        EXPECT_EQ(q.showsAntigravityDetails(), c.antigravityDetails) << c.name;
    }
}

// A repair is expected only when the focused provider, Claude, is no longer enabled and something
// else is. The new provider is the first enabled one in the fixed order. A null window in the
// repair means the current window is kept; a provider with no readings gets five-hour; otherwise
// the provider's long window is chosen.
TEST(ForecastQueries, EnabledFocusRepair) {
    using Repair = ForecastQueries::FocusRepair;
    struct Case {
        const char* name;
        std::set<P> enabled;
        W focusedWindow;
        std::optional<Repair> expected;
    };
    const Case cases[] = {
        {"focused provider still on", {P::claude, P::grok}, W::fiveHour, std::nullopt},
        {"nothing enabled", {}, W::fiveHour, std::nullopt},
        {"first in fixed order; without a series five-hour",
         {P::copilot, P::codex},
         W::weekly,
         Repair{P::codex, W::fiveHour}},
        {"the window kept when the new provider has it",
         {P::grok},
         W::monthly,
         Repair{P::grok, std::nullopt}},
        {"else its long window", {P::copilot}, W::fiveHour, Repair{P::copilot, W::monthly}},
    };
    for (const auto& c : cases) {
        Published p;
        p.settings.enabledProviders = c.enabled;
        p.settings.focusedProvider = P::claude;
        p.settings.focusedWindow = c.focusedWindow;
        // Only Grok and Copilot have readings. Codex and Claude have no series, which is why the
        // repair to Codex gets the five-hour default.
        p.snapshots = {reading(P::grok, W::monthly, -1, "g"), reading(P::copilot, W::monthly, -1, "m"),
                       reading(P::copilot, W::unknown, -2, "u")};
        // The list is built in the order codex, claude, grok, copilot rather than taken from the
        // set, whose order follows the enum values.
        std::vector<P> sorted;
        for (P provider : {P::codex, P::claude, P::grok, P::copilot})
            if (c.enabled.count(provider))
                sorted.push_back(provider);
        EXPECT_EQ(p.queries().enabledFocusRepair(sorted), c.expected) << c.name;
    }
}

// The cases expect the captured settings to count only when captured at most an hour ago (600 s
// passes, 3601 s fails), not in the future, and after the reading's metadata. When they count, the
// first scenario's title is one step below the captured medium effort; when they do not, it is one
// step below the reading's high effort. The mixed flag adds its line to the evidence label only
// when the captured settings count.
TEST(ForecastQueries, ScenariosSeeClaudesCurrentSettingsOnlyWhenRecentAndNewer) {
    struct Case {
        const char* name;
        double capturedSecondsAgo;
        double metadataSecondsAgo;
        bool mixed;
        std::string firstTitle;
        bool mixedLabel;
    };
    const Case cases[] = {
        {"recent and newer", 600, 1200, false, "Lower: low", false},
        {"recent, newer and mixed", 600, 1200, true, "Lower: low", true},
        {"an hour and a second old", 3601, 7200, false, "Lower: medium", false},
        {"older than the reading", 600, 300, false, "Lower: medium", false},
        {"from the future", -60, 1200, false, "Lower: medium", false},
    };
    for (const auto& c : cases) {
        Published p;
        UsageSnapshot s = Reading(P::claude, W::fiveHour).used(40).account("acct");
        s.effortLevel = "high";
        s.modelId = "claude-opus-4-8";
        s.metadataAt = addSeconds(kNow, -c.metadataSecondsAgo);
        p.snapshots = {s};
        // The projected curve gives the scenarios a rising path from 40 to 60 percent over two
        // hours to work from.
        ForecastResult f = forecast(P::claude, W::fiveHour, ForecastStatus::safe, std::nullopt);
        f.currentUsedPercent = 40;
        f.projectedCurve =
            std::vector<ForecastCurvePoint>{{kNow, 40}, {hoursFromNow(1), 50}, {hoursFromNow(2), 60}};
        p.add(f);
        ClaudeEstimator::CurrentSettings current;
        current.modelId = "claude-opus-4-8";
        current.effortLevel = "medium";
        current.capturedAt = addSeconds(kNow, -c.capturedSecondsAgo);
        current.isMixed = c.mixed;
        p.claudeCurrent = current;

        const auto results = p.queries().scenarios(P::claude, W::fiveHour, kNow);
        ASSERT_FALSE(results.empty()) << c.name;
        EXPECT_EQ(results.front().title, c.firstTitle) << c.name;
        EXPECT_EQ(results.front().evidenceLabel.ends_with("\nMixed session settings"), c.mixedLabel)
            << c.name;
    }
    Published none;
    // Without snapshots, forecasts or current settings, there are no scenarios at all.
    EXPECT_TRUE(none.queries().scenarios(P::claude, W::fiveHour, kNow).empty());
}
