#pragma once

#include "core/Accounts/RememberedAccount.h"
#include "core/App/ResetReminderScheduler.h"
#include "core/Forecasting/UsageHistoryQueries.h"
#include "core/Models/ClaudeExtraUsage.h"
#include "core/Models/ForecastModels.h"
#include "core/Models/SettingsModels.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/NotificationCenter.h"
#include "core/Platform/RunLoop.h"
#include "core/Providers/ProviderHealth.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Turns each applied refresh into user notifications: five-hour usage and burn rate, time to limit and
// run-out, long-window projection and pace, the overage budget, the Sunday recap and the agent-finished
// alert. Each immediate alert has a cooldown key and stays quiet while that key cools down; cooldowns
// live in memory only. It also works out the wanted reset reminders and hands them to its scheduler.
// Nothing is sent in demo mode, while notifications are off or while they are snoozed. Main loop only.
class NotificationManager final {
public:
    struct WindowWarning {
        ForecastResult forecast;
        std::string label; // the window's short name in titles: "5h", "7d", "Weekly", …
        std::optional<PaceResult> pace;
    };

    // One provider's line of the weekly recap.
    struct RecapInput {
        Provider provider = Provider::codex;
        std::optional<ForecastResult> weekForecast; // its sevenDay forecast, else its weekly one
        std::vector<UsageHistoryQueries::DayTokens> lastSevenDays;
    };

    // `timeZone` is the zone of the run-out clock texts and of the recap's Sunday evening.
    NotificationManager(NotificationCenter& center, RunLoop& loop, std::string timeZone);
    NotificationManager(NotificationCenter& center, RunLoop& loop);

    void evaluate(const std::vector<WindowWarning>& warnings, const AppSettings& settings, Date now);
    void evaluateBudget(const std::optional<ClaudeExtraUsage>& extraUsage, const AppSettings& settings,
                        Date now);
    void weeklyRecap(const std::string& text, const AppSettings& settings, Date now);
    void agentFinished(Provider provider, const AppSettings& settings);
    // Every forecast of the applied refresh and the other accounts; runs after every apply.
    void evaluateResets(const std::vector<ForecastResult>& forecasts,
                        const std::vector<RememberedAccount>& accounts, const AppSettings& settings);
    void requestAuthorizationIfNeeded();
    // Whether alerts can be shown, answered on the main loop.
    void readAuthorization(std::function<void(bool authorised)> answer);

    ResetReminderScheduler& resetScheduler() { return m_resetScheduler; }

    // The warning of a forecast whose reading is eligible, labelled for titles: "5h" (never with a pace
    // verdict), "7d", "Monthly", "Window", and "Weekly" unless it is Claude's model-specific weekly limit
    // beside its seven-day one, which takes the reading's limit name ("Model weekly" without one) and no
    // pace verdict.
    static WindowWarning warning(const ForecastResult& forecast, std::optional<PaceResult> pace,
                                 bool claudeHasSevenDay, const std::optional<std::string>& limitName);
    // Notifications on, demo mode off and no snooze running at `now` (it ends at its own instant).
    static bool alertsAllowed(const AppSettings& settings, Date now);
    // A connected provider's medium or high confidence reading, 0 to 3600 s old.
    static bool eligibleForWarnings(const UsageSnapshot& snapshot,
                                    const std::optional<ProviderHealth>& health, Date now);
    // "Estimated run-out: Thu 14:05, 2d 3h before reset." when the window is forecast to run out early
    // enough to warn about.
    static std::optional<std::string> runOutWarning(const ForecastResult& forecast, Date now,
                                                    Seconds fiveHourLead, const std::string& timeZone);
    static std::optional<std::string> runOutWarning(const ForecastResult& forecast, Date now,
                                                    Seconds fiveHourLead);
    static std::string inactiveResetIdentifier(Provider provider, const std::string& accountKey,
                                               WindowKind window);
    // The reminders wanted after an apply, in order: live windows, then remembered accounts' windows.
    static std::vector<ResetReminderScheduler::Reminder>
    wantedReminders(const std::vector<ForecastResult>& forecasts,
                    const std::vector<RememberedAccount>& accounts, const AppSettings& settings, Date now);
    // "Claude Code: 64% of weekly used, heaviest 03-11. Codex: 20% of weekly used"; empty without lines.
    static std::string weeklyRecapText(const std::vector<RecapInput>& providers);

private:
    void fire(const std::string& key, Seconds cooldown, const std::string& title, const std::string& body);

    NotificationCenter& m_center;
    RunLoop& m_loop;
    std::string m_timeZone;
    std::map<std::string, Date> m_lastFired;
    ResetReminderScheduler m_resetScheduler;
};

} // namespace lumetra
