/*
 * Self-test checks for alerting: run-out warnings, when cached quota may warn, reset reminder
 * delays, remembered reset states, inactive-reset identifiers, and an account registry that
 * survives a reload. Each function builds inputs from the shared fixtures, calls the
 * NotificationManager, ResetReminderScheduler, RememberedWindow or AccountRegistry code, and
 * records each named outcome through the runner.
 */
#include "core/SelfTest/AlertChecks.h"

#include "core/Accounts/AccountRegistry.h"
#include "core/Accounts/RememberedWindow.h"
#include "core/App/NotificationManager.h"
#include "core/App/ResetReminderScheduler.h"
#include "core/Platform/Crypto.h"
#include "core/Providers/ProviderHealth.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace lumetra::SelfTest::AlertChecks {

namespace {

// A 30-minute lead, passed to runOutWarning for the five-hour window.
constexpr Seconds kFiveHourLead{1800};

// Only the state matters to these checks: the detail is empty, the update is stamped now, and
// there is no error.
ProviderHealth health(ProviderHealth::State state, Date now) {
    return ProviderHealth{state, "", now, std::nullopt};
}

// W1: a five-hour window at its limit that resets in 41 minutes.
RememberedWindow upcomingWindow(Date now) {
    return {WindowKind::fiveHour, 100, addSeconds(now, 2460)};
}

// W2: a seven-day window at its limit whose reset passed a second ago.
RememberedWindow elapsedWindow(Date now) {
    return {WindowKind::sevenDay, 100, addSeconds(now, -1)};
}

// The same windows as far as the accounts file can tell: it keeps dates as seconds in a double, which
// resolves a tenth of a microsecond where the clock gives nanoseconds.
bool sameWindows(const std::vector<RememberedWindow>& a, const std::vector<RememberedWindow>& b) {
    const auto same = [](const RememberedWindow& x, const RememberedWindow& y) {
        // A pair where only one side has a reset date fails here. When neither side has one, the
        // pair passes on kind and percent alone.
        if (x.windowKind != y.windowKind || x.usedPercent != y.usedPercent || !x.resetAt != !y.resetAt)
            return false;
        return !x.resetAt || std::abs(secondsBetween(*x.resetAt, *y.resetAt)) < 1e-6;
    };
    // The four-iterator std::equal also returns false when the two lists differ in length.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

} // namespace

void runOutAlerts(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    for (const ForecastResult& forecast : f.burnForecasts()) {
        // Runs out in two hours, two days before its reset, although the usual pattern alone stays at 85 %.
        ForecastResult copy = forecast;
        // Run-out falls 7200 s (two hours) ahead, and the reset falls 172800 s (two days) after
        // that. This is what makes the expected text end ", 2d before reset."
        copy.runOutAt = addSeconds(f.now, 7200);
        copy.resetAt = addSeconds(*copy.runOutAt, 172800);
        copy.usesRecentDailyPace = true;
        // An 85 % usual projection keeps the baseline under the limit. A warning can then come
        // only from the recent daily pace.
        copy.usualProjectedUsedAtReset = 85;
        const std::string provider = rawString(forecast.provider);

        const auto alert = NotificationManager::runOutWarning(copy, f.now, kFiveHourLead);
        const std::string expected =
            "Estimated run-out: " + TimeFormatting::clockWithDay(copy.runOutAt, f.now) + ", 2d before reset.";
        run.check(provider + " alert uses selected crossing despite safe baseline",
                  alert && *alert == expected);

        // With the same forecast marked limited, runOutWarning must return nothing.
        copy.status = ForecastStatus::limited;
        run.check(provider + " provider-confirmed limit is not a future alert",
                  !NotificationManager::runOutWarning(copy, f.now, kFiveHourLead));
    }
}

void warningEligibility(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    using State = ProviderHealth::State;
    // The reading is a Claude snapshot at 60 % used.
    const UsageSnapshot reading = f.claudeSnap(60, f.resetAt, f.now);

    bool anyWarns = false;
    // Unavailable, idle and error are tried in turn. The loop stops at the first state that is
    // eligible, and a single one fails the check.
    for (State state : {State::unavailable, State::idle, State::error}) {
        if (NotificationManager::eligibleForWarnings(reading, health(state, f.now), f.now)) {
            anyWarns = true;
            break;
        }
    }
    run.check("cached quota cannot warn while a provider is unavailable, waiting or failing", !anyWarns);

    UsageSnapshot estimated = reading;
    // The same reading with low source confidence must be blocked even while connected.
    estimated.sourceConfidence = SourceConfidence::low;
    const bool blocked =
        !NotificationManager::eligibleForWarnings(estimated, health(State::connected, f.now), f.now) &&
        !NotificationManager::eligibleForWarnings(reading, health(State::connected, f.now),
                                                  addSeconds(f.now, 3601));
    run.check("fresh estimated quota and stale provider quota cannot trigger alerts", blocked);

    run.check("fresh quota resumes alerts after the provider reconnects",
              NotificationManager::eligibleForWarnings(reading, health(State::connected, f.now), f.now));
}

void resetReminders(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // A reset 2460 s ahead must give a delay of exactly 2460 s.
    const auto future = ResetReminderScheduler::reminderDelay(addSeconds(f.now, 2460), f.now);
    run.check("future reset schedules at its deadline",
              future && future->count() > 0 && *future == Seconds(2460));
    const auto past = ResetReminderScheduler::reminderDelay(addSeconds(f.now, -1), f.now);
    // A reset one second in the past passes if no delay is returned or if the delay is not
    // positive.
    run.check("past reset is not scheduled", !past || !(past->count() > 0));
}

void rememberedResets(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // The 41-minute window from upcomingWindow must read as expected at its own reset date. The
    // one-second-elapsed window must read as elapsed at its own date.
    run.check("remembered future reset is explicitly expected",
              upcomingWindow(f.now).resetState(f.now) ==
                  RememberedResetState::expected(addSeconds(f.now, 2460)));
    run.check("remembered elapsed reset requires confirmation",
              elapsedWindow(f.now).resetState(f.now) == RememberedResetState::elapsed(addSeconds(f.now, -1)));
}

void inactiveIdentifiers(LogicCheckRunner& run) {
    // A pointer to the static identifier function. It is used to compare identifiers from repeated
    // calls and across windows.
    const auto id = &NotificationManager::inactiveResetIdentifier;
    run.check("inactive reset identifiers are stable per account and window",
              id(Provider::claude, "a", WindowKind::fiveHour) ==
                  id(Provider::claude, "a", WindowKind::fiveHour));
    run.check("inactive reset identifiers do not collide between windows",
              id(Provider::claude, "a", WindowKind::fiveHour) !=
                  id(Provider::claude, "a", WindowKind::sevenDay));
}

void registryReload(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // A random UUID in the folder name keeps separate runs from sharing an accounts file.
    const std::filesystem::path folder =
        f.temporaryFolder / ("lumetra-account-registry-selftest-" + Crypto::randomUUID());
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / "accounts.json";
    const RememberedWindow window = upcomingWindow(f.now);

    // One registry records the account, and a second registry on the same file reads it back. Both
    // are asked the same inactive query, so any difference comes from what the file held.
    AccountRegistry first(file);
    first.record(Provider::claude, "remembered", "Claude account", std::vector<RememberedWindow>{window},
                 f.now);
    const std::vector<RememberedAccount> recorded = first.inactive(Provider::claude, "active");
    const std::vector<RememberedAccount> reloaded =
        AccountRegistry(file).inactive(Provider::claude, "active");
    // The reloaded windows must equal what the first registry returned. Against the original
    // window, they only need to match within the file's date precision.
    run.check("remembered account persists across registry reload",
              !reloaded.empty() && !recorded.empty() &&
                  reloaded.front().windows == recorded.front().windows &&
                  sameWindows(reloaded.front().windows, {window}));
    // The folder was only for this check.
    std::filesystem::remove_all(folder, ignored);
}

} // namespace lumetra::SelfTest::AlertChecks
