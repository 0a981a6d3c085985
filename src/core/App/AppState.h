#pragma once

#include "core/Accounts/AccountRegistry.h"
#include "core/Accounts/RememberedAccount.h"
#include "core/App/AppStateSeams.h"
#include "core/App/ForecastBundle.h"
#include "core/App/ForecastQueries.h"
#include "core/App/GuideDownloadAttribution.h"
#include "core/App/UserDefaults.h"
#include "core/Forecasting/ForecastCalibration.h"
#include "core/Forecasting/ForecastLedger.h"
#include "core/Forecasting/ReadingSeries.h"
#include "core/Forecasting/UsageHistory.h"
#include "core/Models/ClaudeExtraUsage.h"
#include "core/Models/ForecastModels.h"
#include "core/Models/SettingsModels.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Lifeline.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/TaskQueue.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Providers/Antigravity/AntigravityUsage.h"
#include "core/Providers/Claude/ClaudeBridgeStatus.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Providers/Claude/ClaudeOAuthUsage.h"
#include "core/Providers/Codex/CodexResetCredits.h"
#include "core/Providers/ProviderConnection.h"
#include "core/Providers/ProviderHealth.h"
#include "core/Providers/UsageProvider.h"
#include "core/Storage/CopilotQuotaStateStore.h"
#include "core/Storage/SettingsStore.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/ObserverList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra {

class NotificationManager;

// The one application state: it owns the stores of the data folder, the usage history, the live
// providers and the timers, and publishes what the tray item, the popover and the notifications show.
// Main thread only. Every published change calls the change observers; the shell turns a burst of them
// into one repaint.
class AppState final {
public:
    struct AccountIdentity {
        std::string key;
        std::string label;
    };
    using ProviderFactory = std::function<std::shared_ptr<UsageProvider>(Provider, SnapshotStore&, RunLoop&)>;
    using AccountIdentityProvider = std::function<std::optional<AccountIdentity>(Provider)>;
    using MetricsReporter =
        std::function<void(const std::string& path, std::function<void(bool)> completion)>;
    using AntigravityReader = std::function<AntigravityUsage()>;

    using Series = ForecastQueries::Series;

    struct AntigravityReading {
        AntigravityUsage usage = AntigravityUsage::loading();
        std::optional<Date> fetchedAt;
        bool operator==(const AntigravityReading&) const = default;
    };

    struct Options {
        // Without services only the settings are loaded and the members built: no provider, timer,
        // scan, save or ping ever runs.
        bool startServices = false;
        // The process arguments; "--demo" and "--onboarding-preview" are read from them.
        std::vector<std::string> arguments;
        // Default: the data folder and the user's home folder of the current HOME.
        std::filesystem::path dataFolder;
        std::filesystem::path homeDirectory;
        // The journal's and the settings file's own queues, where their file and lock waits happen
        // instead of on the loop's thread. Default: none, so that both work on the caller's thread.
        std::shared_ptr<TaskQueue> journalQueue;
        std::shared_ptr<TaskQueue> settingsQueue;
        // Default: "user-defaults.json" in the data folder.
        std::shared_ptr<UserDefaults> metricsDefaults;
        // Default: over the data folder and the home folder, calling back on the state's loop.
        std::shared_ptr<UsageHistory> usageHistory;
        // Default: the real providers (defaultProvider).
        ProviderFactory providerFactory;
        MetricsReporter metricsReporter;
        std::optional<GuideDownloadAttribution> downloadAttribution;
        // Default: "copilot-quota-state.json" in the data folder.
        std::shared_ptr<CopilotQuotaStateStore> quotaStateStore;
        // Defaults, with services only: the live client and the live reader.
        std::optional<CodexResetCreditsClient> resetCreditsClient;
        AccountIdentityProvider accountIdentityProvider;
        AntigravityReader antigravityReader;
        // How the one Claude account reader reaches the credential and the network.
        ClaudeOAuthUsage::Dependencies claudeOAuth;
        // Where each applied refresh sends its usage warnings, overage budget, weekly recap and reset
        // reminders; it must outlive the state. Without it the refresh sends nothing.
        NotificationManager* notifications = nullptr;
        AppStateSeams seams;
    };

    static constexpr const char* kFirstLocalReadKey = "lumetra.metrics.first-local-read";
    static constexpr const char* kProviderFoundKey = "lumetra.metrics.provider-found";
    static constexpr const char* kGuideAttributionKey = "lumetra.metrics.guide-attribution";

