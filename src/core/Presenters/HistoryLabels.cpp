#include "core/Presenters/HistoryLabels.h"

#include "core/Forecasting/UsageHistory.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Providers/DemoProvider.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace lumetra::HistoryLabels {

namespace {

constexpr int kAverageDays = 7;
constexpr int kTrendWeeks = 4;
constexpr std::int64_t kTrendMinimumPrevious = 99999;
constexpr double kTrendMinimumShare = 0.05;
constexpr double kWeekSeconds = 604800;
constexpr double kThirtyDaysSeconds = 2592000;
constexpr int kPeakBlockHours = 4;
constexpr double kClaudeLiveAge = 1200;
constexpr double kCodexLiveAge = 120;
constexpr double kMonthlyLiveAge = 2100; // grok and copilot
constexpr double kAntigravityLiveAge = 360;
constexpr double kDemoSpendCodexWeek = 11;
constexpr double kDemoSpendOtherWeek = 23;
constexpr double kDemoSpendToday = 4;
constexpr double kDemoSpendThirtyDays = 146;

std::string ago(double seconds) {
    return TimeFormatting::countdown(Seconds(seconds)) + " ago";
}

// The newest matching reading; the earlier one wins a tie.
template <typename Pred>
const UsageSnapshot* newest(const std::vector<UsageSnapshot>& snapshots, Pred matches) {
    const UsageSnapshot* best = nullptr;
    for (const auto& snapshot : snapshots)
        if (matches(snapshot) && (!best || snapshot.timestamp > best->timestamp))
            best = &snapshot;
    return best;
}

template <typename Cost> double sumOver(const std::vector<Provider>& providers, Cost cost) {
    double dollars = 0;
    for (Provider provider : providers)
        dollars += cost(provider);
    return dollars;
}

} // namespace

std::optional<ClaudeExtraUsage> claudeExtraUsage(bool demoMode, bool claudeEnabled,
                                                 const std::optional<ClaudeExtraUsage>& providerExtraUsage,
                                                 const std::optional<ClaudeExtraUsage>& published) {
    if (demoMode || !claudeEnabled || !providerExtraUsage || providerExtraUsage != published)
        return std::nullopt;
    return published;
}

double avgDailyTokens(Provider provider, bool demoMode, const UsageHistory& history, Date now) {
    if (!demoMode)
        return history.averageDailyTokens(provider, kAverageDays, now);
    const auto series = DemoProvider::dailySeries(provider, kAverageDays);
    if (series.empty())
        return 0;
    double sum = 0;
    for (const auto& day : series)
        sum += static_cast<double>(day.tokens);
    return sum / static_cast<double>(series.size());
}

std::vector<Provider> dashboardHistoryProviders(const std::vector<Provider>& forecastProviders,
                                                const UsageHistory& history, Date now) {
    std::vector<Provider> shown;
    for (Provider provider : forecastProviders) {
        const auto series = history.recentSeries(provider, kAverageDays, now);
        if (std::any_of(series.begin(), series.end(), [](const auto& day) { return day.tokens > 0; }))
            shown.push_back(provider);
    }
    return shown;
}

WeekTrend weekTrend(std::vector<std::int64_t> weeks) {
    WeekTrend trend;
    if (weeks.empty())
        return trend;
    trend.thisWeek = weeks.back();
    if (weeks.size() >= 2) {
        const std::int64_t previous = weeks[weeks.size() - 2];
        if (previous > kTrendMinimumPrevious &&
            static_cast<double>(previous) >= kTrendMinimumShare * static_cast<double>(trend.thisWeek))
            trend.deltaPct =
                static_cast<double>(trend.thisWeek - previous) / static_cast<double>(previous) * 100;
    }
    trend.weeks = std::move(weeks);
    return trend;
}

WeekTrend weekTrend(Provider provider, const UsageHistory& history, Date now) {
    return weekTrend(history.weeklyTotals(provider, kTrendWeeks, now));
}

