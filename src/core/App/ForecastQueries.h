#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/SettingsModels.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Providers/Claude/ClaudeEstimator.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// The questions the views and the refresh ask of the published values of the last applied refresh:
// which forecast and readings belong to a window, which windows the dashboard can show, which runs out
// first and which the dashboard focuses on. A view over values it does not own; no effects.
struct ForecastQueries {
    // A provider window the dashboard can show.
    struct Series {
        Provider provider = Provider::codex;
        WindowKind window = WindowKind::fiveHour;
        bool operator==(const Series&) const = default;
    };
    // Where the focus moves when the focused provider is switched off: the window only when it changes.
    struct FocusRepair {
        Provider provider = Provider::codex;
        std::optional<WindowKind> window;
        bool operator==(const FocusRepair&) const = default;
    };

    const AppSettings& settings;
    SnapshotList snapshots;                                 // the working snapshots, in their order
    const std::map<std::string, ForecastResult>& forecasts; // keyed "claude-sevenDay"
    const std::optional<ClaudeEstimator::CurrentSettings>& claudeCurrent;
    bool antigravityTabSelected = false;
    // Whether the Claude account is pooled (team, enterprise) without a personal plan; asked only when a
    // Claude window could be the most urgent. Absent: not pooled.
    std::function<bool()> claudePooledWithoutPlan;

    std::optional<ForecastResult> forecast(Provider provider, WindowKind window) const;
    // The newest reading of one window; of equal timestamps the first in the list.
    std::optional<UsageSnapshot> latestSnapshot(Provider provider, WindowKind window) const;
    // The readings of one window, oldest first; equal timestamps keep their list order.
    SnapshotList series(Provider provider, WindowKind window) const;
    // The enabled quota providers shown on the dashboard, in the order codex, claude, grok, copilot.
    std::vector<Provider> dashboardForecastProviders() const;
    // The windows of the dashboard's providers by window rank; within one rank in the order of their
    // first reading. Grok only with the window of its newest reading.
    std::vector<Series> availableSeries() const;
    // A limited window first, else the earliest projected run-out; of equal times the first in
    // availableSeries. Windows not projected to run out, and a pooled Claude account's, take no part.
    std::optional<Series> mostUrgentSeries() const;
    // The focused window when the provider has it (or has none), else its first seven-day or weekly
    // window, else its first.
    WindowKind preferredForecastWindow(const std::vector<WindowKind>& windows) const;
    // What the dashboard's forecast card shows; none while it shows Antigravity instead.
    std::optional<Series> dashboardForecastFocus() const;
    // None while the focused provider is enabled or no provider is.
    std::optional<FocusRepair> enabledFocusRepair(const std::vector<Provider>& sortedEnabled) const;
    bool showsAntigravityDetails() const;
    // What-if answers for one window, with Claude's current model settings laid over the newest reading
    // when they are at most an hour old and newer than it.
    std::vector<ScenarioResult> scenarios(Provider provider, WindowKind window, Date now) const;

    // Five-hour 0, seven-day and weekly 1, monthly 2, unknown 3.
    static int windowRank(WindowKind window);

private:
    std::vector<WindowKind> windowsOf(const std::vector<Series>& available, Provider provider) const;
    bool dashboardShowsAntigravity() const;
};

} // namespace lumetra