    static constexpr Seconds kRefreshInterval{60};
    // A refresh that found the journal's lock held by another process shows nothing and runs again after
    // this, so that a busy journal never passes for an empty one.
    static constexpr Seconds kJournalBusyRetry{5};
    static constexpr Seconds kRefreshTolerance{10};
    static constexpr Seconds kHistoryInterval{300};
    static constexpr Seconds kHistoryTolerance{45};
    static constexpr Seconds kPruneInterval{43200};
    static constexpr Seconds kPruneTolerance{600};
    static constexpr Seconds kFirstMaintenanceDelay{8};
    static constexpr Seconds kResetCreditsMaxAge{21600};
    // Opening the popover, and a read made for an account that changed meanwhile.
    static constexpr Seconds kResetCreditsPopoverMaxAge{600};
    // After a failed reset-credit read, unforced reads wait this long.
    static constexpr Seconds kResetCreditsRetryDelay{300};
    // Unforced Antigravity reads start at most this often.
    static constexpr Seconds kAntigravityThrottle{300};

    // `computeQueue` is where forecasts are computed ("lumetra.forecast" at launch); `utilityQueue` runs
    // the journal maintenance, the connection probes and the Antigravity command. Both must outlive the
    // state, as must `loop`.
    AppState(RunLoop& loop, TaskQueue& computeQueue, TaskQueue& utilityQueue, Options options);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Change observers: called on the main thread after a published value changed, until their token
    // is gone.
    [[nodiscard]] ObserverToken addObserver(std::function<void()> observer);

    // Settings. Every write stores the value, then runs the settings observer (save and reactions).
    const AppSettings& settings() const { return m_settings; }
    void setSettings(AppSettings settings);
    void updateSettings(const std::function<void(AppSettings&)>& change);

    // Published values.
    const AntigravityReading& antigravityReading() const { return m_antigravityReading; }
    bool antigravityTabSelected() const { return m_antigravityTabSelected; }
    const std::optional<ClaudeEstimator::CurrentSettings>& claudeCurrent() const { return m_claudeCurrent; }
    const SnapshotList& workingSnapshots() const { return m_workingSnapshots; }
    const std::map<std::string, ForecastResult>& forecasts() const { return m_forecasts; }
    const std::map<Provider, PaceResult>& paces() const { return m_paces; }
    const std::vector<Recommendation>& recommendations() const { return m_recommendations; }
    // The history cards' figures of the enabled providers, as the last applied refresh read them.
    const HistoryLabels::HistoryFigures& historyFigures() const { return m_historyFigures; }
    const std::optional<Date>& lastRefresh() const { return m_lastRefresh; }
    const std::map<Provider, ProviderHealth>& providerHealth() const { return m_providerHealth; }
    const std::map<Provider, ProviderConnection>& providerConnections() const {
        return m_providerConnections;
    }
    const std::map<Provider, CalibratedProjection>& calibrated() const { return m_calibrated; }
    const std::optional<CodexResetCredits>& liveResetCredits() const { return m_liveResetCredits; }
    const std::vector<RememberedAccount>& otherAccounts() const { return m_otherAccounts; }
    const std::optional<std::string>& activityHookError() const { return m_activityHookError; }
    const std::map<Provider, std::string>& quotaUnavailableReasons() const {
        return m_quotaUnavailableReasons;
    }
    const std::optional<ClaudeExtraUsage>& liveClaudeExtraUsage() const { return m_liveClaudeExtraUsage; }
    // Why the data folder cannot hold what the state writes, as last looked at; none while it can.
    const std::optional<LocalFileStore::FolderProblem>& dataFolderProblem() const {
        return m_dataFolderProblem;
    }
    // The writes of files in the data folder that failed and have not worked since, oldest first.
    const std::vector<WriteOutcomes::Failure>& writeFailures() const { return m_writeFailures; }

