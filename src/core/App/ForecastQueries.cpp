/*
 * Answers forecast questions over one set of readings, forecasts and settings. It finds a forecast
 * or the latest reading of a provider window, builds a window's ordered series and lists the
 * provider windows the dashboard can show. From those it picks the most urgent window, decides the
 * dashboard's focus, repairs a focus left on a disabled provider and runs scenarios.
 * availableSeries is the common base: the focus, urgency and repair choices all read its order,
 * while the Antigravity checks, driven by a tab flag, can take the forecast focus's place.
 */
#include "core/App/ForecastQueries.h"

#include "core/App/AppState.h"
#include "core/Forecasting/ScenarioEngine.h"
#include "core/Presenters/DashboardPresenter.h"
#include "core/Storage/SnapshotStore.h"

#include <algorithm>
#include <limits>

namespace lumetra {

namespace {

// Claude's current model settings count for the scenarios only while this young.
constexpr double kRecentClaudeSettingsSeconds = 3600;

bool contains(const std::vector<WindowKind>& windows, WindowKind window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The first seven-day or weekly window, else the first; none for none.
std::optional<WindowKind> longOrFirst(const std::vector<WindowKind>& windows) {
    auto weekly = std::find_if(windows.begin(), windows.end(), [](WindowKind window) {
        return window == WindowKind::sevenDay || window == WindowKind::weekly;
    });
    if (weekly != windows.end())
        return *weekly;
    return windows.empty() ? std::nullopt : std::optional<WindowKind>(windows.front());
}

} // namespace

// Ranks windows from shortest to longest for sorting; seven-day and weekly share a rank, and
// unknown sorts last, as does any value outside the switch.
int ForecastQueries::windowRank(WindowKind window) {
    switch (window) {
    case WindowKind::fiveHour:
        return 0;
    case WindowKind::sevenDay:
    case WindowKind::weekly:
        return 1;
    case WindowKind::monthly:
        return 2;
    case WindowKind::unknown:
        return 3;
    }
    return 3;
}

std::optional<ForecastResult> ForecastQueries::forecast(Provider provider, WindowKind window) const {
    auto it = forecasts.find(ForecastResult::key(provider, window));
    if (it == forecasts.end())
        return std::nullopt;
    return it->second;
}

std::optional<UsageSnapshot> ForecastQueries::latestSnapshot(Provider provider, WindowKind window) const {
    const UsageSnapshot* latest = nullptr;
    // Linear scan keeping the newest reading; with equal timestamps the first one found stays,
    // because the comparison is strict.
    for (const auto& s : snapshots)
        if (s.provider == provider && s.windowKind == window && (!latest || s.timestamp > latest->timestamp))
            latest = &s;
    return latest ? std::optional<UsageSnapshot>(*latest) : std::nullopt;
}

SnapshotList ForecastQueries::series(Provider provider, WindowKind window) const {
    // Ordered by address and never copied: the list refers to the working readings and keeps them.
    auto series = std::make_shared<SnapshotList::Body>();
    for (const auto& s : snapshots)
        if (s.provider == provider && s.windowKind == window)
            series->readings.push_back(&s);
    SnapshotStore::sortByTimestamp(series->readings);
    series->holders = snapshots.holders();
    return SnapshotList(std::move(series));
}

std::vector<Provider> ForecastQueries::dashboardForecastProviders() const {
    return DashboardPresenter::forecastProviders(settings);
}

std::vector<ForecastQueries::Series> ForecastQueries::availableSeries() const {
    const std::vector<Provider> shown = dashboardForecastProviders();
    // Grok pairs are limited to the windows distinctWindows reports for Grok; other providers pass
    // with any window.
    const std::vector<WindowKind> grokWindows = AppState::distinctWindows(Provider::grok, snapshots);
    // Each pair in the order it first appears, then ordered by window: the same as the readings
    // ordered by window and taken in turn, without ordering the whole journal.
    std::vector<Series> pairs;
    for (const auto& s : snapshots) {
        const Series pair{s.provider, s.windowKind};
        if (std::find(pairs.begin(), pairs.end(), pair) != pairs.end())
            continue;
        if (std::find(shown.begin(), shown.end(), s.provider) == shown.end())
            continue;
        if (s.provider == Provider::grok && !contains(grokWindows, s.windowKind))
            continue;
        pairs.push_back(pair);
    }
    // stable_sort keeps first-appearance order within a rank: a Claude five-hour pair seen before
    // a Codex five-hour pair stays ahead of it, while every five-hour pair moves ahead of every
    // weekly one.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Series& a, const Series& b) {
        return windowRank(a.window) < windowRank(b.window);
    });
    return pairs;
}

std::optional<ForecastQueries::Series> ForecastQueries::mostUrgentSeries() const {
    // A pooled account's windows are shared with the team: this user's pace does not tell their run-out.
    std::optional<bool> skipClaude;
    std::optional<Series> urgent;
    double urgentAt = std::numeric_limits<double>::infinity();
    for (const auto& pair : availableSeries()) {
        if (pair.provider == Provider::claude) {
            if (!skipClaude)
                skipClaude = claudePooledWithoutPlan && claudePooledWithoutPlan();
            if (*skipClaude)
                continue;
        }
        auto found = forecast(pair.provider, pair.window);
        if (!found)
            continue;
        // A forecast already at its limit counts as minus infinity and so beats any run-out time;
        // any other forecast without a run-out time is skipped.
        double at = -std::numeric_limits<double>::infinity();
        if (found->status != ForecastStatus::limited) {
            if (!found->runOutAt)
                continue;
            at = toUnixSeconds(*found->runOutAt);
        }
        // The strict comparison keeps the earlier pair on ties, so the available order breaks
        // them; two limited windows leave the first one urgent.
        if (!urgent || at < urgentAt) {
            urgent = pair;
            urgentAt = at;
        }
    }
    return urgent;
}

