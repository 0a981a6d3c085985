/*
 * Tests NotificationManager through a Harness that wires a manual run loop, a recording sink, a
 * timed notification centre and the manager for one time zone. The manager hands requests to the
 * centre; settle runs pending loop work so that they reach the sink, then moves the clock on,
 * which drives cooldowns and scheduled reminders. Static helpers such as alertsAllowed,
 * runOutWarning, wantedReminders and weeklyRecapText are called directly with fixed instants and
 * settings. Most tests count or compare the titles and bodies the sink recorded after settling.
 */
#include "core/App/NotificationManager.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/TimedNotificationCenter.h"
#include "support/RecordingNotificationSink.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumetra;
using lumetra::testing::RecordingNotificationSink;

namespace {

// Monday 2025-10-06 12:00 UTC (13:00 in London).
const Date kMonday = fromUnixSeconds(1'759'752'000);
// Sunday 2025-10-12 18:00 in London (17:00 UTC).
const Date kSundayEvening = fromUnixSeconds(1'760'288'400);
// The same zone goes to the manager and to runOutWarning, so clock times in messages are local. At
// the Monday instant, for example, 12:00 UTC appears as 13:00.
const std::string kZone = "Europe/London";

Date at(Date base, double seconds) {
    return addSeconds(base, seconds);
}

// Only the master switch is turned on; thresholds and cooldowns keep their defaults, which the
// expected messages depend on.
AppSettings alertsOn() {
    AppSettings settings;
    settings.notificationsEnabled = true;
    return settings;
}

// Status watch and a reset three hours ahead mean this forecast has both data and a reset to come,
// which the warnings need; the last block of ThresholdsAndLimitedWindows removes each one in turn.
ForecastResult fiveHour(Provider provider, double used, Date now) {
    ForecastResult f;
    f.provider = provider;
    f.windowKind = WindowKind::fiveHour;
    f.basis = ForecastBasis::last1h;
    f.currentUsedPercent = used;
    f.status = ForecastStatus::watch;
    f.resetAt = at(now, 3 * 3600);
    return f;
}

// Always Codex at 40 percent, risky, with a reset four days ahead; callers change the window and
// add projections or run-outs.
ForecastResult longWindow(WindowKind window, Date now) {
    ForecastResult f;
    f.provider = Provider::codex;
    f.windowKind = window;
    f.currentUsedPercent = 40;
    f.status = ForecastStatus::risky;
    f.resetAt = at(now, 4 * 86400);
    return f;
}

struct Harness {
    // Members are initialised in declaration order, and each one is built from earlier ones, so
    // loop, sink, center and manager must stay in that order.
    explicit Harness(Date start = kMonday)
        : loop(start), sink(loop), center(loop, sink), manager(center, loop, kZone) {}

    // Lets the centre deliver what was handed over, and moves the clock on.
    void settle(double seconds = 0) {
        // Pending work runs before the clock moves, so requests made now are delivered at the
        // current instant and not after the advance.
        loop.runPending();
        if (seconds > 0)
            loop.advance(Seconds(seconds));
    }
    std::vector<std::string> titles() {
        // Settling first makes sure that anything already handed to the centre is in the sink
        // before the titles are read.
        settle();
        return sink.titles();
    }

    ManualRunLoop loop;
    RecordingNotificationSink sink;
    TimedNotificationCenter center;
    NotificationManager manager;
};

} // namespace

// A snooze that ends exactly now counts as over, while one that ends a second later still blocks.
// When alerts are allowed, the test expects two shown notifications (the agent alert and the 80
// percent usage alert) and one pending request (the five-hour reset reminder, three hours away).
// When alerts are blocked, there are none at all.
TEST(NotificationManager, GateHoldsUntilTheSnoozeInstant) {
    struct Case {
        const char* name;
        bool enabled, demo;
        std::optional<double> snoozedFor; // seconds after now
        bool allowed;
    };
    const Case cases[] = {
        {"on", true, false, std::nullopt, true},
        {"notifications off", false, false, std::nullopt, false},
        {"demo mode", true, true, std::nullopt, false},
        {"snoozed a second more", true, false, 1, false},
        {"snooze ends now", true, false, 0, true},
        {"snooze ended", true, false, -60, true},
    };
    for (const auto& c : cases) {
        Harness h;
        AppSettings settings = alertsOn();
        settings.notificationsEnabled = c.enabled;
        settings.demoMode = c.demo;
        if (c.snoozedFor)
            settings.notificationsSnoozedUntil = at(h.loop.now(), *c.snoozedFor);
        EXPECT_EQ(NotificationManager::alertsAllowed(settings, h.loop.now()), c.allowed) << c.name;

        h.manager.agentFinished(Provider::claude, settings);
        h.manager.evaluate({{fiveHour(Provider::codex, 80, h.loop.now()), "5h", std::nullopt}}, settings,
                           h.loop.now());
        h.manager.evaluateResets({fiveHour(Provider::codex, 80, h.loop.now())}, {}, settings);
        h.settle();
        std::vector<NotificationRequest> pending;
        h.center.pendingNotificationRequests([&](auto requests) { pending = std::move(requests); });
        // The test settles again before reading pending, so a reply that comes back through the
        // loop has arrived.
        h.settle();
        EXPECT_EQ(h.sink.shown.size(), c.allowed ? 2u : 0u) << c.name;
        EXPECT_EQ(pending.size(), c.allowed ? 1u : 0u) << c.name;
    }
}

// The second and third evaluations come 600 s and 1799.9 s after the first and stay quiet. The
// fourth, 0.1 s later at exactly 1800 s, alerts again, so the cooldown ends on its boundary.
TEST(NotificationManager, FiveHourUsageAlertCoolsDownForTheSetMinutes) {
    Harness h;
    const AppSettings settings = alertsOn(); // 70 %, 30 minutes
    auto apply = [&] {
        h.manager.evaluate({{fiveHour(Provider::codex, 70, h.loop.now()), "5h", std::nullopt}}, settings,
                           h.loop.now());
        h.settle();
    };
    apply();
    ASSERT_EQ(h.sink.shown.size(), 1u);
    EXPECT_EQ(h.sink.shown[0].title, "Codex 5h usage high");
    EXPECT_EQ(h.sink.shown[0].body, "5h usage is above 70% (now 70%).");

    h.settle(600);
    apply();
    h.settle(1199.9);
    apply();
    EXPECT_EQ(h.sink.shown.size(), 1u) << "still cooling down";
    h.settle(0.1); // exactly 30 minutes after the first
    apply();
    EXPECT_EQ(h.sink.shown.size(), 2u);

    // 69.99 is just under the 70 percent default and raises nothing, while 70 itself alerted
    // above, so the test is at-or-above.
    Harness below;
    below.manager.evaluate({{fiveHour(Provider::codex, 69.99, below.loop.now()), "5h", std::nullopt}},
                           settings, below.loop.now());
    EXPECT_TRUE(below.titles().empty());
}

TEST(NotificationManager, ThresholdsAndLimitedWindows) {
    AppSettings settings = alertsOn();
    // 70.9 is the bar, but the body shows it as 70; the whole-number display cuts the value rather
    // than rounding it.
    settings.notificationThresholds.fiveHourUsageAbove = 70.9; // shown cut to a whole number

    // A limited five-hour window still warns about its use, and about nothing else.
    {
        Harness h;
        auto f = fiveHour(Provider::claude, 100, h.loop.now());
        f.status = ForecastStatus::limited;
        f.projectedUsedAtReset = 140;
        f.runOutAt = at(h.loop.now(), 60);
        PaceResult pace;
        pace.paceDelta = 50;
        // Even though the projection is 140 percent, the run-out is a minute away and pace is 50
        // ahead, the limited five-hour window gives only the usage alert.
        h.manager.evaluate({{f, "5h", pace}}, settings, h.loop.now());
        h.settle();
        ASSERT_EQ(h.sink.titles(), std::vector<std::string>{"Claude Code 5h usage high"});
        EXPECT_EQ(h.sink.shown[0].body, "5h usage is above 70% (now 100%).");
    }
    // A limited weekly window raises nothing at all.
    {
        Harness h;
        auto f = longWindow(WindowKind::weekly, h.loop.now());
        f.status = ForecastStatus::limited;
        f.projectedUsedAtReset = 180;
        PaceResult pace;
        pace.paceDelta = 50;
        h.manager.evaluate({{f, "Weekly", pace}}, settings, h.loop.now());
        EXPECT_TRUE(h.titles().empty());
    }
    // Burn rate, projection and pace, each at its threshold exactly.
    {
        Harness h;
        auto five = fiveHour(Provider::codex, 10, h.loop.now());
        five.projectedUsedAtReset = 90;
        auto week = longWindow(WindowKind::sevenDay, h.loop.now());
        week.projectedUsedAtReset = 100;
        PaceResult pace;
        pace.paceDelta = 10;
        // Five-hour use of 10 stays below the 70.9 bar, so the only five-hour alert is the burn
        // rate at its 90 percent projection. The seven-day window gives its pace warning at a 100
        // percent projection and the above-pace alert at +10. The titles follow the order of the
        // input.
        h.manager.evaluate({{five, "5h", std::nullopt}, {week, "7d", pace}}, settings, h.loop.now());
        h.settle();
        ASSERT_EQ(h.sink.titles(), (std::vector<std::string>{"Codex burn rate high", "Codex 7d pace warning",
                                                             "Codex above 7d pace"}));
        EXPECT_EQ(h.sink.shown[0].body, "At your 1h pace, projected 90% at reset.");
        EXPECT_EQ(h.sink.shown[1].body, "Projected finish 100%.");
        EXPECT_EQ(h.sink.shown[2].body, "You are +10pp above ideal pace.");
    }
    // Without a reset ahead, or with no data, a warning is skipped whole.
    {
        Harness h;
        auto past = fiveHour(Provider::codex, 99, h.loop.now());
        // A reset at exactly now counts as no reset ahead, the same as a missing reset.
        past.resetAt = h.loop.now();
        auto noReset = fiveHour(Provider::codex, 99, h.loop.now());
        noReset.resetAt.reset();
        auto noData = fiveHour(Provider::codex, 99, h.loop.now());
        noData.status = ForecastStatus::noData;
        h.manager.evaluate({{past, "5h", {}}, {noReset, "5h", {}}, {noData, "5h", {}}}, settings,
                           h.loop.now());
        EXPECT_TRUE(h.titles().empty());
    }
}

TEST(NotificationManager, RunOutWarningLeads) {
    const Date now = kMonday;
    const Seconds lead(3600);
    struct Case {
        const char* name;
        WindowKind window;
        ForecastStatus status;
        double runOutIn; // seconds after now
        double resetIn;  // seconds after now
        bool warns;
    };
    // Five-hour run-outs warn only strictly inside the one-hour lead, so 59 minutes warns and 60
    // does not. A weekly run-out warns only when it is more than 18 hours before the reset (64801
    // s passes, 64800 s fails), even with safe status. Monthly warns far ahead. Unknown windows,
    // limited and no-data forecasts, run-outs at now and run-outs at the reset never warn.
    const Case cases[] = {
        {"5h run-out inside the lead", WindowKind::fiveHour, ForecastStatus::risky, 59 * 60, 4 * 3600, true},
        {"5h run-out at the lead", WindowKind::fiveHour, ForecastStatus::risky, 60 * 60, 4 * 3600, false},
        {"weekly run-out 18h before reset", WindowKind::weekly, ForecastStatus::risky, 86400, 86400 + 64800,
         false},
        {"weekly run-out 18h 1s before reset", WindowKind::weekly, ForecastStatus::safe, 86400, 86400 + 64801,
         true},
        {"monthly far ahead", WindowKind::monthly, ForecastStatus::limitLikely, 86400, 10 * 86400, true},
        {"unknown window", WindowKind::unknown, ForecastStatus::risky, 60, 4 * 3600, false},
        {"limited", WindowKind::sevenDay, ForecastStatus::limited, 86400, 5 * 86400, false},
        {"no data", WindowKind::sevenDay, ForecastStatus::noData, 86400, 5 * 86400, false},
        {"run-out now", WindowKind::fiveHour, ForecastStatus::risky, 0, 4 * 3600, false},
        {"run-out at reset", WindowKind::sevenDay, ForecastStatus::risky, 5 * 86400, 5 * 86400, false},
    };
    for (const auto& c : cases) {
        ForecastResult f;
        f.windowKind = c.window;
        f.status = c.status;
        f.runOutAt = at(now, c.runOutIn);
        f.resetAt = at(now, c.resetIn);
        EXPECT_EQ(NotificationManager::runOutWarning(f, now, lead, kZone).has_value(), c.warns) << c.name;
    }

    ForecastResult f;
    f.windowKind = WindowKind::weekly;
    f.status = ForecastStatus::risky;
    f.runOutAt = fromUnixSeconds(1'760'015'100); // Thursday 13:05 UTC, 14:05 in London
    // The run-out is 2 days and 3 hours before the reset, and the time in the message is local,
    // one hour ahead of UTC here.
    f.resetAt = at(*f.runOutAt, 2 * 86400 + 3 * 3600);
    EXPECT_EQ(NotificationManager::runOutWarning(f, now, lead, kZone),
              "Estimated run-out: Thu 14:05, 2d 3h before reset.");
    f.runOutAt.reset();
    EXPECT_EQ(NotificationManager::runOutWarning(f, now, lead, kZone), std::nullopt);
}

TEST(NotificationManager, TimeToLimitAndLongRunOutAlerts) {
    Harness h;
    const AppSettings settings = alertsOn();
    auto five = fiveHour(Provider::codex, 10, h.loop.now());
    // 59 minutes after 12:00 UTC shows as 13:59 local, inside the five-hour lead. Only the start
    // of the body is checked, because the text after the time gives the gap to the reset three
    // hours out.
    five.runOutAt = at(h.loop.now(), 59 * 60);
    h.manager.evaluate({{five, "5h", std::nullopt}}, settings, h.loop.now());
    h.settle();
    ASSERT_EQ(h.sink.titles(), std::vector<std::string>{"Codex 5h limit forecast"});
    EXPECT_EQ(h.sink.shown[0].body.rfind("Estimated run-out: 13:59, ", 0), 0u) << h.sink.shown[0].body;
}

TEST(NotificationManager, LongRunOutAlertsOncePerUtcDay) {
    // 23:00 UTC: the next UTC day begins an hour later, well inside the 18-hour cooldown.
    Harness h(fromUnixSeconds(1'759'791'600));
    const AppSettings settings = alertsOn();
    auto apply = [&] {
        auto week = longWindow(WindowKind::weekly, h.loop.now());
        week.runOutAt = at(h.loop.now(), 86400);
        h.manager.evaluate({{week, "Weekly", std::nullopt}}, settings, h.loop.now());
        h.settle();
    };
    apply();
    ASSERT_EQ(h.sink.titles(), std::vector<std::string>{"Codex Weekly limit forecast"});
    // Apply at 23:59:59 stays quiet, midnight alerts, and 12:00 the same day stays quiet. So a new
    // UTC day lifts the block even one hour after the last alert, while within a day the alert
    // fires only once.
    h.settle(59 * 60 + 59); // 23:59:59, same UTC day
    apply();
    EXPECT_EQ(h.sink.shown.size(), 1u);
    h.settle(1); // midnight UTC: a new key
    apply();
    EXPECT_EQ(h.sink.shown.size(), 2u);
    h.settle(12 * 3600); // later that day
    apply();
    EXPECT_EQ(h.sink.shown.size(), 2u);
}

TEST(NotificationManager, OverageBudgetInPoundsOnly) {
    auto usage = [](double used, const char* currency = "GBP", bool enabled = true) {
        ClaudeExtraUsage u;
        u.enabled = enabled;
        u.usedAmount = used;
        u.currency = currency;
        return std::optional<ClaudeExtraUsage>(u);
    };
    AppSettings settings = alertsOn();
    settings.extraUsageBudgetGBP = 50.75;

    Harness h;
    // 80 percent of 50.75 is 40.6, so 40.6 reaches the first level, and 50.75 reaches the budget
    // itself. 60 is past a level already reported and stays quiet. The body shows spend to the
    // penny and the budget as a whole number.
    h.manager.evaluateBudget(usage(40.6), settings, h.loop.now());
    h.settle(3600);
    h.manager.evaluateBudget(usage(45), settings, h.loop.now()); // the 80 % level spoke today already
    h.settle(3600);
    h.manager.evaluateBudget(usage(50.75), settings, h.loop.now());
    h.settle(3600);
    h.manager.evaluateBudget(usage(60), settings, h.loop.now());
    h.settle();
    ASSERT_EQ(h.sink.titles(), (std::vector<std::string>{"Overage budget at 80%", "Overage budget reached"}));
    EXPECT_EQ(h.sink.shown[0].body, "Claude overage spend is £40.60 of your £50 budget.");
    EXPECT_EQ(h.sink.shown[1].body, "Claude overage spend is £50.75 — at/over your £50 budget.");

    struct Quiet {
        const char* name;
        std::optional<ClaudeExtraUsage> usage;
        double budget;
    };
    // Zero, negative and infinite budgets, spend in another currency, extra usage switched off or
    // missing, and 39.99 (under 40, which is 80 percent of 50) must all stay silent.
    const Quiet quiet[] = {
        {"no budget", usage(500), 0},
        {"negative budget", usage(500), -1},
        {"unbounded budget", usage(500), std::numeric_limits<double>::infinity()},
        {"dollars", usage(500, "USD"), 50},
        {"extra usage off", usage(500, "GBP", false), 50},
        {"no extra usage", std::nullopt, 50},
        {"under 80 %", usage(39.99), 50},
    };
    for (const auto& q : quiet) {
        Harness quietHarness;
        // settings is shared across the rows and mutated, so every row sets its own budget before
        // evaluating.
        settings.extraUsageBudgetGBP = q.budget;
        quietHarness.manager.evaluateBudget(q.usage, settings, quietHarness.loop.now());
        EXPECT_TRUE(quietHarness.titles().empty()) << q.name;
    }
}

TEST(NotificationManager, WeeklyRecapOnSundayEvening) {
    const AppSettings settings = alertsOn();
    const std::string text = "Codex: 20% of weekly used";
    struct Case {
        const char* name;
        Date now;
        bool sent;
    };
    // The recap window runs from Sunday 18:00 local up to, but not including, 22:00; the minute
    // before 18:00 and the Saturday evening are both outside it.
    const Case cases[] = {
        {"Sunday 18:00", kSundayEvening, true},
        {"Sunday 21:59", at(kSundayEvening, 4 * 3600 - 1), true},
        {"Sunday 22:00", at(kSundayEvening, 4 * 3600), false},
        {"Sunday 17:59", at(kSundayEvening, -60), false},
        {"Saturday 18:00", at(kSundayEvening, -86400), false},
    };
    for (const auto& c : cases) {
        Harness h(c.now);
        h.manager.weeklyRecap(text, settings, h.loop.now());
        EXPECT_EQ(h.titles().size(), c.sent ? 1u : 0u) << c.name;
    }

    Harness h(kSundayEvening);
    // Empty recap text sends nothing. Four hourly calls inside the window then send the recap only
    // once.
    h.manager.weeklyRecap("", settings, h.loop.now());
    for (int hour = 0; hour < 4; ++hour) {
        h.manager.weeklyRecap(text, settings, h.loop.now());
        h.settle(3600);
    }
    ASSERT_EQ(h.sink.titles(), std::vector<std::string>{"Your week in AI usage"});
    EXPECT_EQ(h.sink.shown[0].body, text);
}

TEST(NotificationManager, WeeklyRecapText) {
    auto week = [](Provider provider, double used) {
        ForecastResult f;
        f.provider = provider;
        f.windowKind = WindowKind::sevenDay;
        f.currentUsedPercent = used;
        return f;
    };
    // Codex's 20.4 shows as 20 percent and Claude's 63.5 as 64, so the value is rounded. Codex
    // gets no heaviest day because its only day has a value of 0. Of Claude's two equal days of
    // 500, the earlier is named, as month and day. Grok has no forecast, so it is left out, and
    // the parts are joined with ". ".
    const std::vector<NotificationManager::RecapInput> inputs = {
        {Provider::codex, week(Provider::codex, 20.4), {{"2026-03-10", 0}}},
        {Provider::claude,
         week(Provider::claude, 63.5),
         {{"2026-03-09", 10}, {"2026-03-11", 500}, {"2026-03-12", 500}, {"2026-03-13", 20}}},
        {Provider::grok, std::nullopt, {{"2026-03-11", 900}}},
    };
    EXPECT_EQ(NotificationManager::weeklyRecapText(inputs),
              "Codex: 20% of weekly used. Claude Code: 64% of weekly used, heaviest 03-11");
    // When every provider is skipped, the text is empty, and the recap test above shows that empty
    // text sends nothing.
    EXPECT_EQ(NotificationManager::weeklyRecapText({{Provider::grok, std::nullopt, {}}}), "");
}

TEST(NotificationManager, AgentFinishedCoolsDownForTwentySeconds) {
    Harness h;
    const AppSettings settings = alertsOn();
    h.manager.agentFinished(Provider::claude, settings);
    // The second Claude call at 19.9 s is suppressed, and the third at 20.0 s alerts again.
    // Copilot's alert in between goes through because each provider has its own cooldown.
    h.settle(19.9);
    h.manager.agentFinished(Provider::claude, settings);
    h.manager.agentFinished(Provider::copilot, settings); // its own key, and worded as Codex
    h.settle(0.1);
    h.manager.agentFinished(Provider::claude, settings);
    h.settle();
    ASSERT_EQ(h.sink.titles(),
              (std::vector<std::string>{"Claude finished", "Codex finished", "Claude finished"}));
    EXPECT_EQ(h.sink.shown[0].body, "Your task is done, jump back in.");
}

TEST(NotificationManager, EligibleReadings) {
    const Date now = kMonday;
    ProviderHealth connected{ProviderHealth::State::connected, "", now, std::nullopt};
    struct Case {
        const char* name;
        double age;
        SourceConfidence confidence;
        std::optional<ProviderHealth> health;
        bool eligible;
    };
    ProviderHealth noUpdate = connected;
    noUpdate.lastUpdate.reset();
    ProviderHealth failing = connected;
    failing.state = ProviderHealth::State::error;
    // A reading is eligible only when it is between 0 and 3600 s old inclusive, its confidence is
    // not low, and its provider has health data with a last update and no error state.
    const Case cases[] = {
        {"fresh", 0, SourceConfidence::high, connected, true},
        {"an hour old", 3600, SourceConfidence::medium, connected, true},
        {"an hour and a second old", 3601, SourceConfidence::high, connected, false},
        {"from the future", -1, SourceConfidence::high, connected, false},
        {"low confidence", 10, SourceConfidence::low, connected, false},
        {"no health", 10, SourceConfidence::high, std::nullopt, false},
        {"never updated", 10, SourceConfidence::high, noUpdate, false},
        {"failing provider", 10, SourceConfidence::high, failing, false},
    };
    for (const auto& c : cases) {
        UsageSnapshot s;
        s.timestamp = at(now, -c.age);
        s.sourceConfidence = c.confidence;
        EXPECT_EQ(NotificationManager::eligibleForWarnings(s, c.health, now), c.eligible) << c.name;
    }
}

TEST(NotificationManager, ResetRemindersForLiveAndRememberedWindows) {
    Harness h;
    AppSettings settings = alertsOn();
    settings.enabledProviders = {Provider::codex, Provider::claude};
    const Date now = h.loop.now();

    auto codexFive = fiveHour(Provider::codex, 10, now);
    auto grokMonth = longWindow(WindowKind::monthly, now);
    grokMonth.provider = Provider::grok; // not enabled
    auto noReset = longWindow(WindowKind::weekly, now);
    noReset.resetAt.reset();
    RememberedAccount other;
    other.provider = Provider::claude;
    other.accountKey = "work@example.com";
    // The remembered windows hold a kind, a used percent and an optional reset. Only the five-hour
    // window has a reset still ahead; the seven-day reset is a minute in the past and the weekly
    // one is unset.
    other.windows = {{WindowKind::fiveHour, 100, at(now, 600)},
                     {WindowKind::sevenDay, 40, at(now, -60)},
                     {WindowKind::weekly, 40, std::nullopt}};

    // Only two reminders are expected: live Codex five-hour at its own reset, then the remembered
    // Claude five-hour window. Grok is skipped because it is not enabled, live windows without a
    // reset are skipped, and so are remembered windows whose reset is past or unknown. Live
    // reminders come before remembered ones.
    const auto wanted =
        NotificationManager::wantedReminders({codexFive, grokMonth, noReset}, {other}, settings, now);
    ASSERT_EQ(wanted.size(), 2u);
    EXPECT_EQ(wanted[0], (ResetReminderScheduler::Reminder{"scheduled-codex-fiveHour-reset",
                                                           *codexFive.resetAt, "Codex expected reset is due",
                                                           "Open Lumetra to refresh your 5-hour usage."}));
    EXPECT_EQ(wanted[1], (ResetReminderScheduler::Reminder{
                             "scheduled-inactive-claude-work@example.com-fiveHour-reset", at(now, 600),
                             "Claude Code expected reset is due",
                             "Sign in to refresh usage. This reset time is based on the last reading."}));
    EXPECT_EQ(NotificationManager::inactiveResetIdentifier(Provider::claude, "work@example.com",
                                                           WindowKind::fiveHour),
              wanted[1].id);

    // Scheduled through the timed centre, shown at the deadline and not before.
    h.manager.evaluateResets({codexFive, grokMonth, noReset}, {other}, settings);
    // The Claude reminder is due 600 s out and the Codex one three hours out, so nothing shows at
    // 599 s and only Claude shows at 600 s.
    h.settle(599);
    EXPECT_TRUE(h.sink.shown.empty());
    h.settle(1);
    ASSERT_EQ(h.sink.titles(), std::vector<std::string>{"Claude Code expected reset is due"});
    EXPECT_EQ(h.sink.shown[0].at, at(now, 600));

    // Turning reset reminders off withdraws the rest.
    settings.notifyOnReset = false;
    // After the reset, with reminders off, the pending Codex reminder is withdrawn, so moving four
    // hours past its reset time still leaves one shown notification.
    h.manager.evaluateResets({codexFive}, {other}, settings);
    h.settle(4 * 3600);
    EXPECT_EQ(h.sink.shown.size(), 1u);
}

TEST(NotificationManager, WarningLabels) {
    PaceResult pace;
    pace.paceDelta = 12;
    struct Case {
        Provider provider;
        WindowKind window;
        bool claudeHasSevenDay;
        std::optional<std::string> limitName;
        std::string label;
        bool keepsPace;
    };
    // For Claude weekly windows alongside a seven-day window, the label is the limit name, or
    // "Model weekly" without one, and the pace is dropped. Without a seven-day window, the label
    // is plain "Weekly" and the pace is kept. Five-hour windows also drop the pace. In every case
    // the forecast is passed through unchanged.
    const Case cases[] = {
        {Provider::codex, WindowKind::fiveHour, false, std::nullopt, "5h", false},
        {Provider::claude, WindowKind::sevenDay, true, std::nullopt, "7d", true},
        {Provider::codex, WindowKind::weekly, false, std::nullopt, "Weekly", true},
        {Provider::claude, WindowKind::weekly, false, "Opus weekly", "Weekly", true},
        {Provider::claude, WindowKind::weekly, true, "Opus weekly", "Opus weekly", false},
        {Provider::claude, WindowKind::weekly, true, std::nullopt, "Model weekly", false},
        {Provider::grok, WindowKind::monthly, false, std::nullopt, "Monthly", true},
        {Provider::copilot, WindowKind::unknown, false, std::nullopt, "Window", true},
    };
    for (const auto& c : cases) {
        ForecastResult f;
        f.provider = c.provider;
        f.windowKind = c.window;
        const auto w = NotificationManager::warning(f, pace, c.claudeHasSevenDay, c.limitName);
        EXPECT_EQ(w.label, c.label) << rawString(c.window);
        EXPECT_EQ(w.pace.has_value(), c.keepsPace) << c.label;
        EXPECT_EQ(w.forecast, f);
    }
}