    // Owned services.
    const std::shared_ptr<UsageHistory>& usageHistory() const { return m_usageHistory; }
    const std::shared_ptr<SnapshotStore>& snapshotStore() const { return m_snapshotStore; }
    SettingsStore& settingsStore() { return *m_settingsStore; }
    AccountRegistry& accountRegistry() { return m_accountRegistry; }
    const std::shared_ptr<CopilotQuotaStateStore>& quotaStateStore() const { return m_quotaStateStore; }
    const std::shared_ptr<ClaudeOAuthUsage>& claudeOAuth() const { return m_claudeOAuth; }
    const std::shared_ptr<ForecastCalibration>& forecastCalibration() const { return m_forecastCalibration; }
    const std::shared_ptr<ForecastLedger>& forecastLedger() const { return m_forecastLedger; }
    UserDefaults& metricsDefaults() { return *m_metricsDefaults; }
    const std::optional<GuideDownloadAttribution>& downloadAttribution() const {
        return m_downloadAttribution;
    }
    const std::filesystem::path& dataFolder() const { return m_dataFolder; }
    // Where the activity hooks write their state files.
    std::filesystem::path activityFolder() const { return m_dataFolder / "activity"; }
    bool servicesEnabled() const { return m_servicesEnabled; }
    bool isOnboardingPreview() const { return m_onboardingPreview; }
    bool isDemoLaunch() const { return m_demoLaunch; }
    RunLoop& loop() { return m_loop; }
    const RunLoop& loop() const { return m_loop; }
    TaskQueue& computeQueue() { return m_computeQueue; }

    // Stops every live provider and starts the enabled ones again, each with a fresh generation.
    void startProviders();
    // Enabled providers in the fixed order codex, claude, grok, copilot.
    std::vector<Provider> sortedEnabledProviders() const;
    // The running provider of `provider`, if any.
    std::shared_ptr<UsageProvider> liveProvider(Provider provider) const;

    // Probes in the background which providers can be reached from this machine; returns at once.
    void refreshConnections();
    // Why a provider's quota cannot be read now (only Copilot ever has a reason).
    std::map<Provider, std::string> currentQuotaUnavailableReasons() const;
    // The signed-in account of each enabled provider that has one.
    std::map<Provider, std::string> currentAccountKeys() const;
    // The probe of one machine, without the state: what the connection list shows.
    static std::map<Provider, ProviderConnection> probeConnections(ClaudeOAuthUsage& claudeOAuth);

    // The real provider of `provider`, fed by this state's Claude reader, history and quota-state store.
    std::shared_ptr<UsageProvider> defaultProvider(Provider provider, SnapshotStore& store, RunLoop& loop);

    // Asks for the forecasts to be computed again; returns at once. The inputs are captured here, the
    // journal is read and the forecasts computed on the compute queue, and the result is shown only when
    // no other refresh was asked for meanwhile and nothing it was computed from has changed. One compute
    // runs at a time; any number of requests during it make exactly one more.
    void refresh();
    // What a refresh computes from, captured on the main thread when it starts.
    struct RefreshInputs {
        AppSettings settings;
        std::map<Provider, std::string> quotaUnavailableReasons;
        std::map<Provider, std::string> accountKeys;
        std::optional<Date> claudeScopeSince; // when the verified Claude identity began
        // Whether a result computed from `this` still holds for `present`: focus, display and
        // notification settings do not count.
        bool computesLike(const RefreshInputs& present) const;
    };
    // Questions the views and the refresh ask of the last applied refresh (ForecastQueries). Main
    // thread only.
    ForecastQueries queries() const;
    std::optional<ForecastResult> forecast(Provider provider, WindowKind window) const;
    std::optional<UsageSnapshot> latestSnapshot(Provider provider, WindowKind window) const;
    SnapshotList series(Provider provider, WindowKind window) const;
    std::vector<Provider> dashboardForecastProviders() const;
    std::vector<Series> availableSeries() const;
    std::optional<Series> mostUrgentSeries() const;
    std::optional<Series> dashboardForecastFocus() const;
    bool showsAntigravityDetails() const;
    // Only when Antigravity is on the dashboard.
    void selectAntigravityTab();
    std::vector<ScenarioResult> scenarios(Provider provider, WindowKind window) const;
    // The paid Claude overage the views show: none in demo mode, with Claude off, or once the live
    // provider no longer reports what was published.
    std::optional<ClaudeExtraUsage> claudeExtraUsage() const;
    // The reset credits the views show: none while Codex is off; in demo mode two made-up credits.
    std::optional<CodexResetCredits> codexResetCredits(Date now, const std::string& timeZone) const;