std::string spendThisWeek(Provider provider, const Spend& spend, const UsageHistory& history, Date now) {
    const double dollars = spend.demoMode
                               ? (provider == Provider::codex ? kDemoSpendCodexWeek : kDemoSpendOtherWeek)
                               : history.costUSD(provider, addSeconds(now, -kWeekSeconds));
    return NumberFormatting::money(dollars, spend.gbp);
}

std::string spendTodayTotal(const Spend& spend, const UsageHistory& history, Date now) {
    return NumberFormatting::money(
        spend.demoMode
            ? kDemoSpendToday
            : sumOver(spend.forecastProviders, [&](Provider p) { return history.costOnDay(p, now); }),
        spend.gbp);
}

std::string spendLast30DaysTotal(const Spend& spend, const UsageHistory& history, Date now) {
    const Date since = addSeconds(now, -kThirtyDaysSeconds);
    return NumberFormatting::money(
        spend.demoMode
            ? kDemoSpendThirtyDays
            : sumOver(spend.forecastProviders, [&](Provider p) { return history.costUSD(p, since); }),
        spend.gbp);
}

std::optional<std::string> peakWindowText(std::optional<std::pair<int, int>> window) {
    if (!window)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:00\u2013%02d:00", window->first, window->second % 24);
    return std::string(text);
}

std::optional<std::string> peakUsageWindowLabel(const std::vector<Provider>& forecastProviders,
                                                const UsageHistory& history) {
    const std::set<Provider> providers(forecastProviders.begin(), forecastProviders.end());
    return peakWindowText(history.peakWindow(kPeakBlockHours, providers));
}

std::string antigravityFreshnessLabel(const AntigravityUsage& usage, std::optional<Date> fetchedAt,
                                      bool showPartnerModels, Date at) {
    const AntigravityUsage shown = usage.forDashboard(showPartnerModels);
    switch (shown.kind()) {
    case AntigravityUsage::Kind::unavailable:
        return "unavailable";
    case AntigravityUsage::Kind::loading:
        return "checking";
    case AntigravityUsage::Kind::current:
        break;
    }
    bool anyOpenWindow = false;
    for (const auto& group : shown.groups())
        for (const auto& bucket : group.buckets)
            anyOpenWindow = anyOpenWindow || !bucket.reset || *bucket.reset > at;
    if (!anyOpenWindow || !fetchedAt)
        return "awaiting refresh";
    const double age = secondsBetween(*fetchedAt, at);
    return age < kAntigravityLiveAge ? "live" : "as of " + ago(age);
}

std::optional<std::string> freshnessLabel(Provider provider, const Freshness& input) {
    if (input.demoMode)
        return "demo";
    if (input.quotaUnavailable || !input.workingSnapshots)
        return std::nullopt;
    const auto& snapshots = *input.workingSnapshots;

    if (provider == Provider::claude) {
        const UsageSnapshot* live = newest(snapshots, [](const UsageSnapshot& s) {
            return s.provider == Provider::claude && ClaudeEstimator::isLiveSource(s.source);
        });
        if (!live) {
            const bool estimated = std::any_of(snapshots.begin(), snapshots.end(),
                                               [](const auto& s) { return s.provider == Provider::claude; });
            return estimated ? std::optional<std::string>("estimated") : std::nullopt;
        }
        const double age = secondsBetween(live->timestamp, input.now);
        if (input.healthError)
            return "stale \u00b7 synced " + ago(age);
        return age < kClaudeLiveAge ? "live" : "synced " + ago(age);
    }

    const UsageSnapshot* latest =
        newest(snapshots, [provider](const UsageSnapshot& s) { return s.provider == provider; });
    if (!latest)
        return std::nullopt;
    const double age = secondsBetween(latest->timestamp, input.now);
    const std::string asOf = "as of " + ago(age);
    if (input.healthError)
        return "stale \u00b7 " + asOf;
    const double liveAge = provider == Provider::codex ? kCodexLiveAge : kMonthlyLiveAge;
    return age < liveAge ? "live" : asOf;
}

} // namespace lumetra::HistoryLabels
