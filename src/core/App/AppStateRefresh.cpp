// The refresh of the application state: inputs captured on the main thread, the forecasts computed on
// the compute queue, and the result shown back on the main thread.

#include "core/App/AppState.h"

#include "core/App/NotificationManager.h"
#include "core/App/RememberedAccountTracking.h"
#include "core/Forecasting/CalibratedForecast.h"
#include "core/Forecasting/ClaudeEffortCalibration.h"
#include "core/Forecasting/ForecastEngine.h"
#include "core/Forecasting/PaceCalculator.h"
#include "core/Forecasting/ReadingSeries.h"
#include "core/Forecasting/RecommendationEngine.h"
#include "core/Models/ReadingPlausibility.h"
#include "core/Models/ScenarioMultipliers.h"
#include "core/Platform/Text.h"
#include "core/Presenters/HistoryLabels.h"
#include "core/Providers/Claude/ClaudeProvider.h"
#include "core/Providers/DemoProvider.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

namespace lumetra {

namespace {

// A live reading this young is shown instead of Claude's transcript estimate of the same window.
constexpr double kFreshLiveReadingSeconds = 1200;
// Status-line readings older than this no longer tell the effort level in use.
constexpr double kRecentEffortSeconds = 3600;

// Codex reports its additional limits (per model) beside the plan's own; only the plan's is forecast.
bool isAdditionalCodexLimit(const UsageSnapshot& s) {
    // A Codex reading counts as an additional limit only when it comes from the app-server source
    // and carries a limit id other than "codex"; readings from any other source, or with no limit
    // id, are kept.
    return s.provider == Provider::codex && s.source == "codex.app-server" && s.limitId &&
           *s.limitId != "codex";
}

// Whether the account endpoint's newest weekly answer says this Claude account has no five-hour limit,
// and no newer answer says otherwise.
bool claudeFiveHourAbsent(ReadingView kept, const std::string& accountKey) {
    // Only this account's readings from the account endpoint take part, so a status-line reading
    // or an estimate never decides the question.
    std::vector<const UsageSnapshot*> live;
    for (const UsageSnapshot* s : kept)
        if (s->provider == Provider::claude && s->accountKey == accountKey && s->source == "claude.oauth")
            live.push_back(s);
    // The strict comparison keeps the first of equal timestamps; with no seven-day answer at all
    // the window is kept.
    const UsageSnapshot* weekly = nullptr;
    for (const auto* s : live)
        if (s->windowKind == WindowKind::sevenDay && (!weekly || s->timestamp > weekly->timestamp))
            weekly = s;
    // An unset flag counts the same as false, so the five-hour window is dropped only when the
    // newest weekly answer says outright that it is absent.
    if (!weekly || weekly->claudeFiveHourLimitAbsent != true)
        return false;
    // Readings at or after the weekly answer can overturn it. Example: weekly at 10:00 says
    // absent, then a five-hour reading arrives at 10:05, and the result is false. The weekly
    // answer itself passes the second test because its flag is true.
    for (const auto* s : live) {
        if (s->timestamp < weekly->timestamp)
            continue;
        if (s->windowKind == WindowKind::fiveHour)
            return false;
        if (s->windowKind == WindowKind::sevenDay && s->claudeFiveHourLimitAbsent != true)
            return false;
    }
    return true;
}

// These two overloads let newest() walk either a list of readings or a list of addresses of
// readings.
const UsageSnapshot& reading(const UsageSnapshot& s) {
    return s;
}
const UsageSnapshot& reading(const UsageSnapshot* s) {
    return *s;
}

// The newest reading of one provider window; the earlier of equal timestamps.
template <typename Readings>
const UsageSnapshot* newest(const Readings& readings, Provider provider, WindowKind window) {
    // The result stays null when no reading of the window is present, and callers check for that.
    const UsageSnapshot* found = nullptr;
    for (const auto& item : readings) {
        const UsageSnapshot& s = reading(item);
        if (s.provider == provider && s.windowKind == window && (!found || s.timestamp > found->timestamp))
            found = &s;
    }
    return found;
}

// A seat in a pooled Claude organisation without a plan of its own: its figures are the team's.
bool pooledWithoutTier(const ClaudeOAuthUsage& claude) {
    return claude.isPooledAccount() && !claude.personalTierLabel();
}

// What the live Claude provider reports of the paid overage now; none without one.
std::optional<ClaudeExtraUsage> reportedExtraUsage(const std::shared_ptr<UsageProvider>& live) {
    // The cast yields null for a null pointer or for a live provider of another type, and both
    // give no overage.
    if (auto claude = std::dynamic_pointer_cast<ClaudeProvider>(live))
        return claude->extraUsage();
    return std::nullopt;
}

template <typename Value>
std::optional<Value> entry(const std::map<Provider, Value>& map, Provider provider) {
    // Looking up with find leaves the map unchanged for a missing provider, where operator[] would
    // insert one, and the value comes back as a copy.
    auto it = map.find(provider);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

} // namespace

// MARK: - Capture and completion

AppState::RefreshInputs AppState::captureRefreshInputs() const {
    // The Claude scope start is read only while services are enabled, so the compute queue works
    // from a captured copy and never from the live settings.
    return RefreshInputs{m_settings, currentQuotaUnavailableReasons(), currentAccountKeys(),
                         m_servicesEnabled ? m_claudeOAuth->identityStartedAt() : std::nullopt};
}

bool AppState::RefreshInputs::computesLike(const RefreshInputs& present) const {
    // Only the fields that change what compute produces are compared. Any other setting, such as
    // the focus or the notifications, may change while a run is in flight without the result being
    // discarded.
    return settings.enabledProviders == present.settings.enabledProviders &&
           settings.demoMode == present.settings.demoMode &&
           settings.forecastBasis == present.settings.forecastBasis &&
           quotaUnavailableReasons == present.quotaUnavailableReasons && accountKeys == present.accountKeys &&
           claudeScopeSince == present.claudeScopeSince;
}

void AppState::refresh() {
    // The hook and the Antigravity read come before the running check, so a refresh that is only
    // queued still triggers them.
    if (m_seams.refreshRequested)
        m_seams.refreshRequested();
    refreshAntigravityUsage(false);
    // At most one compute runs at a time. A request made during a run is folded into one pending
    // flag, and refreshCompleted starts the next run.
    if (m_refreshRunning) {
        m_refreshPending = true;
        return;
    }
    m_refreshRunning = true;

    // The inputs are shared, so the compute block and the completion hop see the very capture that
    // computesLike later compares.
    auto inputs = std::make_shared<const RefreshInputs>(captureRefreshInputs());
    // The block reaches the state only through the hop, which drops the result once the state is gone;
    // the loop (the clock) outlives the state.
    m_computeQueue.async([inputs, providers = sortedEnabledProviders(), store = m_snapshotStore,
                          history = m_usageHistory, calibration = m_forecastCalibration,
                          oauth = m_claudeOAuth, clock = static_cast<const Clock*>(&m_loop),
                          hop = mainHop()] {
        // The time is taken once on the compute queue and passed through to apply, so the shown
        // refresh time is the instant the forecasts were computed for.
        const Date now = clock->now();
        // The bundle sits behind a shared pointer, so the hop's closure carries the pointer rather
        // than the bundle, and refreshCompleted moves out of it.
        auto bundle = std::make_shared<ForecastBundle>(
            compute(*inputs, providers, *store, *history, *calibration, *oauth, now));
        hop([inputs, bundle, now](AppState& state) {
            state.refreshCompleted(*inputs, std::move(*bundle), now);
        });
    });
}

void AppState::refreshCompleted(const RefreshInputs& captured, ForecastBundle bundle, Date now) {
    // This is cleared first so that any refresh() below can start a new run.
    m_refreshRunning = false;
    // When a refresh is pending, a busy journal does not hold things up: control falls through to
    // the immediate rerun below.
    if (bundle.journalBusy && !m_refreshPending) {
        // Another process held the journal: what is shown stays (never "no data" for a busy journal), and
        // the refresh runs again shortly.
        if (!m_journalBusyRetry)
            m_journalBusyRetry = m_loop.schedule(kJournalBusyRetry, m_lifeline.handle().guard([this] {
                // The handle is dropped before refreshing, so a journal that is still busy can
                // schedule the next retry. While a retry is scheduled, no second one is added.
                m_journalBusyRetry.reset();
                refresh();
            }));
        return;
    }
    // The result is applied only if nothing asked for a refresh meanwhile and a fresh capture
    // still computes alike.
    if (!m_refreshPending && captured.computesLike(captureRefreshInputs())) {
        // The present settings are passed, not the captured ones, so focus and notification
        // choices made during the run are used.
        apply(std::move(bundle), m_settings, now);
        return;
    }
    // Computed from inputs that are no longer current: never shown.
    m_refreshPending = false;
    // The pending flag is cleared before this call, which captures the present inputs and starts
    // again.
    refresh();
}

// MARK: - Compute (compute queue)

ForecastBundle AppState::compute(const RefreshInputs& inputs, const std::vector<Provider>& providers,
                                 SnapshotStore& store, UsageHistory& history,
                                 ForecastCalibration& calibration, const ClaudeOAuthUsage& claudeOAuth,
                                 Date now) {
    const AppSettings& settings = inputs.settings;
    ForecastBundle bundle;
    bundle.quotaUnavailableReasons = inputs.quotaUnavailableReasons;
    // In demo mode workingSnapshots does not write the outcome, so it stays `read` and the journal
    // is never reported busy.
    auto journal = SnapshotStore::ReadOutcome::read;
    bundle.snapshots = workingSnapshots(settings, providers, store, history, now, inputs.accountKeys,
                                        inputs.claudeScopeSince, &journal);
    bundle.journalBusy = journal == SnapshotStore::ReadOutcome::busy;
    const SnapshotList& snaps = bundle.snapshots;

    // Outside this case claudeCurrent stays empty, so claudeEffortScale returns 1.0 for every
    // projection.
    if (settings.enabledProviders.count(Provider::claude) && !settings.demoMode) {
        bundle.claudeCurrent = ClaudeEstimator::mergingCurrentSettings(ClaudeEstimator::readCurrentSettings(),
                                                                       history.latestClaudeContext(), now,
                                                                       inputs.claudeScopeSince);
        ClaudeEffortCalibration::learn(snaps, history);
    }

    // Each window gets only its own readings, grouped once.
    std::map<std::pair<Provider, WindowKind>, ReadingRefs> byWindow;
    // The groups hold addresses into bundle.snapshots, and they are used only within this call.
    for (const auto& s : snaps)
        byWindow[{s.provider, s.windowKind}].push_back(&s);

    std::vector<RecommendationEngine::Input> inputsForAdvice;
    for (Provider provider : providers) {
        // A provider with an unavailable quota gets neither forecasts nor an advice input.
        if (inputs.quotaUnavailableReasons.count(provider))
            continue;
        const std::vector<WindowKind> windows = distinctWindows(provider, snaps);
        RecommendationEngine::Input advice;
        advice.provider = provider;
        // The key is the provider's raw value plus a suffix, so all windows of one provider share
        // one calibration factor.
        const std::string key = std::string(rawValue(provider)) + ForecastCalibration::kKeySuffix;
        const bool hasSevenDay =
            std::find(windows.begin(), windows.end(), WindowKind::sevenDay) != windows.end();

        // The engine calls this when it needs it. It is false only for a Claude seat in a pooled
        // organisation without a plan of its own.
        const auto reliableConfidence = [provider, &claudeOAuth] {
            return provider != Provider::claude || !pooledWithoutTier(claudeOAuth);
        };
        // The effort scale is worked out on each call at the time the engine asks for. It reads
        // bundle.claudeCurrent, which was set above before any window is computed.
        const auto projection = [&, provider](const UsageSnapshot& longSnapshot, ReadingView quota, Date at) {
            return CalibratedForecast::project(provider, longSnapshot, history, quota,
                                               claudeEffortScale(provider, snaps, bundle.claudeCurrent, at),
                                               calibration.factor(key), at);
        };

        for (WindowKind window : windows) {
            // Every window that distinctWindows returns came from a reading in snaps, so the group
            // already exists and operator[] adds nothing.
            const ReadingRefs& series = byWindow[{provider, window}];
            // A model's own weekly limit beside the plan's seven-day one neither learns nor drives the pace.
            const bool besideSevenDay = window == WindowKind::weekly && hasSevenDay;
            // The learn flag is off in demo mode and for a model's weekly limit that sits beside
            // the plan's seven-day one.
            auto selection = ForecastEngine::selection(provider, window, series, settings.forecastBasis, now,
                                                       !settings.demoMode && !besideSevenDay,
                                                       reliableConfidence, projection);
            // Forecasts and observations share this id. afterApply and sendUsageNotifications rely
            // on it to pair a forecast with its reading.
            const std::string id = selection.forecast.id();
            bundle.forecasts[id] = selection.forecast;

            const UsageSnapshot* latest = newest(series, provider, window);

            // Advice takes the five-hour forecast even when no reading is present, in which case
            // the snapshot is empty.
            if (window == WindowKind::fiveHour) {
                advice.fiveHour = selection.forecast;
                advice.snapshot = latest ? std::optional<UsageSnapshot>(*latest) : std::nullopt;
            }
            // Every long window records its newest reading for the ledger, even one beside the
            // seven-day limit. If more than one long window drives the pace, the one later in rank
            // order overwrites the pace and the advice's long window.
            if (ForecastEngine::isLongWindow(window)) {
                if (latest)
                    bundle.observations[id] = *latest;
                if (!besideSevenDay) {
                    advice.longWindow = selection.forecast;
                    if (latest) {
                        PaceResult pace = PaceCalculator::pace(*latest, now);
                        bundle.paces[provider] = pace;
                        advice.pace = pace;
                    }
                }
            }
            // A calibration with no quota evidence start feeds the anchor's reset time and used
            // percent, with the projection, into the provider's factor. One that has such a start
            // stops tracking the key instead. bundle.calibrated keeps the last window that had
            // both.
            if (selection.calibration && selection.anchor) {
                bundle.calibrated[provider] = *selection.calibration;
                if (!selection.calibration->quotaEvidenceStart)
                    calibration.observe(key, selection.anchor->resetAt, selection.anchor->usedPercent,
                                        selection.calibration->projectedUsedAtReset);
                else
                    calibration.stopTracking(key);
            }
        }
        // An input is pushed even for a provider without windows, and recommendations are computed
        // once across all providers.
        inputsForAdvice.push_back(std::move(advice));
    }
    bundle.recommendations = RecommendationEngine::recommendations(inputsForAdvice, now);
    // Read here rather than by the cards, so that no published change waits on the history's lock.
    bundle.history = HistoryLabels::figures(providers, history, now);
    return bundle;
}

// MARK: - Working snapshots

SnapshotList AppState::workingSnapshots(const AppSettings& settings, const std::vector<Provider>& providers,
                                        SnapshotStore& store, const UsageTokenSource& history, Date now,
                                        const std::map<Provider, std::string>& accountKeys,
                                        std::optional<Date> claudeScopeSince,
                                        SnapshotStore::ReadOutcome* journalOutcome) {
    // Demo mode never reads the journal. Each provider's made-up history is appended, in the order
    // of providers.
    if (settings.demoMode) {
        std::vector<UsageSnapshot> demo;
        for (Provider provider : providers) {
            auto series = DemoProvider::history(provider, now);
            std::move(series.begin(), series.end(), std::back_inserter(demo));
        }
        return SnapshotList(std::move(demo));
    }

    // The journal is filtered by address and its readings are never copied (but for the rare one out of
    // range, which the plausibility rule clamps): the journal's own list when every one of them stays and
    // nothing is added, a list of addresses into it otherwise.
    std::array<std::optional<std::string>, kProviderCount> keys;
    // The array is indexed by each provider's integer value, which relies on every value being
    // below kProviderCount. A provider without a key stays unset.
    for (const auto& [provider, key] : accountKeys)
        keys[static_cast<std::size_t>(provider)] = key;
    auto outcome = SnapshotStore::ReadOutcome::read;
    const SnapshotList journal = ReadingPlausibility::admittedStored(store.all(outcome));
    if (journalOutcome)
        *journalOutcome = outcome;
    ReadingRefs kept;
    kept.reserve(journal.size());
    for (const auto& s : journal) {
        // This drops disabled providers, readings dated after now, readings of another account or
        // from before the Claude scope, and additional Codex limits.
        if (!settings.enabledProviders.count(s.provider) || s.timestamp > now ||
            !s.belongsToAccount(keys[static_cast<std::size_t>(s.provider)], claudeScopeSince) ||
            isAdditionalCodexLimit(s))
            continue;
        kept.push_back(&s);
    }

    // Dropping edits only the list of addresses; the journal's own readings are left untouched.
    const auto dropWindow = [&kept](Provider provider, WindowKind window) {
        std::erase_if(
            kept, [&](const UsageSnapshot* s) { return s->provider == provider && s->windowKind == window; });
    };
    if (auto codexKey = entry(accountKeys, Provider::codex)) {
        auto evidence = UsageSnapshot::latestCodexFiveHourEvidence(kept, *codexKey);
        // Both a missing piece of evidence and an unset flag keep the five-hour window; only an
        // explicit false drops it.
        if (evidence && evidence->codexHasFiveHourLimit == false)
            dropWindow(Provider::codex, WindowKind::fiveHour);
    }
    std::vector<UsageSnapshot> estimates;
    if (settings.enabledProviders.count(Provider::claude)) {
        const auto claudeKey = entry(accountKeys, Provider::claude);
        bool hideShort = false;
        if (claudeKey && claudeFiveHourAbsent(kept, *claudeKey)) {
            dropWindow(Provider::claude, WindowKind::fiveHour);
            // hideShort also keeps the estimator from adding back a five-hour estimate that was
            // just dropped.
            hideShort = true;
        }
        if (ClaudeEstimator::useAccountScope(claudeKey, claudeScopeSince))
            estimates = claudeEstimates(kept, history, now, hideShort);
    }

    // Since kept only ever loses readings, equal sizes mean none was dropped. Example: with 100
    // readings all kept and no estimates, the journal's own list is returned; with one dropped, a
    // new list of 99 addresses is built.
    if (kept.size() == journal.size() && estimates.empty())
        return journal;
    auto working = std::make_shared<SnapshotList::Body>();
    // The new list carries the journal's holders, plus the vector that owns any estimates, so
    // every address in readings points into storage the list itself keeps.
    working->holders = journal.holders();
    if (!estimates.empty()) {
        // The estimates are moved into the shared vector before their addresses are taken, so the
        // addresses never refer to the local vector.
        auto added = std::make_shared<const std::vector<UsageSnapshot>>(std::move(estimates));
        for (const auto& estimate : *added)
            kept.push_back(&estimate);
        working->holders.push_back(std::move(added));
    }
    working->readings = std::move(kept);
    return SnapshotList(std::move(working));
}

std::vector<UsageSnapshot> AppState::claudeEstimates(ReadingView kept, const UsageTokenSource& history,
                                                     Date now, bool hideShort) {
    // The estimator anchors only on live Claude readings of the last 20 minutes.
    ReadingRefs recentClaude;
    // Readings dated after now are left out of the calibration.
    for (const UsageSnapshot* s : kept)
        if (s->provider == Provider::claude && s->timestamp <= now &&
            secondsFrom(s->timestamp, now) < kFreshLiveReadingSeconds)
            recentClaude.push_back(s);
    ClaudeEstimator::calibrate(recentClaude, history, now);

    auto estimates = ClaudeEstimator::estimatedSnapshots(history, now);
    // Example: a live seven-day reading 5 minutes old removes the seven-day estimate, while one 25
    // minutes old leaves the estimate in place.
    std::erase_if(estimates, [&](const UsageSnapshot& estimate) {
        if (hideShort && estimate.windowKind == WindowKind::fiveHour)
            return true;
        // A fresh live reading of the window is shown instead; one dated after now counts as fresh.
        return std::any_of(kept.begin(), kept.end(), [&](const UsageSnapshot* s) {
            return s->provider == Provider::claude && s->windowKind == estimate.windowKind &&
                   ClaudeEstimator::isLiveSource(*s->source) &&
                   secondsFrom(s->timestamp, now) < kFreshLiveReadingSeconds;
        });
    });
    return estimates;
}

std::vector<WindowKind> AppState::distinctWindows(Provider provider, const SnapshotList& snaps) {
    // Windows are collected in first-seen order, and the stable sort below keeps that order among
    // windows of equal rank.
    std::vector<WindowKind> windows;
    const UsageSnapshot* newest = nullptr;
    for (const auto& s : snaps) {
        if (s.provider != provider)
            continue;
        if (std::find(windows.begin(), windows.end(), s.windowKind) == windows.end())
            windows.push_back(s.windowKind);
        if (!newest || s.timestamp > newest->timestamp)
            newest = &s;
    }
    // Grok reports one window at a time: an older reading of another window is not a second series.
    if (provider == Provider::grok)
        return newest ? std::vector<WindowKind>{newest->windowKind} : std::vector<WindowKind>{};
    // Windows are ordered by rank, which also fixes the order compute visits them in.
    std::stable_sort(windows.begin(), windows.end(), [](WindowKind a, WindowKind b) {
        return ForecastQueries::windowRank(a) < ForecastQueries::windowRank(b);
    });
    return windows;
}

double AppState::claudeEffortScale(Provider provider, const SnapshotList& snaps,
                                   const std::optional<ClaudeEstimator::CurrentSettings>& current, Date now) {
    // A scale applies only to Claude with one known effort level in use. A mixed or unknown level
    // leaves projections unscaled.
    if (provider != Provider::claude || !current || current->isMixed == true || !current->effortLevel)
        return 1.0;
    const UsageSnapshot* recent = nullptr;
    for (const auto& s : snaps) {
        // Only the newest status-line reading of the same model counts, dated no later than now
        // and no more than an hour old. It tells the effort level the recent usage was made at.
        if (s.provider != Provider::claude || s.source != "claude.statusline" || !s.effortLevel ||
            s.modelId != current->modelId || s.timestamp > now ||
            secondsFrom(s.timestamp, now) > kRecentEffortSeconds)
            continue;
        if (!recent || s.timestamp > recent->timestamp)
            recent = &s;
    }
    if (!recent)
        return 1.0;
    // Levels are compared without regard to case, so "High" and "high" count as the same and give
    // 1.0.
    const std::string currentLevel = Text::lowercased(*current->effortLevel);
    const std::string recentLevel = Text::lowercased(*recent->effortLevel);
    if (currentLevel == recentLevel)
        return 1.0;
    // A measured ratio between the two levels takes precedence over the fixed table.
    if (auto measured = ClaudeEffortCalibration::measuredScale(current->effortLevel, recent->effortLevel))
        return *measured;
    const auto& multipliers = ScenarioMultipliers::claudeEffort();
    auto now_ = multipliers.find(currentLevel);
    auto before = multipliers.find(recentLevel);
    // An unknown level or a non-positive earlier multiplier gives 1.0; the negated test also
    // catches a value that is not a number. Example: a current multiplier of 2 against an earlier
    // one of 1 scales projections by 2.
    if (now_ == multipliers.end() || before == multipliers.end() || !(before->second > 0))
        return 1.0;
    return now_->second / before->second;
}

// MARK: - Apply (main thread)

void AppState::apply(ForecastBundle bundle, AppSettings settings, Date at) {
    bool changedAny = false;
    // Compared before copied: the working readings hold the whole journal, and most refreshes change
    // nothing in them.
    const auto put = [&](auto& member, const auto& value) {
        // A value equal to the published one is neither copied nor published, and put returns
        // false.
        if (member == value)
            return false;
        // A fresh value of the member's own type is built from the argument, so publish receives
        // an owned copy.
        publish(member, std::remove_cvref_t<decltype(member)>(value));
        changedAny = true;
        return true;
    };

    std::optional<ClaudeExtraUsage> extra;
    // Overage is taken from the live provider only for enabled Claude outside demo mode; otherwise
    // the published value becomes empty.
    if (!settings.demoMode && settings.enabledProviders.count(Provider::claude))
        extra = reportedExtraUsage(liveProvider(Provider::claude));
    put(m_liveClaudeExtraUsage, std::move(extra));
    put(m_quotaUnavailableReasons, bundle.quotaUnavailableReasons);
    put(m_workingSnapshots, bundle.snapshots);
    put(m_forecasts, bundle.forecasts);
    put(m_paces, bundle.paces);
    put(m_calibrated, bundle.calibrated);
    put(m_claudeCurrent, bundle.claudeCurrent);
    put(m_historyFigures, bundle.history);
    const bool recommendationsChanged = put(m_recommendations, bundle.recommendations);
    // The refresh time moves only when something changed, or on the first refresh, so an idle
    // refresh leaves the shown time unchanged.
    if (recommendationsChanged || changedAny || !m_lastRefresh)
        publish(m_lastRefresh, std::optional<Date>(at));

    // Both focus steps read the published forecasts through queries(), so they must run after the
    // puts above.
    ensureEnabledFocus();
    upkeepFocus(settings, at);

    // The previous map is the starting point, so a provider that has no live provider keeps its
    // last health.
    auto health = m_providerHealth;
    for (const auto& [provider, live] : m_liveProviders)
        health[provider] = live->health();
    publish(m_providerHealth, std::move(health));

    if (m_servicesEnabled)
        afterApply(bundle, settings, at);
}

void AppState::afterApply(const ForecastBundle& bundle, const AppSettings& settings, Date at) {
    // The ledger records on the compute queue from copies of the forecasts and observations. An
    // observation without a forecast of the same id is skipped.
    if (!settings.demoMode && !bundle.observations.empty())
        m_computeQueue.async([ledger = m_forecastLedger, forecasts = bundle.forecasts,
                              observations = bundle.observations, at] {
            for (const auto& [key, observation] : observations)
                if (auto it = forecasts.find(key); it != forecasts.end())
                    ledger->record(it->second, observation, at);
        });
    // Usage warnings need the manager, both notification settings and non-demo mode. Reset
    // evaluation below needs only the manager.
    if (m_notifications && settings.notifyUsageWarnings && settings.notificationsEnabled &&
        !settings.demoMode)
        sendUsageNotifications(bundle, settings, at);
    // Active accounts are recorded before evaluateResets, which reads the m_otherAccounts this
    // call has just published.
    recordActiveAccounts(settings, at);
    if (m_notifications) {
        std::vector<ForecastResult> forecasts;
        forecasts.reserve(bundle.forecasts.size());
        for (const auto& [key, forecast] : bundle.forecasts)
            forecasts.push_back(forecast);
        m_notifications->evaluateResets(forecasts, m_otherAccounts, settings);
    }
}

void AppState::sendUsageNotifications(const ForecastBundle& bundle, const AppSettings& settings, Date at) {
    // This reads the published forecasts, which apply has already replaced with this bundle's.
    const bool claudeHasSevenDay = forecast(Provider::claude, WindowKind::sevenDay).has_value();
    std::vector<NotificationManager::WindowWarning> warnings;
    for (const auto& [id, f] : bundle.forecasts) {
        // A pooled seat's figures are the team's, not the user's to act on.
        if (f.provider == Provider::claude && pooledWithoutTier(*m_claudeOAuth))
            continue;
        // A long window uses the reading recorded with the bundle; any other window uses the
        // newest published working reading.
        const UsageSnapshot* snapshot = nullptr;
        if (auto observed = bundle.observations.find(id); observed != bundle.observations.end())
            snapshot = &observed->second;
        else
            snapshot = newest(m_workingSnapshots, f.provider, f.windowKind);
        // A forecast with no reading, or one whose reading is not eligible given the provider's
        // published health, adds no warning.
        if (!snapshot ||
            !NotificationManager::eligibleForWarnings(*snapshot, entry(m_providerHealth, f.provider), at))
            continue;
        warnings.push_back(NotificationManager::warning(f, entry(bundle.paces, f.provider), claudeHasSevenDay,
                                                        snapshot->limitName));
    }
    m_notifications->evaluate(warnings, settings, at);
    // The budget and the recap are stamped with the loop's present time, not the computed time
    // that the warnings use.
    m_notifications->evaluateBudget(claudeExtraUsage(), settings, m_loop.now());
    m_notifications->weeklyRecap(weeklyRecapText(), settings, m_loop.now());
}

std::optional<ClaudeExtraUsage> AppState::claudeExtraUsage() const {
    // The demo flag, the enabled state, what the live provider reports now and the published
    // overage are combined by HistoryLabels.
    return HistoryLabels::claudeExtraUsage(
        m_settings.demoMode, m_settings.enabledProviders.count(Provider::claude) > 0,
        reportedExtraUsage(liveProvider(Provider::claude)), m_liveClaudeExtraUsage);
}

std::string AppState::weeklyRecapText() const {
    const Date now = m_loop.now();
    std::vector<NotificationManager::RecapInput> lines;
    // Each enabled provider gets a line, in sorted order. The week forecast prefers seven-day and
    // falls back to weekly.
    for (Provider provider : sortedEnabledProviders()) {
        NotificationManager::RecapInput line;
        line.provider = provider;
        line.weekForecast = forecast(provider, WindowKind::sevenDay);
        if (!line.weekForecast)
            line.weekForecast = forecast(provider, WindowKind::weekly);
        // The last seven days are fetched only for providers with a week forecast.
        if (line.weekForecast)
            line.lastSevenDays = m_usageHistory->recentSeries(provider, 7, now);
        lines.push_back(std::move(line));
    }
    return NotificationManager::weeklyRecapText(lines);
}

void AppState::recordActiveAccounts(const AppSettings& settings, Date now) {
    RememberedAccountTracking::IdentityLookup identity;
    // An injected lookup takes precedence; without one, the system identity is built from the
    // Claude OAuth reader.
    if (m_accountIdentityProvider)
        identity = [lookup = m_accountIdentityProvider](
                       Provider provider) -> std::optional<RememberedAccountTracking::ActiveAccount> {
            if (auto found = lookup(provider))
                return RememberedAccountTracking::ActiveAccount{found->key, found->label};
            return std::nullopt;
        };
    else
        identity = RememberedAccountTracking::systemIdentity(m_claudeOAuth.get());
    // The accounts registry is read against the published working readings, which apply has just
    // updated.
    publish(m_otherAccounts, RememberedAccountTracking::recordActiveAccounts(
                                 m_accountRegistry, settings, m_workingSnapshots, identity, now));
}

void AppState::upkeepFocus(const AppSettings& settings, Date at) {
    const auto focusWindow = [this](WindowKind window) {
        // The comparison is with m_settings rather than the passed copy, so a repeated or later
        // call sees an earlier update and skips a needless one.
        if (m_settings.focusedWindow != window)
            updateSettings([window](AppSettings& s) { s.focusedWindow = window; });
    };
    const auto firstPresent = [this](Provider provider, std::initializer_list<WindowKind> windows) {
        // This returns the first window in list order that has a forecast, or none.
        for (WindowKind window : windows)
            if (auto found = forecast(provider, window))
                return found;
        return std::optional<ForecastResult>();
    };
    // These come from the settings passed to apply, so every test below looks at the focus as it
    // was, even after focusWindow has moved it.
    const Provider focused = settings.focusedProvider;
    const WindowKind window = settings.focusedWindow;

    // A focused window that has no forecast gives way to the provider's long window.
    std::optional<ForecastResult> replacement;
    // Codex and Claude are repaired only from a five-hour focus: Codex falls back through
    // seven-day, weekly and monthly, and Claude only to seven-day. Grok is repaired from any
    // window without a forecast. Other providers keep their window.
    if (focused == Provider::codex && window == WindowKind::fiveHour && !forecast(focused, window))
        replacement = firstPresent(focused, {WindowKind::sevenDay, WindowKind::weekly, WindowKind::monthly});
    else if (focused == Provider::claude && window == WindowKind::fiveHour && !forecast(focused, window))
        replacement = firstPresent(focused, {WindowKind::sevenDay});
    else if (focused == Provider::grok && !forecast(focused, window))
        replacement = firstPresent(focused, {WindowKind::sevenDay, WindowKind::weekly, WindowKind::monthly});
    if (replacement)
        focusWindow(replacement->windowKind);

    if (!settings.focusAuto)
        return;
    // An inactive focused window gives way to a long window that is still running.
    if (auto shown = forecast(focused, window); shown && shown->isInactiveWindow) {
        // The long window is taken only if its reset is known and still after the apply time.
        auto running = firstPresent(focused, {WindowKind::sevenDay, WindowKind::weekly});
        if (running && running->resetAt && *running->resetAt > at)
            focusWindow(running->windowKind);
    }
    // The most urgent series, when there is one, overrides the earlier choices. The provider is
    // updated only if it differs, and the window goes through focusWindow.
    if (auto urgent = mostUrgentSeries()) {
        if (m_settings.focusedProvider != urgent->provider)
            updateSettings([provider = urgent->provider](AppSettings& s) { s.focusedProvider = provider; });
        focusWindow(urgent->window);
    }
}

} // namespace lumetra