    // The readings every forecast of a refresh works from: the journal's readings of the enabled
    // providers and current accounts up to `now`, less Codex's additional limits and a five-hour window
    // the provider reports absent, plus Claude's transcript estimates where no fresh live reading
    // stands; in demo mode the demo series of `providers`. Compute queue only (it writes the Claude
    // anchor file).
    static SnapshotList workingSnapshots(const AppSettings& settings, const std::vector<Provider>& providers,
                                         SnapshotStore& store, const UsageTokenSource& history, Date now,
                                         const std::map<Provider, std::string>& accountKeys,
                                         std::optional<Date> claudeScopeSince,
                                         SnapshotStore::ReadOutcome* journal = nullptr);
    // Claude's transcript estimates to add after `kept`: one for each window without a live reading
    // younger than 20 minutes; `hideShort` leaves the five-hour estimate out. Anchors the estimator on
    // the fresh live readings of `kept` first.
    static std::vector<UsageSnapshot> claudeEstimates(ReadingView kept, const UsageTokenSource& history,
                                                      Date now, bool hideShort);
    // The window kinds of `provider` in display order (five-hour first); Grok only its newest reading's.
    static std::vector<WindowKind> distinctWindows(Provider provider, const SnapshotList& snaps);
    // How much a Claude projection should be scaled because the effort level differs from the one of the
    // last hour's status-line readings; 1.0 for no correction.
    static double claudeEffortScale(Provider provider, const SnapshotList& snaps,
                                    const std::optional<ClaudeEstimator::CurrentSettings>& current, Date now);

    // Reads the Codex reset credits in the background unless the last read is younger than `maxAge`
    // (0 reads whatever the age and whatever the back-off after a failure). Forgets what was read when
    // the signed-in account, demo mode or the Codex switch changed. Returns at once.
    void refreshResetCreditsIfStale(Seconds maxAge, Date now);
    // Reads the Antigravity quota on the utility queue, at most once per throttle period unless
    // `force`; never in demo mode or with the display off. Returns at once.
    void refreshAntigravityUsage(bool force);
    // "Refresh now": a forced Antigravity read, a refresh, and a reset-credit read however recent the last.
    void refreshNow();
    // The popover opened at `now`: reset credits older than ten minutes are read again, whether the Codex
    // tool is installed is looked up again, and a refresh follows on the next turn of the loop.
    void popoverOpened(Date now);
    // Usage alerts stay silent for `duration` from now.
    void snooze(Seconds duration);
    // Whether the Codex command-line tool is on the search path, as last looked up on the utility queue
    // (false before the first answer). `findCodex` asks again; so does refreshConnections.
    bool codexFound() const { return m_codexFound; }
    void findCodex();
    // Looks at the data folder again (making what is missing) and publishes what stops it being used,
    // with the write failures standing. Done at construction, after a write in it failed, when the
    // popover opens, and with every refresh tick while a problem or a failure stands, so that a mended
    // folder is noticed. The tick also writes again what the settings, the remembered accounts and the
    // forecast ledger could not write, so that nothing is lost and the notice goes once they can.
    void checkDataFolder();
    // Sends the usage ping at `path` once ever: nothing while it is in flight or after the flag under
    // `key` says it went out. A failed ping stays owed for the next occasion.
    void pingOnce(const std::string& path, const std::string& key);

