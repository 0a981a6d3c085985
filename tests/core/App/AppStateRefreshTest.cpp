/*
 * Exercises AppState's refresh cycle end to end. Snapshots appended to the store, or written
 * beforehand as a journal file, are read by a compute on the harness compute queue, and its result
 * is applied on the main loop to forecasts, paces, focus, notifications and the account registry.
 * Tests call refresh and settle the harness queues. They check that a result is dropped when its
 * inputs change mid-compute, that an unchanged result publishes nothing, that focus is repaired
 * toward windows with forecasts, that out-of-range readings are clamped or left out, and that a
 * locked journal never shows as empty. The reading helper places each snapshot relative to the
 * loop's current time.
 */
#include "core/App/AppState.h"
#include "core/App/NotificationManager.h"
#include "core/App/ProviderSummaryState.h"
#include "core/Forecasting/ForecastLedger.h"
#include "core/Forecasting/PaceCalculator.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/TimedNotificationCenter.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "support/AppStateHarness.h"
#include "support/JournalLockHolder.h"
#include "support/RecordingNotificationSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace lumetra;
using lumetra::testing::AppStateHarness;

namespace {

namespace fs = std::filesystem;

// A plan reading `ago` seconds before `now`, its window resetting `resetIn` seconds after `now`.
UsageSnapshot reading(Provider provider, WindowKind window, Date now, double ago, double used,
                      double resetIn = 3 * 3600, std::string source = "") {
    // The counter is shared by every call in the process, so each reading gets a distinct id in
    // UUID form; the first one ends in 000000000001.
    static int made = 0;
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++made);
    UsageSnapshot s;
    s.id = id;
    s.provider = provider;
    s.windowKind = window;
    // A negative ago puts the timestamp after now; the compute leaves such readings out.
    s.timestamp = addSeconds(now, -ago);
    s.usedPercent = used;
    // The remaining value is derived, not clamped: a used value of -20 gives 120 remaining, which
    // the out-of-range test relies on.
    s.remainingPercent = 100 - used;
    s.resetAt = addSeconds(now, resetIn);
    // Only fiveHour gets 300 minutes; every other window, monthly included, gets a week's 10080.
    s.windowDurationMins = window == WindowKind::fiveHour ? 300 : 10080;
    s.source = std::move(source);
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

// Matches by id only, so two readings with equal values are still told apart.
bool holds(const SnapshotList& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const UsageSnapshot& s) { return s.id == id; });
}

} // namespace

TEST(AppStateRefresh, RequestsDuringAComputeMakeOneMoreRunAndDropTheFirstResult) {
    AppStateHarness h;
    auto& state = h.make();
    h.settleIdle();
    const Date now = h.loop.now();
    auto& store = *state.snapshotStore();
    store.append(reading(Provider::codex, WindowKind::fiveHour, now, 600, 10));

    // The first refresh starts a compute; the three that follow while it is queued only mark that
    // one more run is needed.
    state.refresh();
    for (int i = 0; i < 3; ++i)
        state.refresh();
    ASSERT_EQ(h.compute.pending(), 1u) << "one compute in flight";
    ASSERT_TRUE(h.compute.runNext());
    // Appended after the first compute ran, so only the second run can see it.
    store.append(reading(Provider::codex, WindowKind::fiveHour, now, 60, 20));

    int changes = 0;
    auto token = state.addObserver([&] { ++changes; });
    // Applying the first result is skipped because refreshes came in meanwhile; the single
    // follow-up run is queued instead.
    h.loop.runPending();
    EXPECT_EQ(changes, 0) << "the first result is not shown";
    EXPECT_TRUE(state.workingSnapshots().empty());
    ASSERT_EQ(h.compute.pending(), 1u) << "exactly one more run";

    // The follow-up run reads both readings appended so far.
    h.compute.runNext();
    h.loop.runPending();
    EXPECT_EQ(h.compute.pending(), 0u);
    EXPECT_EQ(state.workingSnapshots().size(), 2u);
    EXPECT_TRUE(state.forecast(Provider::codex, WindowKind::fiveHour));
}

