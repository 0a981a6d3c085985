#pragma once

#include "core/Forecasting/UsageHistoryQueries.h"
#include "core/Models/ClaudeExtraUsage.h"
#include "core/Models/Enumerations.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Providers/Antigravity/AntigravityUsage.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumetra {
class UsageHistory;
}

namespace lumetra::HistoryLabels {

// The figures and short texts the dashboard's history cards and provider cards show. Pure: the
// application state passes what it has published, the usage history and the time, and nothing is kept.
// In demo mode the money figures are fixed so that a fresh dashboard has something to show.

struct WeekTrend {
    std::int64_t thisWeek = 0;
    // Only against a previous week big enough to compare with.
    std::optional<double> deltaPct;
    std::vector<std::int64_t> weeks; // oldest first

    bool operator==(const WeekTrend&) const = default;
};

// The extra usage to show: the published one only while the live Claude provider still reports exactly
// it. `providerExtraUsage` is that provider's current value, none without a live provider.
std::optional<ClaudeExtraUsage> claudeExtraUsage(bool demoMode, bool claudeEnabled,
                                                 const std::optional<ClaudeExtraUsage>& providerExtraUsage,
                                                 const std::optional<ClaudeExtraUsage>& published);

// What the history cards read of the local usage history for one provider, at one moment: read once per
// refresh off the main thread, so that the cards never query the history themselves.
struct ProviderHistory {
    std::vector<UsageHistoryQueries::DayTokens> days; // the last seven calendar days, oldest first
    double averageDailyTokens = 0;                    // over those of the seven with tokens
    std::vector<std::int64_t> weeks;                  // four weekly totals, oldest first
    double costThisWeekUSD = 0;                       // the last seven days
    double costTodayUSD = 0;
    double costLast30DaysUSD = 0;
    std::array<std::int64_t, 24> hours{}; // by hour of the day; codex and claude only

    bool operator==(const ProviderHistory&) const = default;
};
using HistoryFigures = std::map<Provider, ProviderHistory>;

// The figures of `providers` at `now`. Reads the history's totals under its lock; no file is read.
HistoryFigures figures(const std::vector<Provider>& providers, const UsageHistory& history, Date now);

double avgDailyTokens(Provider provider, bool demoMode, const HistoryFigures& figures);

// Those of `forecastProviders`, in order, with tokens on one of the last 7 calendar days.
std::vector<Provider> dashboardHistoryProviders(const std::vector<Provider>& forecastProviders,
                                                const HistoryFigures& figures);

// Four weekly totals up to now, oldest first.
WeekTrend weekTrend(Provider provider, const HistoryFigures& figures);
WeekTrend weekTrend(std::vector<std::int64_t> weeks);

struct Spend {
    bool demoMode = false;
    bool gbp = false;
    std::vector<Provider> forecastProviders; // the dashboard's providers
};
std::string spendThisWeek(Provider provider, const Spend& spend, const HistoryFigures& figures);
std::string spendTodayTotal(const Spend& spend, const HistoryFigures& figures);
std::string spendLast30DaysTotal(const Spend& spend, const HistoryFigures& figures);

// "14:00–18:00" for the busiest four hours of the day over the dashboard's providers.
std::optional<std::string> peakUsageWindowLabel(const std::vector<Provider>& forecastProviders,
                                                const HistoryFigures& figures);
std::optional<std::string> peakWindowText(std::optional<std::pair<int, int>> window);

// "live", "as of 7m ago", "awaiting refresh", "checking" or "unavailable".
std::string antigravityFreshnessLabel(const AntigravityUsage& usage, std::optional<Date> fetchedAt,
                                      bool showPartnerModels, Date at);

struct Freshness {
    bool demoMode = false;
    bool quotaUnavailable = false; // a reason is published for the provider
    bool healthError = false;      // the provider's health is in error
    const SnapshotList* workingSnapshots = nullptr;
    Date now;
};
// "live", "synced 25m ago", "as of 3m ago", "stale · …", "estimated", "demo"; none without readings.
std::optional<std::string> freshnessLabel(Provider provider, const Freshness& input);

} // namespace lumetra::HistoryLabels
