#pragma once

#include "core/Models/ClaudeExtraUsage.h"
#include "core/Models/Enumerations.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Providers/Antigravity/AntigravityUsage.h"

#include <cstdint>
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

double avgDailyTokens(Provider provider, bool demoMode, const UsageHistory& history, Date now);

// Those of `forecastProviders`, in order, with tokens on one of the last 7 calendar days.
std::vector<Provider> dashboardHistoryProviders(const std::vector<Provider>& forecastProviders,
                                                const UsageHistory& history, Date now);

// Four weekly totals up to now, oldest first.
WeekTrend weekTrend(Provider provider, const UsageHistory& history, Date now);
WeekTrend weekTrend(std::vector<std::int64_t> weeks);

struct Spend {
    bool demoMode = false;
    bool gbp = false;
    std::vector<Provider> forecastProviders; // the dashboard's providers
};
std::string spendThisWeek(Provider provider, const Spend& spend, const UsageHistory& history, Date now);
std::string spendTodayTotal(const Spend& spend, const UsageHistory& history, Date now);
std::string spendLast30DaysTotal(const Spend& spend, const UsageHistory& history, Date now);

// "14:00–18:00" for the busiest four hours of the day over the dashboard's providers.
std::optional<std::string> peakUsageWindowLabel(const std::vector<Provider>& forecastProviders,
                                                const UsageHistory& history);
std::optional<std::string> peakWindowText(std::optional<std::pair<int, int>> window);

// "live", "as of 7m ago", "awaiting refresh", "checking" or "unavailable".
std::string antigravityFreshnessLabel(const AntigravityUsage& usage, std::optional<Date> fetchedAt,
                                      bool showPartnerModels, Date at);

struct Freshness {
    bool demoMode = false;
    bool quotaUnavailable = false; // a reason is published for the provider
    bool healthError = false;      // the provider's health is in error
    const std::vector<UsageSnapshot>* workingSnapshots = nullptr;
    Date now;
};
// "live", "synced 25m ago", "as of 3m ago", "stale · …", "estimated", "demo"; none without readings.
std::optional<std::string> freshnessLabel(Provider provider, const Freshness& input);

} // namespace lumetra::HistoryLabels