TEST(AppStateRefresh, OnlyInputsOfTheComputeInvalidateAResult) {
    struct Case {
        const char* name;
        std::function<void(AppState&, std::string& accountKey)> change;
        bool dropped;
    };
    const Case cases[] = {
        {"forecast basis",
         [](AppState& s, auto&) {
             s.updateSettings([](auto& v) { v.forecastBasis = ForecastBasis::last1h; });
         },
         true},
        {"provider set",
         [](AppState& s, auto&) {
             s.updateSettings([](auto& v) { v.enabledProviders.insert(Provider::grok); });
         },
         true},
        {"demo mode", [](AppState& s, auto&) { s.updateSettings([](auto& v) { v.demoMode = true; }); }, true},
        {"account key", [](AppState&, std::string& key) { key = "other"; }, true},
        {"focused provider",
         [](AppState& s, auto&) { s.updateSettings([](auto& v) { v.focusedProvider = Provider::codex; }); },
         false},
        {"display setting",
         [](AppState& s, auto&) { s.updateSettings([](auto& v) { v.retentionDays = 9; }); }, false},
        {"nothing", [](AppState&, auto&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        // A shared pointer, so the identity provider copied into the options sees each case's
        // change to the key.
        auto key = std::make_shared<std::string>("acct");
        auto options = h.options();
        options.accountIdentityProvider =
            [key](Provider provider) -> std::optional<AppState::AccountIdentity> {
            if (provider != Provider::codex)
                return std::nullopt;
            return AppState::AccountIdentity{*key, "Codex"};
        };
        auto& state = h.make(std::move(options));
        h.settleIdle();
        const Date now = h.loop.now();
        // A reading for account "acct"; it shows in the working list only if the first result is
        // applied.
        auto fresh = reading(Provider::codex, WindowKind::fiveHour, now, 60, 20, 3600, "codex.app-server");
        fresh.accountKey = "acct";
        state.snapshotStore()->append(fresh);

        state.refresh();
        // runNext runs the compute but not the apply, which waits for the loop.
        h.compute.runNext();
        // The change lands after the compute ran and before its result is applied.
        c.change(state, *key);
        h.loop.runPending();
        // A dropped result leaves the list empty until the rerun; a kept one shows the reading at
        // once.
        EXPECT_EQ(holds(state.workingSnapshots(), fresh.id), !c.dropped);
        EXPECT_EQ(h.compute.pending(), c.dropped ? 1u : 0u) << "a dropped result is computed again";
    }
}

TEST(AppStateRefresh, InputComparisonLooksAtWhatTheComputeReads) {
    AppState::RefreshInputs base;
    base.accountKeys = {{Provider::claude, "a"}};
    base.claudeScopeSince = fromUnixSeconds(1000);
    struct Case {
        const char* name;
        std::function<void(AppState::RefreshInputs&)> change;
        bool same;
    };
    // computesLike ignores focus and notification settings. It compares forecast basis, enabled
    // providers, demo mode, quota-unavailable reasons, account keys and the claude scope start,
    // and the scope start going from set to unset counts as a change.
    const Case cases[] = {
        {"unchanged", [](auto&) {}, true},
        {"focus",
         [](auto& i) {
             i.settings.focusedWindow = WindowKind::monthly;
             i.settings.focusAuto = false;
         },
         true},
        {"notifications", [](auto& i) { i.settings.notificationsEnabled = !i.settings.notificationsEnabled; },
         true},
        {"basis", [](auto& i) { i.settings.forecastBasis = ForecastBasis::last3h; }, false},
        {"providers", [](auto& i) { i.settings.enabledProviders.erase(Provider::claude); }, false},
        {"demo", [](auto& i) { i.settings.demoMode = true; }, false},
        {"quota reason", [](auto& i) { i.quotaUnavailableReasons[Provider::copilot] = "no plan"; }, false},
        {"account key", [](auto& i) { i.accountKeys[Provider::claude] = "b"; }, false},
        {"scope start moved", [](auto& i) { i.claudeScopeSince = fromUnixSeconds(2000); }, false},
        {"scope start gone", [](auto& i) { i.claudeScopeSince.reset(); }, false},
    };
    for (const auto& c : cases) {
        auto present = base;
        c.change(present);
        EXPECT_EQ(base.computesLike(present), c.same) << c.name;
    }
}

TEST(AppStateRefresh, PublishesOnlyChangesAndMovesLastRefreshWithThem) {
    AppStateHarness h;
    auto& state = h.make();
    h.settleIdle();
    // The first apply records a time even with no snapshots, so an empty store still counts as
    // shown.
    ASSERT_TRUE(state.lastRefresh()) << "the first apply sets it even with nothing to show";
    const Date first = *state.lastRefresh();

    Date now = h.loop.now();
    state.snapshotStore()->append(reading(Provider::codex, WindowKind::fiveHour, now, 900, 10));
    state.snapshotStore()->append(reading(Provider::codex, WindowKind::fiveHour, now, 60, 30));
    // Advancing 5 s makes the new lastRefresh differ from the first one.
    h.loop.advance(Seconds(5));
    state.refresh();
    h.settleIdle();
    ASSERT_TRUE(state.forecast(Provider::codex, WindowKind::fiveHour));
    EXPECT_EQ(*state.lastRefresh(), h.loop.now());
    EXPECT_NE(*state.lastRefresh(), first);

    // Captures the data folder's files before an unchanged refresh, so any write shows up as a
    // difference.
    const auto files = lumetra::testing::fileStates(h.home.dataFolder());
    const Date applied = *state.lastRefresh();
    int changes = 0;
    auto token = state.addObserver([&] { ++changes; });
    // Same store and settings, so the new result equals the shown one: observers are not called,
    // lastRefresh stays and nothing is saved.
    state.refresh();
    h.settleIdle();
    EXPECT_EQ(changes, 0) << "nothing new, nothing announced";
    EXPECT_EQ(*state.lastRefresh(), applied);
    EXPECT_EQ(lumetra::testing::fileStates(h.home.dataFolder()), files) << "and no file written";
}

TEST(AppStateRefresh, FocusFollowsTheWindowsThatHaveForecasts) {
    struct Case {
        const char* name;
        Provider focused;
        WindowKind window;
        std::vector<std::pair<Provider, WindowKind>> readings;
        WindowKind expected;
    };
    using P = Provider;
    using W = WindowKind;
    // Focus is manual in every case, yet it is repaired when the focused window has no forecast.
    // codex prefers sevenDay over monthly and takes weekly when that is its only window; claude
    // moves only to sevenDay; grok takes any window with a reading; copilot is left alone; with no
    // readings nothing moves.
    const Case cases[] = {
        {"codex five-hour gone: weekly", P::codex, W::fiveHour, {{P::codex, W::weekly}}, W::weekly},
        {"codex prefers seven-day",
         P::codex,
         W::fiveHour,
         {{P::codex, W::monthly}, {P::codex, W::sevenDay}},
         W::sevenDay},
        {"codex five-hour present",
         P::codex,
         W::fiveHour,
         {{P::codex, W::fiveHour}, {P::codex, W::weekly}},
         W::fiveHour},
        {"codex with nothing", P::codex, W::fiveHour, {}, W::fiveHour},
        {"claude seven-day", P::claude, W::fiveHour, {{P::claude, W::sevenDay}}, W::sevenDay},
        {"claude only weekly stays", P::claude, W::fiveHour, {{P::claude, W::weekly}}, W::fiveHour},
        {"grok any window", P::grok, W::monthly, {{P::grok, W::weekly}}, W::weekly},
        {"copilot untouched", P::copilot, W::fiveHour, {{P::copilot, W::monthly}}, W::fiveHour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto& state = h.make();
        h.settleIdle();
        state.updateSettings([&](AppSettings& s) {
            s.enabledProviders = {P::codex, P::claude, P::grok, P::copilot};
            s.focusedProvider = c.focused;
            s.focusedWindow = c.window;
            s.focusAuto = false;
        });
        const Date now = h.loop.now();
        double ago = 600;
        for (auto [provider, window] : c.readings)
            state.snapshotStore()->append(reading(provider, window, now, ago -= 60, 20, 2 * 86400));
        state.refresh();
        h.settleIdle();
        // Only the window is repaired; the provider never changes here.
        EXPECT_EQ(state.settings().focusedProvider, c.focused);
        EXPECT_EQ(state.settings().focusedWindow, c.expected);
    }
}

TEST(AppStateRefresh, AutomaticFocusLeavesAnInactiveWindowForARunningOne) {
    // A reset one day away marks a running sevenDay window. A reset 60 s in the past marks an
    // ended one, so focus stays on fiveHour.
    for (double resetIn : {86400.0, -60.0}) {
        SCOPED_TRACE(resetIn);
        AppStateHarness h;
        auto& state = h.make();
        h.settleIdle();
        state.updateSettings([](AppSettings& s) {
            s.focusedProvider = Provider::claude;
            s.focusedWindow = WindowKind::fiveHour;
            s.focusAuto = true;
        });
        const Date now = h.loop.now();
        // The account endpoint reports no running five-hour window: nothing used and no reset time.
        auto idle = reading(Provider::claude, WindowKind::fiveHour, now, 30, 0, 0, "claude.oauth");
        // Clearing the resetAt the helper set is what marks the window as not running.
        idle.resetAt.reset();
        state.snapshotStore()->append(idle);
        state.snapshotStore()->append(
            reading(Provider::claude, WindowKind::sevenDay, now, 30, 40, resetIn, "claude.oauth"));
        state.refresh();
        h.settleIdle();
        // The fiveHour forecast exists but is flagged inactive, and that flag is what automatic
        // focus reacts to.
        ASSERT_TRUE(state.forecast(Provider::claude, WindowKind::fiveHour)->isInactiveWindow);
        EXPECT_EQ(state.settings().focusedWindow, resetIn > 0 ? WindowKind::sevenDay : WindowKind::fiveHour);
    }
}

TEST(AppStateRefresh, FocusMovesOffASwitchedOffProviderAndToTheMostUrgentWindow) {
    AppStateHarness h;
    auto& state = h.make();
    h.settleIdle();
    state.updateSettings([](AppSettings& s) {
        s.enabledProviders = {Provider::claude, Provider::grok, Provider::copilot};
        s.focusedProvider = Provider::codex;
        s.focusedWindow = WindowKind::weekly;
        s.focusAuto = false;
    });
    state.refresh();
    h.settleIdle();
    EXPECT_EQ(state.settings().focusedProvider, Provider::claude) << "the first enabled provider";
    EXPECT_EQ(state.settings().focusedWindow, WindowKind::fiveHour) << "it has no series yet";

    // Automatic focus: a window at its limit wins over the focused one.
    const Date now = h.loop.now();
    state.snapshotStore()->append(reading(Provider::claude, WindowKind::sevenDay, now, 120, 30, 3 * 86400));
    // grok weekly at 100 % used is at its limit, which makes it more urgent than claude sevenDay
    // at 30 %.
    state.snapshotStore()->append(reading(Provider::grok, WindowKind::weekly, now, 60, 100, 2 * 86400));
    state.updateSettings([](AppSettings& s) { s.focusAuto = true; });
    state.refresh();
    h.settleIdle();
    // mostUrgentSeries names that window, and with focusAuto on, both the settings focus and the
    // dashboard focus follow it.
    ASSERT_EQ(state.mostUrgentSeries(), (AppState::Series{Provider::grok, WindowKind::weekly}));
    EXPECT_EQ(state.settings().focusedProvider, Provider::grok);
    EXPECT_EQ(state.settings().focusedWindow, WindowKind::weekly);
    EXPECT_EQ(state.dashboardForecastFocus(), (AppState::Series{Provider::grok, WindowKind::weekly}));
}

TEST(AppStateRefresh, FocusUpkeepWorksFromTheFocusBeforeTheRepair) {
    AppStateHarness h;
    auto& state = h.make();
    h.settleIdle();
    // Claude is tracked but off the dashboard, so the repair moves the focus to its five-hour window,
    // where Claude has no forecast while its seven-day window has one.
    state.updateSettings([](AppSettings& s) {
        s.enabledProviders = {Provider::claude};
        s.hiddenDashboardProviders = {DisplayProvider::claude};
        s.focusedProvider = Provider::codex;
        s.focusedWindow = WindowKind::monthly;
        s.focusAuto = false;
    });
    // Only claude's sevenDay window has a reading, one day from its reset.
    state.snapshotStore()->append(
        reading(Provider::claude, WindowKind::sevenDay, h.loop.now(), 60, 30, 86400));
    state.refresh();
    h.settle();
    ASSERT_TRUE(state.forecast(Provider::claude, WindowKind::sevenDay).has_value());
    EXPECT_EQ(state.settings().focusedProvider, Provider::claude);
    // The upkeep looked at Codex's monthly focus, which asks for nothing; the repaired focus is its
    // business only from the next refresh on.
    EXPECT_EQ(state.settings().focusedWindow, WindowKind::fiveHour);
}

TEST(AppStateRefresh, QuotaUnavailableProviderGetsNoForecastButItsReason) {
    AppStateHarness h;
    // shape runs on each fake provider the harness creates; only the copilot one gets a reason for
    // having no quota.
    h.shape = [](lumetra::testing::FakeProvider& p) {
        if (p.provider() == Provider::copilot)
            p.reason = "No Copilot plan with a premium quota.";
    };
    auto& state = h.make();
    state.updateSettings([](AppSettings& s) { s.enabledProviders.insert(Provider::copilot); });
    h.settleIdle();
    // Providers are started after copilot is enabled, so its reason reaches the state before the
    // refresh.
    state.startProviders();
    h.settleIdle();
    state.snapshotStore()->append(
        reading(Provider::copilot, WindowKind::monthly, h.loop.now(), 60, 50, 9 * 86400));
    // The reading exists, yet the reason keeps copilot out of forecasts and paces while the reason
    // itself is published.
    state.refresh();
    h.settleIdle();
    EXPECT_FALSE(state.forecast(Provider::copilot, WindowKind::monthly));
    EXPECT_FALSE(state.paces().count(Provider::copilot));
    EXPECT_EQ(state.quotaUnavailableReasons().at(Provider::copilot), "No Copilot plan with a premium quota.");
}

// From a journal on disk through the real engine to the published forecasts and the forecast ledger.
TEST(AppStateRefresh, JournalToPublishedForecastsAndLedger) {
    AppStateHarness h;
    const Date now = h.loop.now();
    {
        fs::create_directories(h.home.dataFolder());
        std::ofstream journal(h.home.dataFolder() / "snapshots.ndjson");
        // Codex: a five-hour window and a weekly one beside a seven-day one, rising through the day.
        for (int i = 0; i <= 12; ++i) {
            // Thirteen rounds, half an hour apart, the last one at now: fiveHour climbs from 10 to
            // 58 in steps of 4, sevenDay from 20 to 32, weekly from 5 to 17.
            const double ago = (12 - i) * 1800.0;
            for (auto [window, used, reset] : {std::tuple{WindowKind::fiveHour, 10.0 + 4 * i, 2 * 3600.0},
                                               std::tuple{WindowKind::sevenDay, 20.0 + i, 3 * 86400.0},
                                               std::tuple{WindowKind::weekly, 5.0 + i, 4 * 86400.0}}) {
                auto s = reading(Provider::codex, window, now, ago, used, reset, "codex.app-server");
                journal << s.toJson().dump() << '\n';
            }
        }
        // A 99 % reading one second after now; it would show as current if it were not excluded.
        auto future = reading(Provider::codex, WindowKind::fiveHour, now, -1, 99, 7200, "codex.app-server");
        journal << future.toJson().dump() << '\n';
    }
    auto& state = h.make();
    h.settleIdle();

    const auto& forecasts = state.forecasts();
    for (const char* key : {"codex-fiveHour", "codex-sevenDay", "codex-weekly"})
        EXPECT_TRUE(forecasts.count(key)) << key;
    // 58 is the newest fiveHour reading at or before now, not the 99 after it.
    EXPECT_EQ(forecasts.at("codex-fiveHour").currentUsedPercent, 58) << "the reading after now is left out";
    // Rebuilt from the last sevenDay round, used 32 and 0 s old, to compute the pace expected from
    // it.
    const auto newestSevenDay = reading(Provider::codex, WindowKind::sevenDay, now, 0, 32, 3 * 86400.0);
    EXPECT_EQ(state.paces().at(Provider::codex), PaceCalculator::pace(newestSevenDay, now))
        << "the weekly window beside the seven-day one does not drive the pace";
    // Thirteen rounds of three windows each; the future reading is not among them.
    EXPECT_EQ(state.workingSnapshots().size(), 39u);
    EXPECT_FALSE(state.recommendations().empty() && forecasts.empty());

    // The ledger record runs on the compute queue after the apply; settle ran it.
    ForecastLedger ledger(h.home.dataFolder());
    // A fresh ledger over the same data folder reads back what the compute queue wrote.
    auto entries = ledger.entries();
    ASSERT_FALSE(entries.empty());
    std::set<WindowKind> windows;
    for (const auto& e : entries)
        windows.insert(e.windowKind);
    EXPECT_TRUE(windows.count(WindowKind::sevenDay));
    EXPECT_TRUE(windows.count(WindowKind::weekly)) << "the weekly window's newest reading is still recorded";
}

// The journal is a plain file others write too: what it holds out of range is shown, forecast and alerted
// on only as the plausibility rule admits it, while the file keeps every line.
TEST(AppStateRefresh, StoredReadingsOutOfRangePassThePlausibilityRule) {
    AppStateHarness h;
    const Date now = h.loop.now();
    std::string lines;
    // Thirteen rounds running from 6.5 h ago to 30 min ago: sevenDay from 20 to 32, fiveHour from
    // 10 to 22.
    for (int i = 0; i <= 12; ++i) {
        lines += reading(Provider::codex, WindowKind::sevenDay, now, (13 - i) * 1800.0, 20.0 + i, 3 * 86400.0)
                     .toJson()
                     .dump() +
                 '\n';
        lines += reading(Provider::codex, WindowKind::fiveHour, now, (13 - i) * 1800.0, 10.0 + i, 2 * 3600.0)
                     .toJson()
                     .dump() +
                 '\n';
    }
    // Newest of all: a weekly reading below zero, and a five-hour one whose reset is 4,000 days away.
    auto negative = reading(Provider::codex, WindowKind::sevenDay, now, 60, -20, 3 * 86400.0);
    auto farReset = reading(Provider::codex, WindowKind::fiveHour, now, 60, 90, 4000 * 86400.0);
    lines += negative.toJson().dump() + '\n' + farReset.toJson().dump() + '\n';
    h.home.write(".local/share/Lumetra/snapshots.ndjson", lines);

    // Created after the journal was written, so the first refresh reads all 28 lines.
    auto& state = h.make();
    // showRemaining makes the card rows below give the percent left rather than the percent used.
    state.updateSettings([](AppSettings& s) { s.showRemaining = true; });
    h.settleIdle();

    // The 28 lines minus the far-reset one; the negative reading stays in.
    EXPECT_EQ(state.workingSnapshots().size(), 27u) << "the far reset is left out";
    // The negative reading is the newest for sevenDay; its 120 remaining is clamped to 100 and its
    // used value to 0.
    EXPECT_EQ(state.latestSnapshot(Provider::codex, WindowKind::sevenDay)->remainingPercent, 100);
    // With the far-reset reading left out, the newest fiveHour reading is the 22 from the last
    // round.
    EXPECT_EQ(state.latestSnapshot(Provider::codex, WindowKind::fiveHour)->usedPercent, 22);
    ASSERT_TRUE(state.forecast(Provider::codex, WindowKind::sevenDay));
    EXPECT_EQ(state.forecast(Provider::codex, WindowKind::sevenDay)->currentUsedPercent, 0);
    EXPECT_EQ(state.forecast(Provider::codex, WindowKind::fiveHour)->currentUsedPercent, 22);
    // The expected pace is computed from the clamped copy, not from the stored -20.
    auto shown = negative;
    shown.usedPercent = 0;
    shown.remainingPercent = 100;
    EXPECT_EQ(state.paces().at(Provider::codex), PaceCalculator::pace(shown, now));

    const auto card =
        ProviderSummaryPresenter::present(providerSummaryInput(state, Provider::codex, now, "UTC"));
    std::vector<std::string> rows;
    for (const auto& element : card.elements)
        if (element.row)
            rows.push_back(element.row->label + " " + element.row->percent + " " + element.row->word);
    // 100 - 22 gives 78 left for 5h, and the clamped sevenDay reading gives 100 left.
    EXPECT_EQ(rows, (std::vector<std::string>{"5h 78% left", "7d 100% left"}));
    // No advice may quote the unclamped 120 remaining.
    for (const auto& advice : state.recommendations())
        EXPECT_EQ(advice.message.find("120%"), std::string::npos) << advice.message;

    const auto stored = state.snapshotStore()->all();
    // 26 generated lines plus the two out-of-range ones; index 26 is the negative reading, kept as
    // written.
    ASSERT_EQ(stored.size(), 28u) << "the journal keeps every line";
    EXPECT_EQ(stored[26].usedPercent, -20);
}

// Every applied refresh hands its forecasts to the notification service and remembers the signed-in
// accounts; the usage alerts only while usage warnings and notifications are on outside demo mode.
TEST(AppStateRefresh, AppliedRefreshReachesTheNotificationsAndTheAccounts) {
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> settings;
        bool connected; // the provider reports a recent update
        bool usageAlert;
        bool reminders;
    };
    // connected sets the fake provider's lastUpdate to now. Without it the reading is not eligible
    // for the usage alert, though reset reminders still come while notifications are on.
    const Case cases[] = {
        {"alerts on", [](AppSettings&) {}, true, true, true},
        {"usage warnings off", [](AppSettings& s) { s.notifyUsageWarnings = false; }, true, false, true},
        {"notifications off", [](AppSettings& s) { s.notificationsEnabled = false; }, true, false, false},
        {"demo mode", [](AppSettings& s) { s.demoMode = true; }, true, false, false},
        {"reading not eligible", [](AppSettings&) {}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        // The sink records delivered notifications, the center schedules timed ones on the harness
        // loop, and the manager turns forecasts into both, using UTC.
        lumetra::testing::RecordingNotificationSink sink(h.loop);
        TimedNotificationCenter center(h.loop, sink);
        NotificationManager manager(center, h.loop, "UTC");
        h.shape = [&](lumetra::testing::FakeProvider& p) {
            p.healthValue.lastUpdate = c.connected ? std::optional<Date>(h.loop.now()) : std::nullopt;
        };
        auto options = h.options();
        options.notifications = &manager;
        options.accountIdentityProvider = [](Provider provider) -> std::optional<AppState::AccountIdentity> {
            if (provider != Provider::codex)
                return std::nullopt;
            return AppState::AccountIdentity{"work", "Work"};
        };
        auto& state = h.make(std::move(options));
        // Notifications are switched on first, so each case can then turn something off.
        state.updateSettings([&](AppSettings& s) {
            s.notificationsEnabled = true;
            c.settings(s);
        });
        h.settleIdle();

        // 72 % and then 80 % used in the codex fiveHour window, resetting in one hour, for account
        // "work".
        for (auto [ago, used] : {std::pair{900.0, 72.0}, std::pair{60.0, 80.0}}) {
            auto s = reading(Provider::codex, WindowKind::fiveHour, h.loop.now(), ago, used, 3600,
                             "codex.app-server");
            s.accountKey = "work";
            state.snapshotStore()->append(s);
        }
        state.refresh();
        h.settleIdle();

        const auto titles = sink.titles();
        // The high-usage alert is delivered once, and only when the provider is connected with
        // warnings and notifications on outside demo mode.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "Codex 5h usage high"), c.usageAlert ? 1 : 0);
        std::vector<NotificationRequest> pending;
        // The pending list is handed over through the loop, so it stays empty until runPending
        // runs the callback.
        center.pendingNotificationRequests([&](auto requests) { pending = std::move(requests); });
        h.loop.runPending();
        const bool reminded = std::any_of(pending.begin(), pending.end(), [](const NotificationRequest& r) {
            return r.identifier == "scheduled-codex-fiveHour-reset";
        });
        EXPECT_EQ(reminded, c.reminders);
        // Demo mode shows one made-up other account, keyed "demo".
        if (state.settings().demoMode) {
            ASSERT_EQ(state.otherAccounts().size(), 1u);
            EXPECT_EQ(state.otherAccounts()[0].accountKey, "demo");
        } else {
            EXPECT_TRUE(state.otherAccounts().empty()) << "the active account is not another one";
            // With no current account passed, the registry's inactive list holds the "work"
            // account seen in the readings.
            EXPECT_EQ(state.accountRegistry().inactive(Provider::codex, std::nullopt).size(), 1u)
                << "but it is remembered";
        }
    }
}

TEST(AppStateRefresh, AnAccountSeenBeforeIsListedAfterASwitch) {
    AppStateHarness h;
    auto key = std::make_shared<std::string>("personal");
    auto options = h.options();
    options.accountIdentityProvider = [key](Provider provider) -> std::optional<AppState::AccountIdentity> {
        if (provider != Provider::codex)
            return std::nullopt;
        return AppState::AccountIdentity{*key, *key};
    };
    auto& state = h.make(std::move(options));
    h.settleIdle();
    // Each pass signs in as the account, adds a 40 % weekly reading for it and refreshes; the 60 s
    // step puts the passes at different times.
    for (const char* account : {"personal", "work"}) {
        *key = account;
        auto s =
            reading(Provider::codex, WindowKind::weekly, h.loop.now(), 30, 40, 86400, "codex.app-server");
        s.accountKey = account;
        state.snapshotStore()->append(s);
        state.refresh();
        h.settleIdle();
        h.loop.advance(Seconds(60));
    }
    // After the switch to "work", only "personal" counts as another account, with the usage its
    // reading recorded.
    ASSERT_EQ(state.otherAccounts().size(), 1u);
    EXPECT_EQ(state.otherAccounts()[0].accountKey, "personal");
    EXPECT_EQ(state.otherAccounts()[0].windows.at(0).usedPercent, 40);
}

// Claude's transcript estimates are made afresh on every run; the same estimate must compare equal, or
// every refresh would announce a change.
TEST(AppStateRefresh, AnUnchangedRefreshWithEstimatesPublishesNothing) {
    AppStateHarness h;
    auto& state = h.make();
    state.updateSettings([](AppSettings& s) { s.enabledProviders = {Provider::claude}; });
    h.settleIdle();
    const Date now = h.loop.now();
    LocalFileStore::ensureDirectories();
    // Anchors for both claude windows, set 600 s ago and resetting in one hour and in one day.
    ClaudeEstimator::Anchor anchor;
    anchor.fiveHour =
        ClaudeEstimator::WindowAnchor{30, 0.01, addSeconds(now, 3600), 300, addSeconds(now, -600), {}};
    anchor.sevenDay =
        ClaudeEstimator::WindowAnchor{40, 0.001, addSeconds(now, 86400), 10080, addSeconds(now, -600), {}};
    // The estimator reads the saved anchor, so the refresh below estimates both windows without
    // any stored reading.
    ASSERT_TRUE(ClaudeEstimator::saveAnchor(anchor));

    state.refresh();
    h.settleIdle();
    ASSERT_EQ(state.workingSnapshots().size(), 2u) << "both windows estimated";
    const auto first = state.workingSnapshots();
    int changes = 0;
    auto token = state.addObserver([&] { ++changes; });
    state.refresh();
    h.settleIdle();
    EXPECT_EQ(changes, 0);
    // At the same loop time the estimates keep the same ids, so the result compares equal and
    // nothing is published.
    EXPECT_EQ(state.workingSnapshots()[0].id, first[0].id);
    // The two windows still get ids distinct from each other.
    EXPECT_NE(first[0].id, first[1].id);

    // Advancing the clock gives the estimates new ids, so the next refresh counts as a change.
    h.loop.advance(Seconds(60));
    state.refresh();
    h.settleIdle();
    EXPECT_GT(changes, 0) << "a minute later the estimates are new readings";
    EXPECT_NE(state.workingSnapshots()[0].id, first[0].id);
}

TEST(AppStateRefresh, AfterTheJournalsMaintenanceOneListOfItsReadingsIsHeld) {
    // The maintenance rewrites the journal. Whether or not it dropped a reading, the state and the store
    // must end up sharing one list: two would hold the whole journal in memory twice.
    struct Case {
        const char* name;
        double firstAgo, firstUsed;
        std::size_t kept;
    };
    // With firstUsed 20, the first reading repeats the 20 of the newer one and the maintenance
    // drops it; with 10, both stay.
    const Case cases[] = {
        {"nothing dropped", 600, 10, 2},
        {"a repeat dropped", 120, 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto& state = h.make();
        auto& store = *state.snapshotStore();
        const Date now = h.loop.now();
        store.append(reading(Provider::codex, WindowKind::fiveHour, now, c.firstAgo, c.firstUsed));
        store.append(reading(Provider::codex, WindowKind::fiveHour, now, 60, 20));
        state.refresh();
        h.settleIdle();
        ASSERT_EQ(state.workingSnapshots().size(), 2u);
        // sameAs checks that the shown list and the store's list are one shared list, not equal
        // copies.
        ASSERT_TRUE(state.workingSnapshots().sameAs(store.all()));

        // Maintenance first falls due after kFirstMaintenanceDelay and runs on the utility queue,
        // so both steps are needed before settling.
        h.loop.advance(AppState::kFirstMaintenanceDelay);
        h.utility.runAll();
        h.settleIdle();
        EXPECT_EQ(store.all().size(), c.kept);
        EXPECT_TRUE(state.workingSnapshots().sameAs(store.all()));
    }
}

// Another process holding the journal's lock past the refresh's wait: nothing read is nothing shown. The
// first refresh publishes no empty dashboard; a later one keeps what is shown; once the lock is free
// the readings come in.
TEST(AppStateRefresh, ABusyJournalNeverPassesForAnEmptyOne) {
    AppStateHarness h;
    const Date now = h.loop.now();
    const fs::path journal = h.home.dataFolder() / "snapshots.ndjson";
    {
        fs::create_directories(journal.parent_path());
        std::ofstream out(journal);
        // Three fiveHour readings at 60, 50 and 40 minutes ago, used 10, 11 and 12, each resetting
        // in two hours.
        for (int i = 0; i < 3; ++i)
            out << reading(Provider::codex, WindowKind::fiveHour, now, 3600.0 - i * 600, 10.0 + i, 7200,
                           "codex.app-server")
                       .toJson()
                       .dump()
                << '\n';
    }
    // The holder keeps the journal locked across the first refresh's wait, so the journal cannot
    // be read.
    auto holder = std::make_unique<lumetra::testing::JournalLockHolder>(journal, 120);
    ASSERT_TRUE(holder->held()) << "flock (util-linux) takes the lock from a second process";
    auto& state = h.make();
    h.settleIdle();
    // No apply happened: lastRefresh is still unset and no forecast is published.
    EXPECT_FALSE(state.lastRefresh()) << "a journal that was not read was shown as empty";
    EXPECT_TRUE(state.forecasts().empty());

    holder.reset();
    // The state retries on its own after kJournalBusyRetry; no refresh call is made here.
    h.loop.advance(AppState::kJournalBusyRetry);
    h.settleIdle();
    ASSERT_TRUE(state.lastRefresh()) << "the refresh ran again once the lock was free";
    EXPECT_EQ(state.workingSnapshots().size(), 3u);
    EXPECT_TRUE(state.forecasts().count("codex-fiveHour"));

    // Busy again: what is shown stays as it is.
    holder = std::make_unique<lumetra::testing::JournalLockHolder>(journal, 120);
    ASSERT_TRUE(holder->held());
    const auto shownAt = state.lastRefresh();
    h.loop.advance(Seconds(30));
    // This refresh cannot read the locked journal, so lastRefresh and the shown data stay as last
    // applied.
    state.refresh();
    h.settleIdle();
    EXPECT_EQ(state.lastRefresh(), shownAt);
    EXPECT_EQ(state.workingSnapshots().size(), 3u);
    EXPECT_TRUE(state.forecasts().count("codex-fiveHour"));
}