WindowKind ForecastQueries::preferredForecastWindow(const std::vector<WindowKind>& windows) const {
    // The focused window is kept when the provider offers it, or when it offers nothing at all;
    // otherwise the first long window, else the first window, is taken, and the list is non-empty
    // at that dereference.
    if (windows.empty() || contains(windows, settings.focusedWindow))
        return settings.focusedWindow;
    return *longOrFirst(windows);
}

std::vector<WindowKind> ForecastQueries::windowsOf(const std::vector<Series>& available,
                                                   Provider provider) const {
    std::vector<WindowKind> windows;
    for (const auto& pair : available)
        if (pair.provider == provider)
            windows.push_back(pair.window);
    return windows;
}

std::optional<ForecastQueries::Series> ForecastQueries::dashboardForecastFocus() const {
    const std::vector<Provider> providers = dashboardForecastProviders();
    // No focus when no provider's forecast is on the dashboard, or when the Antigravity details
    // take its place.
    if (providers.empty() || showsAntigravityDetails())
        return std::nullopt;

    const std::vector<Series> available = availableSeries();
    std::optional<Provider> provider;
    // A focused provider still on the dashboard wins even with automatic focus on; only otherwise
    // do urgency, then the first provider with a series, then the first provider decide.
    if (std::find(providers.begin(), providers.end(), settings.focusedProvider) != providers.end()) {
        provider = settings.focusedProvider;
    } else {
        if (settings.focusAuto)
            if (auto urgent = mostUrgentSeries())
                return urgent;
        for (Provider candidate : providers)
            if (!windowsOf(available, candidate).empty()) {
                provider = candidate;
                break;
            }
        if (!provider)
            provider = providers.front();
    }
    return Series{*provider, preferredForecastWindow(windowsOf(available, *provider))};
}

std::optional<ForecastQueries::FocusRepair>
ForecastQueries::enabledFocusRepair(const std::vector<Provider>& sortedEnabled) const {
    // Nothing to repair while the focused provider is enabled or when no provider is enabled; this
    // check also keeps `front` off an empty list.
    if (settings.enabledProviders.count(settings.focusedProvider) || sortedEnabled.empty())
        return std::nullopt;
    FocusRepair repair{sortedEnabled.front(), std::nullopt};
    const std::vector<WindowKind> windows = windowsOf(availableSeries(), repair.provider);
    // Unlike the dashboard's choice, a provider without a series yet starts on its five-hour window.
    if (!contains(windows, settings.focusedWindow))
        repair.window = longOrFirst(windows).value_or(WindowKind::fiveHour);
    return repair;
}

bool ForecastQueries::dashboardShowsAntigravity() const {
    const auto shown = settings.dashboardProviders();
    return std::find(shown.begin(), shown.end(), DisplayProvider::antigravity) != shown.end();
}

bool ForecastQueries::showsAntigravityDetails() const {
    // Details show only when Antigravity is on the dashboard and either its tab was chosen or no
    // forecast provider remains to show.
    return dashboardShowsAntigravity() && (antigravityTabSelected || dashboardForecastProviders().empty());
}

std::vector<ScenarioResult> ForecastQueries::scenarios(Provider provider, WindowKind window, Date now) const {
    auto baseline = forecast(provider, window);
    auto snapshot = latestSnapshot(provider, window);
    if (!baseline || !snapshot)
        return {};

    // The model and effort in use now matter more than those of the last reading, when they are newer.
    const auto& current = claudeCurrent;
    // The overlay applies only to a Claude reading with a non-empty account key, when the current
    // settings were captured no later than `now`, at most 3600 seconds earlier, and no earlier
    // than the reading's own metadata if it has any.
    if (snapshot->provider == Provider::claude && snapshot->accountKey && !snapshot->accountKey->empty() &&
        current && current->capturedAt && *current->capturedAt <= now &&
        secondsBetween(*current->capturedAt, now) <= kRecentClaudeSettingsSeconds &&
        (!snapshot->metadataAt || *current->capturedAt >= *snapshot->metadataAt)) {
        snapshot->modelId = current->modelId;
        snapshot->modelDisplayName = current->modelDisplayName;
        snapshot->effortLevel = current->effortLevel;
        snapshot->thinkingEnabled = current->thinkingEnabled;
        snapshot->speedMode = current->speedMode;
        snapshot->metadataAt = current->capturedAt;
        // The source defaults to "claude.statusline" and gains ".mixed" only when isMixed is
        // explicitly true.
        snapshot->metadataSource = current->metadataSource.value_or("claude.statusline") +
                                   (current->isMixed == true ? ".mixed" : "");
    }
    // The overlay changes only the returned copy of the latest reading; the readings passed beside
    // it stay as stored.
    return ScenarioEngine::scenarios(*baseline, *snapshot, snapshots.view(), now);
}

} // namespace lumetra
