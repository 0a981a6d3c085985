#include "core/App/AppState.h"

#include "core/App/UsagePing.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/Platform/ProcessMemory.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Presenters/DataFolderNoticePresenter.h"
#include "core/Providers/ProviderRegistry.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/Shell.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace lumetra {

namespace {

bool hasArgument(const std::vector<std::string>& arguments, const char* flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

std::filesystem::path orDefault(const std::filesystem::path& given, std::filesystem::path fallback) {
    return given.empty() ? std::move(fallback) : given;
}

} // namespace

AppState::AppState(RunLoop& loop, TaskQueue& computeQueue, TaskQueue& utilityQueue, Options options)
    : m_loop(loop), m_computeQueue(computeQueue), m_utilityQueue(utilityQueue),
      m_dataFolder(orDefault(options.dataFolder, LocalFileStore::baseDirectory())),
      m_homeDirectory(orDefault(options.homeDirectory, Paths::home())),
      m_snapshotStore(
          std::make_shared<SnapshotStore>(m_dataFolder / "snapshots.ndjson", loop, options.journalQueue)),
      m_settingsStore(
          std::make_unique<SettingsStore>(loop, m_dataFolder / "settings.json", options.settingsQueue)),
      m_accountRegistry(m_dataFolder / "accounts.json") {
    construct(options);
}

void AppState::construct(Options& options) {
    // Every writer in the data folder reports how its writes went, from whichever thread wrote: the
    // state hears of it on the loop, once for any number of reports made meanwhile.
    m_writeOutcomesObserver = WriteOutcomes::shared().addObserver(
        [hop = mainHop(), pending = std::make_shared<std::atomic<bool>>(false)] {
            if (pending->exchange(true))
                return;
            hop([pending](AppState& state) {
                pending->store(false);
                state.writeOutcomesChanged();
            });
        });
    checkDataFolder();
    std::error_code ignored;
    std::filesystem::create_directories(activityFolder(), ignored);

    m_servicesEnabled = options.startServices;
    m_metricsDefaults = options.metricsDefaults ? std::move(options.metricsDefaults)
                                                : UserDefaults::file(m_dataFolder / UserDefaults::kFileName);
    m_quotaStateStore =
        options.quotaStateStore
            ? std::move(options.quotaStateStore)
            : std::make_shared<CopilotQuotaStateStore>(m_dataFolder / "copilot-quota-state.json");
    if (options.usageHistory) {
        m_usageHistory = std::move(options.usageHistory);
    } else {
        UsageHistory::Options historyOptions;
        historyOptions.mainLoop = &m_loop;
        historyOptions.clock = &m_loop;
        m_usageHistory = std::make_shared<UsageHistory>(m_dataFolder, m_homeDirectory, historyOptions);
    }
    m_claudeOAuth = std::make_shared<ClaudeOAuthUsage>(m_loop, std::move(options.claudeOAuth));
    m_forecastCalibration = std::make_shared<ForecastCalibration>(m_dataFolder, m_loop);
    m_forecastLedger = std::make_shared<ForecastLedger>(m_dataFolder);
    m_accountIdentityProvider = std::move(options.accountIdentityProvider);
    m_seams = std::move(options.seams);
    m_notifications = options.notifications;

    m_antigravityReader =
        options.antigravityReader
            ? std::move(options.antigravityReader)
            : (m_servicesEnabled ? AntigravityReader([] { return AntigravityUsage::read(); }) : nullptr);
    if (options.resetCreditsClient)
        m_resetCreditsClient = std::move(options.resetCreditsClient);
    else if (m_servicesEnabled)
        m_resetCreditsClient = CodexResetCreditsClient::live();
    m_providerFactory = options.providerFactory
                            ? std::move(options.providerFactory)
                            : ProviderFactory([this](Provider provider, SnapshotStore& store, RunLoop& loop) {
                                  return defaultProvider(provider, store, loop);
                              });
    m_metricsReporter = options.metricsReporter ? std::move(options.metricsReporter)
                                                : UsagePing::defaultReporter(m_utilityQueue);

    m_downloadAttribution = options.downloadAttribution;
    if (!m_downloadAttribution)
        m_downloadAttribution = GuideDownloadAttribution::fromMetadata(
            m_metricsDefaults->value(kGuideAttributionKey).value_or(nlohmann::json::object()));

    m_onboardingPreview = hasArgument(options.arguments, "--onboarding-preview");
    m_demoLaunch = !m_onboardingPreview && hasArgument(options.arguments, "--demo");
    m_settings = SettingsStore::adjustedForLaunch(m_settingsStore->load(), m_onboardingPreview, m_demoLaunch);

    if (m_servicesEnabled)
        startServices();
}

void AppState::startServices() {
    if (!m_settings.demoMode && !m_metricsDefaults->boolValue(kFirstLocalReadKey) && m_downloadAttribution)
        m_metricsDefaults->set(kGuideAttributionKey, m_downloadAttribution->metadata());

    if (m_settings.notificationsEnabled && m_seams.requestNotificationAuthorization)
        m_seams.requestNotificationAuthorization();

    m_cacheObserver = m_usageHistory->addCacheObserver([this] { refresh(); });

    // Views attached during launch get the loaded settings at once, before anything is read; what the
    // journal and the history hold follows with the first refresh.
    m_lifeline.handle().post([this] { changed(); });
    // The journal is read into memory in the background first: the providers' first looks at it then
    // find it in memory, and a large journal must not hold up the launch. Queued ahead of the first
    // refresh's compute, which reads the same journal, so that the providers start as soon
    // as it is in memory rather than once the forecasts are computed.
    m_computeQueue.async([store = m_snapshotStore, hop = mainHop()] {
        store->all();
        hop([](AppState& state) { state.startProviders(); });
    });
    refresh();

    const Lifeline::Handle& lifeline = m_lifeline.handle();
    m_refreshTimer = m_loop.scheduleRepeating(kRefreshInterval, lifeline.guard([this] {
        if (m_dataFolderProblem || !m_writeFailures.empty()) {
            checkDataFolder();
            retryFailedSaves();
        }
        // Readings the journal refused are tried again even while no provider appends.
        m_snapshotStore->async([](SnapshotStore& store) { store.writeHeld(); });
        refresh();
        refreshResetCreditsIfStale(kResetCreditsMaxAge, m_loop.now());
    }),
                                              kRefreshTolerance);

    scanUsageHistory();
    m_historyTimer = m_loop.scheduleRepeating(
        kHistoryInterval, lifeline.guard([this] { scanUsageHistory(); }), kHistoryTolerance);

    // The first maintenance keeps the retention of this moment, however the settings change meanwhile.
    m_firstMaintenance =
        m_loop.schedule(kFirstMaintenanceDelay, [this, retention = m_settings.retentionDays] {
            m_firstMaintenance.reset();
            maintainJournal(retention);
        });
    m_pruneTimer = m_loop.scheduleRepeating(
        kPruneInterval, lifeline.guard([this] { maintainJournal(m_settings.retentionDays); }),
        kPruneTolerance);

    refreshResetCreditsIfStale(Seconds(0), m_loop.now());

    if (m_seams.setActivityOnDone)
        m_seams.setActivityOnDone(lifeline.guard([this](Provider provider) {
            if (!m_settings.activityOrbEnabled)
                return;
            if (m_seams.agentFinished)
                m_seams.agentFinished(provider, m_settings);
        }));
    // While the user has not agreed to the hooks the monitor stays off; the consent alert or the
    // settings screen starts it.
    if (m_settings.activityOrbEnabled && !activityConsentNeeded() && m_seams.startActivityMonitor)
        m_seams.startActivityMonitor();
}

AppState::~AppState() {
    WriteOutcomes::shared().removeObserver(m_writeOutcomesObserver);
    m_lifeline.cut();
    m_cacheObserver.reset();
    for (auto timer : {m_refreshTimer, m_historyTimer, m_pruneTimer, m_firstMaintenance, m_journalBusyRetry})
        if (timer)
            m_loop.cancel(*timer);
    // Providers report from their own threads; once stopped none of them reaches the journal or the
    // Claude reader that go with this state.
    for (auto& [provider, live] : m_liveProviders)
        live->stop();
}

ObserverToken AppState::addObserver(std::function<void()> observer) {
    return m_observers.add(std::move(observer));
}

void AppState::changed() {
    m_answers = {};
    if (!m_seriesAnswers.from.sameAs(m_workingSnapshots))
        m_seriesAnswers = {};
    m_observers.notify();
}

AppState::MainHop AppState::mainHop() {
    return [lifeline = m_lifeline.handle(), self = this](std::function<void(AppState&)> task) {
        lifeline.post([self, task = std::move(task)] { task(*self); });
    };
}

void AppState::setSettings(AppSettings settings) {
    AppSettings previous = std::exchange(m_settings, std::move(settings));
    changed();
    settingsChanged(previous);
}

void AppState::updateSettings(const std::function<void(AppSettings&)>& change) {
    AppSettings next = m_settings;
    change(next);
    setSettings(std::move(next));
}

void AppState::settingsChanged(const AppSettings& previous) {
    scheduleSettingsSave();

    if (previous.showAntigravityUsage != m_settings.showAntigravityUsage ||
        previous.demoMode != m_settings.demoMode) {
        if (m_settings.showAntigravityUsage && !m_settings.demoMode) {
            refreshAntigravityUsage(true);
        } else {
            // The read stays in flight until its result is back (a read started before it ends would run
            // twice), under a new generation that its answer no longer matches.
            if (m_antigravityRead)
                m_antigravityRead = m_nextGeneration++;
            publish(m_antigravityReading, AntigravityReading{});
            m_antigravityCheckedAt.reset();
        }
    }

    bool codexWas = previous.enabledProviders.count(Provider::codex) > 0;
    bool codexIs = m_settings.enabledProviders.count(Provider::codex) > 0;
    if (previous.demoMode != m_settings.demoMode || codexWas != codexIs)
        refreshResetCreditsIfStale(Seconds(0), m_loop.now());
}

void AppState::scheduleSettingsSave() {
    if (!m_servicesEnabled || m_onboardingPreview)
        return;
    AppSettings copy = m_settings;
    if (m_demoLaunch)
        copy.demoMode = false;
    m_settingsStore->scheduleSave(copy);
}

void AppState::scanUsageHistory() {
    if (m_settings.demoMode)
        return;
    // The history calls back on the main loop when it has one; the hop makes that certain.
    m_usageHistory->refresh(m_settings.enabledProviders, [hop = mainHop()] {
        hop([](AppState& state) {
            state.refresh();
            // A scan frees most of what it read: once the refresh it asked for is computed, the free pages
            // go back to the system rather than staying resident until the next scan.
            state.m_computeQueue.async(&ProcessMemory::releaseFree);
        });
    });
}

void AppState::maintainJournal(int retentionDays) {
    m_utilityQueue.async([store = m_snapshotStore, retentionDays, hop = mainHop()] {
        const bool replaced = store->maintain(retentionDays, true);
        // The maintenance held the whole journal twice over, as text and as records.
        ProcessMemory::releaseFree();
        if (!replaced)
            return;
        // The store holds the readings it kept in a list of its own now: a refresh takes that one up, so
        // that the list read before is let go rather than held beside it until the next refresh.
        hop([](AppState& state) {
            state.refresh();
            state.m_computeQueue.async(&ProcessMemory::releaseFree);
        });
    });
}

std::vector<Provider> AppState::sortedEnabledProviders() const {
    std::vector<Provider> sorted;
    for (Provider provider : allCases<Provider>())
        if (m_settings.enabledProviders.count(provider))
            sorted.push_back(provider);
    return sorted;
}

std::shared_ptr<UsageProvider> AppState::liveProvider(Provider provider) const {
    auto it = m_liveProviders.find(provider);
    return it == m_liveProviders.end() ? nullptr : it->second;
}

void AppState::startProviders() {
    if (!m_servicesEnabled)
        return;
    for (auto& [provider, live] : m_liveProviders)
        live->stop();
    m_liveProviders.clear();
    m_providerGenerations.clear();

    if (m_settings.demoMode) {
        publish(m_providerHealth, {});
        return;
    }

    for (Provider provider : m_settings.enabledProviders) {
        auto live = m_providerFactory(provider, *m_snapshotStore, m_loop);
        if (!live)
            continue;
        if (live->isAvailable())
            pingOnce("provider-found", kProviderFoundKey);
        std::uint64_t generation = m_nextGeneration++;
        m_providerGenerations[provider] = generation;
        live->start([hop = mainHop(), provider, generation](std::vector<UsageSnapshot> batch) {
            hop([provider, generation, hasReadings = !batch.empty()](AppState& state) {
                state.providerUpdated(provider, generation, hasReadings);
            });
        });
        m_liveProviders[provider] = live;
        auto health = m_providerHealth;
        health[provider] = live->health();
        publish(m_providerHealth, std::move(health));
    }
    refresh();
}

void AppState::providerUpdated(Provider provider, std::uint64_t generation, bool hasReadings) {
    auto current = m_providerGenerations.find(provider);
    if (current == m_providerGenerations.end() || current->second != generation)
        return;
    if (!m_settings.enabledProviders.count(provider) || m_settings.demoMode)
        return;
    if (hasReadings)
        pingOnce("first-local-read", kFirstLocalReadKey);
    refresh();
}

std::shared_ptr<UsageProvider> AppState::defaultProvider(Provider provider, SnapshotStore& store,
                                                         RunLoop& loop) {
    const auto make = ProviderRegistry::row(provider).make;
    if (!make)
        return nullptr;
    auto latestContext = [history = std::weak_ptr<UsageHistory>(m_usageHistory)] {
        auto held = history.lock();
        return held ? held->latestClaudeContext() : std::nullopt;
    };
    return make({store, loop, *m_claudeOAuth, *m_quotaStateStore, std::move(latestContext)});
}

void AppState::refreshConnections() {
    m_utilityQueue.async([hop = mainHop(), oauth = m_claudeOAuth] {
        hop([connections = probeConnections(*oauth)](AppState& state) {
            // One publish for both.
            const bool codexFound = connections.at(Provider::codex).connected;
            if (connections != state.m_providerConnections || codexFound != state.m_codexFound) {
                state.m_providerConnections = connections;
                state.m_codexFound = codexFound;
                state.changed();
            }
            // A provider that waited for its credential reads at once, even when nothing looks different.
            for (const auto& [provider, connection] : connections)
                if (connection.connected)
                    if (auto live = state.liveProvider(provider))
                        live->refreshAvailability();
        });
    });
}

void AppState::findCodex() {
    m_utilityQueue.async([hop = mainHop()] {
        hop([found = Shell::which("codex").has_value()](AppState& state) {
            state.publish(state.m_codexFound, found);
        });
    });
}

void AppState::refreshNow() {
    refreshAntigravityUsage(true);
    refresh();
    refreshResetCreditsIfStale(Seconds(0), m_loop.now());
}

void AppState::checkDataFolder() {
    publishDataFolder(LocalFileStore::checkUsable(m_dataFolder),
                      WriteOutcomes::shared().failuresIn(m_dataFolder));
}

void AppState::writeOutcomesChanged() {
    auto failures = WriteOutcomes::shared().failuresIn(m_dataFolder);
    const bool appeared = std::any_of(failures.begin(), failures.end(), [&](const auto& failure) {
        return std::find(m_writeFailures.begin(), m_writeFailures.end(), failure) == m_writeFailures.end();
    });
    // A failed write may be the first sign that the folder itself went: it is looked at again to say why.
    publishDataFolder(appeared ? LocalFileStore::checkUsable(m_dataFolder) : m_dataFolderProblem,
                      std::move(failures));
}

void AppState::publishDataFolder(std::optional<LocalFileStore::FolderProblem> problem,
                                 std::vector<WriteOutcomes::Failure> failures) {
    if (problem && problem != m_dataFolderProblem)
        AppLogger::shared().warn(problem->line());
    for (const auto& failure : failures)
        if (std::find(m_writeFailures.begin(), m_writeFailures.end(), failure) == m_writeFailures.end())
            AppLogger::shared().warn(DataFolderNoticePresenter::failureLine(failure));
    for (const auto& failure : m_writeFailures)
        if (std::none_of(failures.begin(), failures.end(),
                         [&](const auto& standing) { return standing.file == failure.file; }))
            AppLogger::shared().info("Written again: " + failure.file.string());
    if (problem == m_dataFolderProblem && failures == m_writeFailures)
        return;
    m_dataFolderProblem = std::move(problem);
    m_writeFailures = std::move(failures);
    changed();
}

void AppState::retryFailedSaves() {
    m_settingsStore->retryFailedSave();
    m_accountRegistry.retryFailedSave();
    m_forecastLedger->retryFailedSave();
}

void AppState::popoverOpened(Date now) {
    checkDataFolder();
    refreshResetCreditsIfStale(kResetCreditsPopoverMaxAge, now);
    findCodex();
    // After the popover has been shown.
    mainHop()([](AppState& state) { state.refresh(); });
}

void AppState::snooze(Seconds duration) {
    const Date until = addSeconds(m_loop.now(), duration.count());
    updateSettings([until](AppSettings& s) { s.notificationsSnoozedUntil = until; });
}

std::map<Provider, ProviderConnection> AppState::probeConnections(ClaudeOAuthUsage& claudeOAuth) {
    std::map<Provider, ProviderConnection> connections;
    for (const ProviderRow& row : ProviderRegistry::rows())
        if (row.facts.quota && row.checkConnection)
            connections.emplace(*row.facts.quota, row.checkConnection(claudeOAuth));
    return connections;
}

std::map<Provider, std::string> AppState::currentQuotaUnavailableReasons() const {
    if (m_settings.demoMode || !m_settings.enabledProviders.count(Provider::copilot))
        return {};
    std::optional<std::string> reason;
    if (auto live = liveProvider(Provider::copilot))
        reason = live->unavailableQuotaReason();
    else if (auto observation = m_quotaStateStore->load())
        reason = observation->unavailableReason;
    if (!reason)
        return {};
    return {{Provider::copilot, *reason}};
}

std::map<Provider, std::string> AppState::currentAccountKeys() const {
    if ((!m_servicesEnabled && !m_accountIdentityProvider) || m_settings.demoMode)
        return {};
    std::map<Provider, std::string> keys;
    for (Provider provider : m_settings.enabledProviders) {
        std::optional<std::string> key;
        if (m_accountIdentityProvider) {
            if (auto identity = m_accountIdentityProvider(provider))
                key = identity->key;
        } else if (const auto signedIn = ProviderRegistry::row(provider).signedInAccount) {
            if (auto account = signedIn(m_claudeOAuth.get()))
                key = std::move(account->key);
        }
        if (key)
            keys.emplace(provider, *key);
    }
    return keys;
}

void AppState::pingOnce(const std::string& path, const std::string& key) {
    if (!m_servicesEnabled)
        return;
    if (m_seams.pingOnce) {
        m_seams.pingOnce(path, key);
        return;
    }
    if (m_pingsInFlight.count(key) || m_metricsDefaults->boolValue(key))
        return;
    m_pingsInFlight.insert(key);
    std::string requestPath = path;
    if (path == "first-local-read" && m_downloadAttribution)
        requestPath += "?guide=" + m_downloadAttribution->guide + "&cohort=" + m_downloadAttribution->cohort;
    // The completion may come on any thread, and after the state is gone: the flags still go into the
    // defaults then (which lock for themselves), so that a ping that went out is never sent again.
    m_metricsReporter(requestPath, [lifeline = m_lifeline.handle(), self = this, defaults = m_metricsDefaults,
                                    path, key](bool success) {
        const bool firstRead = path == "first-local-read";
        if (success) {
            defaults->set(key, true);
            if (firstRead)
                defaults->remove(kGuideAttributionKey);
        }
        lifeline.post([self, key, forgetAttribution = success && firstRead] {
            if (forgetAttribution)
                self->m_downloadAttribution.reset();
            self->m_pingsInFlight.erase(key);
        });
    });
}

} // namespace lumetra
