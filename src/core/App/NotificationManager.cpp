/*
 * Decides which user notifications each applied refresh produces and sends them through the
 * notification center. evaluate, evaluateBudget, weeklyRecap and agentFinished each check
 * alertsAllowed and build a title, a body and a cooldown key, then call fire. fire keeps the last
 * send time per key in m_lastFired and drops a request while that key is still cooling down. Reset
 * reminders take a separate path: wantedReminders builds the full wanted list, and evaluateResets
 * hands it to the scheduler to replace what it had. Time comes from the run loop, or from the
 * caller's now where one is passed.
 */
#include "core/App/NotificationManager.h"

#include "core/Forecasting/ForecastEngine.h"
#include "core/Platform/Crypto.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace lumetra {

namespace {

// Long-window run-outs and budget levels speak at most once in this span (and once per UTC day).
constexpr Seconds kDailyCooldown{64800};
// Six hours between recaps under one week key.
constexpr Seconds kRecapCooldown{21600};
// Twenty seconds per provider, so a burst of finished tasks gives one alert.
constexpr Seconds kAgentCooldown{20};
// A long window warns of run-out only when it comes more than this many seconds (18 hours) before
// reset.
constexpr double kLongWindowRunOutMargin = 64800;
// A reading older than this many seconds (one hour) gets no warnings.
constexpr double kMaxAge = 3600;

std::string displayName(Provider provider) {
    return name(displayProvider(provider));
}

// Whole days since the Unix epoch, used as a key suffix so that each UTC day starts a new cooldown
// entry. For example, 172800 s gives day 2.
std::int64_t utcDayNumber(Date now) {
    return static_cast<std::int64_t>(toUnixSeconds(now) / 86400.0);
}

// The threshold as a whole number, cut towards zero.
std::string wholeNumber(double value) {
    // For example, 79.9 gives "79", so the text never rounds past the threshold that was set.
    return NumberFormatting::fixed(std::trunc(value), 0);
}

bool passes(const std::optional<double>& value, double threshold) {
    // A projection that is absent never passes.
    return value && *value >= threshold;
}

// The reminders say "5-hour" where titles say "5h".
std::string resetWindowLabel(WindowKind window) {
    return window == WindowKind::fiveHour ? "5-hour" : windowKindLabel(window);
}

struct CalendarFields {
    int weekday = 0; // 1 is Sunday
    int hour = 0;
    int weekOfYear = 0;
};

// The fields of `date` in `timeZone`, weeks counted as in British usage.
std::optional<CalendarFields> calendarFields(Date date, const std::string& timeZone) {
    // Each ICU call leaves status alone once it holds a failure, so one check after the three
    // reads covers the whole chain.
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    UErrorCode status = U_ZERO_ERROR;
    // This GregorianCalendar constructor adopts the zone, which is why ownership is released to it
    // rather than kept in the unique_ptr.
    icu::GregorianCalendar calendar(zone.release(), icu::Locale("en", "GB"), status);
    // ICU takes milliseconds; flooring drops the fraction below a millisecond.
    calendar.setTime(std::floor(toUnixSeconds(date) * 1000.0), status);
    CalendarFields fields;
    fields.weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    fields.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    fields.weekOfYear = calendar.get(UCAL_WEEK_OF_YEAR, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fields;
}

} // namespace

NotificationManager::NotificationManager(NotificationCenter& center, RunLoop& loop, std::string timeZone)
    : m_center(center), m_loop(loop), m_timeZone(std::move(timeZone)), m_resetScheduler(center, loop) {}

NotificationManager::NotificationManager(NotificationCenter& center, RunLoop& loop)
    : NotificationManager(center, loop, TimeFormatting::hostTimeZone()) {}

NotificationManager::WindowWarning NotificationManager::warning(const ForecastResult& forecast,
                                                                std::optional<PaceResult> pace,
                                                                bool claudeHasSevenDay,
                                                                const std::optional<std::string>& limitName) {
    // The label starts as the window's short name, and the pace passes through unless one of the
    // cases below drops it.
    WindowWarning warning{forecast, windowKindLabel(forecast.windowKind), std::move(pace)};
    if (forecast.windowKind == WindowKind::fiveHour) {
        warning.pace.reset();
    } else if (forecast.windowKind == WindowKind::weekly && forecast.provider == Provider::claude &&
               claudeHasSevenDay) {
        // For example, a Claude weekly forecast with claudeHasSevenDay true and no limit name is
        // labelled "Model weekly" and loses its pace. Without a seven-day window it keeps the
        // short name and its pace.
        warning.label = limitName.value_or("Model weekly");
        warning.pace.reset();
    }
    return warning;
}

bool NotificationManager::alertsAllowed(const AppSettings& settings, Date now) {
    if (!settings.notificationsEnabled || settings.demoMode)
        return false;
    return !(settings.notificationsSnoozedUntil && now < *settings.notificationsSnoozedUntil);
}

void NotificationManager::fire(const std::string& key, Seconds cooldown, const std::string& title,
                               const std::string& body) {
    const Date now = m_loop.now();
    // The send is dropped while the seconds since the last send are below the cooldown. For
    // example, with a cooldown of 1800 s after a send at 10:00:00, a call at 10:29:59 is dropped
    // and one at 10:30:00 goes out. A zero cooldown never drops anything, and a clock that moved
    // backwards (negative elapsed time) always does.
    if (const auto last = m_lastFired.find(key);
        last != m_lastFired.end() && cooldown.count() > secondsBetween(last->second, now))
        return;
    // Recorded before handing over, so a failed delivery still cools down.
    m_lastFired[key] = now;
    NotificationRequest request;
    // A random suffix makes every request distinct for the center, while the bare key still groups
    // the cooldowns.
    request.identifier = key + "-" + Crypto::randomUUID();
    request.title = title;
    request.body = body;
    m_center.add(std::move(request));
}

void NotificationManager::evaluate(const std::vector<WindowWarning>& warnings, const AppSettings& settings,
                                   Date now) {
    if (!alertsAllowed(settings, now) || warnings.empty())
        return;
    const auto& thresholds = settings.notificationThresholds;
    // Both settings are minutes, turned into seconds here.
    const Seconds cooldown(settings.notificationCooldownMinutes * 60);
    const Seconds fiveHourLead(thresholds.timeToLimitUnderMinutes * 60);

    for (const auto& warning : warnings) {
        const ForecastResult& f = warning.forecast;
        // Without a usable status or a reset still ahead, the forecast says nothing at all,
        // including its usage alert.
        if (f.status == ForecastStatus::noData || f.status == ForecastStatus::unknown || !f.resetAt ||
            *f.resetAt <= now)
            continue;
        const std::string provider = rawString(f.provider);
        const std::string name = displayName(f.provider);

        if (f.windowKind == WindowKind::fiveHour) {
            // The usage check comes before the limited skip, so a five-hour window already at its
            // limit still reports high usage. It then skips the burn rate, run-out and pace
            // alerts.
            if (f.currentUsedPercent >= thresholds.fiveHourUsageAbove)
                fire(provider + "-5h-usage", cooldown, name + " 5h usage high",
                     "5h usage is above " + wholeNumber(thresholds.fiveHourUsageAbove) + "% (now " +
                         NumberFormatting::percent(f.currentUsedPercent) + ").");
            if (f.status == ForecastStatus::limited)
                continue;
            if (passes(f.projectedUsedAtReset, thresholds.fiveHourForecastAbove))
                fire(provider + "-5h-forecast", cooldown, name + " burn rate high",
                     "At your " + std::string(ForecastEngine::basisLabel(f.basis)) + " pace, projected " +
                         NumberFormatting::percent(f.projectedUsedAtReset) + " at reset.");
        } else if (f.status == ForecastStatus::limited) {
            // A limited long window sends nothing at all, not even its pace alert.
            continue;
        }

        const std::string title = name + " " + warning.label + " limit forecast";
        // Short windows key their run-out alert on the user's cooldown. Long windows key theirs by
        // UTC day with the fixed daily cooldown, so the key changes at each UTC midnight.
        if (!ForecastEngine::isLongWindow(f.windowKind)) {
            if (auto text = runOutWarning(f, now, fiveHourLead, m_timeZone))
                fire(f.id() + "-ttl", cooldown, title, *text);
        } else {
            if (passes(f.projectedUsedAtReset, thresholds.weeklyProjectedAbove))
                fire(f.id() + "-proj", cooldown, name + " " + warning.label + " pace warning",
                     "Projected finish " + NumberFormatting::percent(f.projectedUsedAtReset) + ".");
            if (auto text = runOutWarning(f, now, fiveHourLead, m_timeZone))
                fire(f.id() + "-runout-" + std::to_string(utcDayNumber(now)), kDailyCooldown, title, *text);
        }

        // Only warnings that kept a pace reach here; warning() has already removed it for
        // five-hour windows and Claude's model weekly limit.
        if (warning.pace && warning.pace->paceDelta >= thresholds.weeklyPaceAbovePoints)
            fire(f.id() + "-pace", cooldown, name + " above " + warning.label + " pace",
                 "You are " + NumberFormatting::signedPoints(warning.pace->paceDelta) + " above ideal pace.");
    }
}

std::optional<std::string> NotificationManager::runOutWarning(const ForecastResult& forecast, Date now,
                                                              Seconds fiveHourLead,
                                                              const std::string& timeZone) {
    // Statuses other than the four listed, such as limited, noData and unknown, never warn.
    switch (forecast.status) {
    case ForecastStatus::safe:
    case ForecastStatus::watch:
    case ForecastStatus::risky:
    case ForecastStatus::limitLikely:
        break;
    default:
        return std::nullopt;
    }
    if (!forecast.runOutAt || !forecast.resetAt)
        return std::nullopt;
    const Date runOut = *forecast.runOutAt, reset = *forecast.resetAt;
    // The run-out must lie strictly between now and the reset; a run-out at or after the reset
    // means the window resets in time.
    if (!(now < runOut && runOut < reset))
        return std::nullopt;
    const double margin = secondsBetween(runOut, reset);
    switch (forecast.windowKind) {
    case WindowKind::fiveHour:
        // For example, with a 30-minute lead, a run-out 20 minutes away warns and one 40 minutes
        // away does not.
        if (!(secondsBetween(now, runOut) < fiveHourLead.count()))
            return std::nullopt;
        break;
    case WindowKind::sevenDay:
    case WindowKind::weekly:
    case WindowKind::monthly:
        // For example, a run-out 51 hours before reset warns; one 10 hours before reset stays
        // silent.
        if (!(margin > kLongWindowRunOutMargin))
            return std::nullopt;
        break;
    case WindowKind::unknown:
        return std::nullopt;
    }
    return "Estimated run-out: " + TimeFormatting::clockWithDay(runOut, now, timeZone) + ", " +
           TimeFormatting::countdown(Seconds(margin)) + " before reset.";
}

std::optional<std::string> NotificationManager::runOutWarning(const ForecastResult& forecast, Date now,
                                                              Seconds fiveHourLead) {
    // This overload uses the host's zone rather than any manager's m_timeZone.
    return runOutWarning(forecast, now, fiveHourLead, TimeFormatting::hostTimeZone());
}

bool NotificationManager::eligibleForWarnings(const UsageSnapshot& snapshot,
                                              const std::optional<ProviderHealth>& health, Date now) {
    if (!health || health->state != ProviderHealth::State::connected || !health->lastUpdate)
        return false;
    if (snapshot.sourceConfidence == SourceConfidence::low)
        return false;
    const double age = secondsBetween(snapshot.timestamp, now);
    // A negative age, from a reading stamped after now, is rejected along with stale readings.
    return age >= 0 && age <= kMaxAge;
}

void NotificationManager::evaluateBudget(const std::optional<ClaudeExtraUsage>& extraUsage,
                                         const AppSettings& settings, Date now) {
    if (!alertsAllowed(settings, now) || !extraUsage || !extraUsage->enabled)
        return;
    // The budget is in pounds and nothing is converted: other currencies never alert.
    if (extraUsage->currency != "GBP")
        return;
    const double budget = settings.extraUsageBudgetGBP;
    // Zero, negative, NaN (which fails budget > 0) and infinite budgets send nothing.
    if (!(budget > 0) || !std::isfinite(budget))
        return;
    // For example, 42 spent against a budget of 50 gives 0.84. That falls in the 80% band, so the
    // title carries 84. The 80 and 100 keys differ, so reaching 100 later the same day still
    // alerts.
    const double ratio = extraUsage->usedAmount / budget;
    const std::string spend = extraUsage->formatted(extraUsage->usedAmount);
    const std::string budgetText = wholeNumber(budget);
    const std::string day = std::to_string(utcDayNumber(now));
    if (ratio >= 1)
        fire("overage-100-" + day, kDailyCooldown, "Overage budget reached",
             "Claude overage spend is " + spend + " — at/over your £" + budgetText + " budget.");
    else if (ratio >= 0.8)
        fire("overage-80-" + day, kDailyCooldown,
             "Overage budget at " + NumberFormatting::percent(ratio * 100),
             "Claude overage spend is " + spend + " of your £" + budgetText + " budget.");
}

void NotificationManager::weeklyRecap(const std::string& text, const AppSettings& settings, Date now) {
    if (!alertsAllowed(settings, now) || text.empty())
        return;
    const auto fields = calendarFields(now, m_timeZone);
    // Weekday 1 is Sunday; hours 18 to 21 inclusive, in the manager's zone, allow a recap. A
    // failed calendar lookup sends nothing.
    if (!fields || fields->weekday != 1 || fields->hour < 18 || fields->hour > 21)
        return;
    // The four-hour window and the six-hour cooldown give one recap a week; the key holds no year.
    fire("weekly-recap-" + std::to_string(fields->weekOfYear), kRecapCooldown, "Your week in AI usage", text);
}

std::string NotificationManager::weeklyRecapText(const std::vector<RecapInput>& providers) {
    std::string text;
    for (const auto& input : providers) {
        // Providers without a week forecast add no line, so an input list with no forecasts gives
        // an empty text, which weeklyRecap ignores.
        if (!input.weekForecast)
            continue;
        std::string line = displayName(input.provider) + ": " +
                           NumberFormatting::percent(input.weekForecast->currentUsedPercent) +
                           " of weekly used";
        const UsageHistoryQueries::DayTokens* heaviest = nullptr;
        for (const auto& day : input.lastSevenDays)
            if (day.tokens > 0 && (!heaviest || day.tokens > heaviest->tokens))
                heaviest = &day; // the earliest of equal maxima stays
        if (heaviest)
            line += ", heaviest " +
                    heaviest->day.substr(heaviest->day.size() >= 5 ? heaviest->day.size() - 5 : 0);
        // Lines are joined by ". " with no full stop after the last one.
        if (!text.empty())
            text += ". ";
        text += line;
    }
    return text;
}

void NotificationManager::agentFinished(Provider provider, const AppSettings& settings) {
    // Time comes from the run loop, since callers pass no now.
    if (!alertsAllowed(settings, m_loop.now()))
        return;
    const std::string title = provider == Provider::claude ? "Claude" : "Codex";
    fire("agent-done-" + rawString(provider), kAgentCooldown, title + " finished",
         "Your task is done, jump back in.");
}

std::string NotificationManager::inactiveResetIdentifier(Provider provider, const std::string& accountKey,
                                                         WindowKind window) {
    // The account key keeps remembered accounts from clashing with each other and with the live
    // "scheduled-<provider>-<window>-reset" identifiers.
    return "scheduled-inactive-" + rawString(provider) + "-" + accountKey + "-" + rawString(window) +
           "-reset";
}

std::vector<ResetReminderScheduler::Reminder>
NotificationManager::wantedReminders(const std::vector<ForecastResult>& forecasts,
                                     const std::vector<RememberedAccount>& accounts,
                                     const AppSettings& settings, Date now) {
    std::vector<ResetReminderScheduler::Reminder> wanted;
    // An empty list still reaches the scheduler through evaluateResets.
    if (!alertsAllowed(settings, now) || !settings.notifyOnReset)
        return wanted;
    const auto enabled = [&](Provider provider) { return settings.enabledProviders.contains(provider); };
    // Past deadlines are left in: the scheduler drops them and withdraws their pending requests.
    for (const auto& forecast : forecasts) {
        if (!enabled(forecast.provider) || !forecast.resetAt)
            continue;
        wanted.push_back(
            {"scheduled-" + rawString(forecast.provider) + "-" + rawString(forecast.windowKind) + "-reset",
             *forecast.resetAt, displayName(forecast.provider) + " expected reset is due",
             "Open Lumetra to refresh your " + resetWindowLabel(forecast.windowKind) + " usage."});
    }
    for (const auto& account : accounts) {
        if (!enabled(account.provider))
            continue;
        for (const auto& window : account.windows) {
            const auto state = window.resetState(now);
            // Only windows in the expected state with a known date get a reminder.
            if (state.kind != RememberedResetState::Kind::expected || !state.date)
                continue;
            wanted.push_back(
                {inactiveResetIdentifier(account.provider, account.accountKey, window.windowKind),
                 *state.date, displayName(account.provider) + " expected reset is due",
                 "Sign in to refresh usage. This reset time is based on the last reading."});
        }
    }
    return wanted;
}

void NotificationManager::evaluateResets(const std::vector<ForecastResult>& forecasts,
                                         const std::vector<RememberedAccount>& accounts,
                                         const AppSettings& settings) {
    // The scheduler's whole wanted set is replaced each time, so reminders no longer produced here
    // are not kept.
    m_resetScheduler.replace(wantedReminders(forecasts, accounts, settings, m_loop.now()));
}

void NotificationManager::requestAuthorizationIfNeeded() {
    // The answer is not kept: alerts are handed over whatever it says.
    m_center.requestAuthorization([](bool) {});
}

void NotificationManager::readAuthorization(std::function<void(bool)> answer) {
    // The answer is handed on unchanged; when it runs depends on the center.
    m_center.requestAuthorization(std::move(answer));
}

} // namespace lumetra