    // User actions (AppStateActions.cpp). Each has effects beyond storing a preference; plain
    // preferences are written straight into the settings.
    //
    // Whether to ask before installing the activity hooks: activity is on, the user was never asked and
    // neither hook is installed.
    bool activityConsentNeeded() const;
    // Installs (or removes) the Claude Code and Codex activity hooks, then starts or stops the monitor.
    // Activity stays on while any hook is installed; what failed is published as activityHookError().
    void setActivityOrbEnabled(bool on);
    // The user said no to the hooks: never asked again, activity off, no hook touched.
    void declineActivityOrb();
    // Switches demo mode, restarts the providers and refreshes at once.
    void setDemoMode(bool on);
    void toggleProvider(Provider provider, bool enabled);
    // Only for a provider shown on the dashboard; focuses its preferred window. No refresh.
    void setFocusedProvider(Provider provider);
    // Nothing when unchanged; otherwise stores it and refreshes on the next loop turn.
    void setBasis(ForecastBasis basis);
    void setNotifyOnReset(bool on);
    // Stores the switch; switched on, asks for permission to show alerts (the answer is not awaited);
    // then refreshes, in both directions.
    void setNotificationsEnabled(bool on);
    // Withholds alerts until 09:00 of the next calendar day in `timeZone` (the next time that exists on
    // that day, the first of a repeated one); clears the snooze when the calendar cannot form it.
    void snoozeUntilTomorrow(const std::string& timeZone);
    // Asks the notification service whether alerts can be shown; `answer` runs on the main loop, or never.
    void readNotificationPermission(std::function<void(bool authorised)> answer);
    // Stores what the login item reports afterwards, not what was asked for.
    void setStartAtLogin(bool on);
    // Empties the journal, the remembered accounts and the forecasting files, each step running even
    // after one failed. Refused in demo mode. True when every step succeeded.
    bool resetLocalHistory();
    // Writes the CSV export and reveals it in the file manager; none in demo mode or on failure.
    // `revealed`, when given, hears on the main loop whether the file manager showed it (at most once).
    std::optional<std::filesystem::path> exportCSV(std::function<void(bool shown)> revealed = {});
    void completeOnboarding();
    // Run the status-line bridge installer; the installer's message for the user in every case.
    std::string installClaudeBridge();
    std::string uninstallClaudeBridge();
    // Runs the installer again over whatever is there, leaving the settings as they are.
    std::string repairClaudeBridge();
    // Read from Claude Code's settings on each call.
    ClaudeBridgeStatus claudeBridgeStatus() const;
    // The report the settings screen shows and copies, redacted as the log is.
    std::string diagnosticsText() const;

private:
    void construct(Options& options);
    void startServices();
    void settingsChanged(const AppSettings& previous);
    void scheduleSettingsSave();
    void scanUsageHistory();
    void maintainJournal(int retentionDays);
    void providerUpdated(Provider provider, std::uint64_t generation, bool hasReadings);
    // The bridge was just installed, repaired or removed: Claude's health and connection read it, so
    // both are read again and published at once rather than at the next refresh or probe.
    void claudeBridgeChanged();
    void writeOutcomesChanged();
    void publishDataFolder(std::optional<LocalFileStore::FolderProblem> problem,
                           std::vector<WriteOutcomes::Failure> failures);
    void retryFailedSaves();
    void changed();
    RefreshInputs captureRefreshInputs() const;
    void refreshCompleted(const RefreshInputs& captured, ForecastBundle bundle, Date now);
    static ForecastBundle compute(const RefreshInputs& inputs, const std::vector<Provider>& providers,
                                  SnapshotStore& store, UsageHistory& history,
                                  ForecastCalibration& calibration, const ClaudeOAuthUsage& claudeOAuth,
                                  Date now);
    // `settings` is a copy of the settings as the refresh found them: the focus upkeep works from the
    // focus before the enabled-provider repair moved it.
    void apply(ForecastBundle bundle, AppSettings settings, Date at);
    void upkeepFocus(const AppSettings& settings, Date at);
    // What follows every applied refresh with services: the ledger, the notifications, the remembered
    // accounts and the reset reminders.
    void afterApply(const ForecastBundle& bundle, const AppSettings& settings, Date at);
    void sendUsageNotifications(const ForecastBundle& bundle, const AppSettings& settings, Date at);
    std::string weeklyRecapText() const;
    void recordActiveAccounts(const AppSettings& settings, Date now);
    // Moves the focus to the first enabled provider when the focused one was switched off.
    void ensureEnabledFocus();
    std::optional<std::string> resetCreditsKey() const;
    void forgetResetCredits(std::optional<std::string> account);
    void resetCreditsRead(std::uint64_t generation, const std::string& key,
                          std::optional<CodexResetCredits> result);
    void antigravityRead(std::uint64_t generation, AntigravityUsage usage);
    // Posts `task` to the main loop, where it runs unless the state is gone by then. The hop itself
    // touches no member, so it may be called from any thread and after the state is gone.
    using MainHop = std::function<void(std::function<void(AppState&)>)>;
    MainHop mainHop();
    template <typename T> void publish(T& member, T value) {
        if (member == value)
            return;
        member = std::move(value);
        changed();
    }

    RunLoop& m_loop;
    TaskQueue& m_computeQueue;
    TaskQueue& m_utilityQueue;
    Lifeline m_lifeline{m_loop};

    // Published.
    AppSettings m_settings;
    AntigravityReading m_antigravityReading;
    bool m_antigravityTabSelected = false;
    std::optional<ClaudeEstimator::CurrentSettings> m_claudeCurrent;
    SnapshotList m_workingSnapshots;
    std::map<std::string, ForecastResult> m_forecasts;
    std::map<Provider, PaceResult> m_paces;
    std::vector<Recommendation> m_recommendations;
    HistoryLabels::HistoryFigures m_historyFigures;
    std::optional<Date> m_lastRefresh;
    std::map<Provider, ProviderHealth> m_providerHealth;
    std::map<Provider, ProviderConnection> m_providerConnections;
    std::map<Provider, CalibratedProjection> m_calibrated;
    std::optional<CodexResetCredits> m_liveResetCredits;
    std::vector<RememberedAccount> m_otherAccounts;
    std::optional<std::string> m_activityHookError;
    std::map<Provider, std::string> m_quotaUnavailableReasons;
    std::optional<ClaudeExtraUsage> m_liveClaudeExtraUsage;
    std::optional<LocalFileStore::FolderProblem> m_dataFolderProblem;
    std::vector<WriteOutcomes::Failure> m_writeFailures;
    bool m_codexFound = false;

    // Antigravity and Codex reset-credit readers. A read in flight is known by its generation until its
    // result is back on the main loop; cancelling it changes or forgets that generation, and a result
    // whose generation no longer matches is dropped.
    AntigravityReader m_antigravityReader;
    std::optional<std::uint64_t> m_antigravityRead;
    std::optional<Date> m_antigravityCheckedAt; // when the last read started
    std::optional<CodexResetCreditsClient> m_resetCreditsClient;
    std::optional<std::string> m_resetCreditsAccount;
    std::optional<std::uint64_t> m_resetCreditsRead;
    std::optional<Date> m_resetCreditsCheckedAt;  // when the last successful read finished
    std::optional<Date> m_resetCreditsRetryAfter; // no unforced read before, after a failure

    // Stores and services of the data folder.
    std::filesystem::path m_dataFolder;
    std::filesystem::path m_homeDirectory;
    std::shared_ptr<SnapshotStore> m_snapshotStore;
    std::unique_ptr<SettingsStore> m_settingsStore;
    AccountRegistry m_accountRegistry;
    std::shared_ptr<CopilotQuotaStateStore> m_quotaStateStore;
    std::shared_ptr<UsageHistory> m_usageHistory;
    std::shared_ptr<ClaudeOAuthUsage> m_claudeOAuth;
    std::shared_ptr<ForecastCalibration> m_forecastCalibration;
    std::shared_ptr<ForecastLedger> m_forecastLedger;
    std::shared_ptr<UserDefaults> m_metricsDefaults;
    MetricsReporter m_metricsReporter;
    std::optional<GuideDownloadAttribution> m_downloadAttribution;
    std::set<std::string> m_pingsInFlight;
    AccountIdentityProvider m_accountIdentityProvider;
    ProviderFactory m_providerFactory;
    AppStateSeams m_seams;
    NotificationManager* m_notifications = nullptr;

    bool m_servicesEnabled = false;
    bool m_onboardingPreview = false;
    bool m_demoLaunch = false;
    bool m_refreshRunning = false;
    bool m_refreshPending = false;

    // Timers on the main loop.
    std::optional<RunLoop::TimerId> m_refreshTimer;
    std::optional<RunLoop::TimerId> m_historyTimer;
    std::optional<RunLoop::TimerId> m_pruneTimer;
    std::optional<RunLoop::TimerId> m_firstMaintenance;
    std::optional<RunLoop::TimerId> m_journalBusyRetry;

    ObserverList<> m_observers;
    std::uint64_t m_writeOutcomesObserver = 0;
    // The history's model context: a change refreshes.
    ObserverToken m_cacheObserver;
    // The journal-wide questions' answers since the last published change (AppStateQueries.cpp).
    struct Answers {
        std::optional<std::vector<Series>> availableSeries;
        std::optional<std::optional<Series>> focus;
        std::map<std::pair<Provider, WindowKind>, std::vector<ScenarioResult>> scenarios;
    };
    mutable Answers m_answers;
    // Each window's ordered readings, kept while the working readings they were taken from stand: a change
    // of settings alone leaves them as they are.
    struct SeriesAnswers {
        SnapshotList from;
        std::map<std::pair<Provider, WindowKind>, SnapshotList> lists;
    };
    mutable SeriesAnswers m_seriesAnswers;

    // Last, so that providers go before the stores and readers they use.
    std::uint64_t m_nextGeneration = 1;
    std::map<Provider, std::uint64_t> m_providerGenerations;
    std::map<Provider, std::shared_ptr<UsageProvider>> m_liveProviders;
};

} // namespace lumetra
