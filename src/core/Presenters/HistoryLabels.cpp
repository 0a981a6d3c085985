/*
 * Works out the history-based numbers and labels of the dashboard cards: per-provider figures, the
 * weekly trend, spend totals formatted as money, the peak usage hours and the freshness labels.
 * `figures` is the only function here that queries `UsageHistory`. The others read its result
 * through `of`, which gives all zeros for a provider that was not read. Demo mode swaps in fixed
 * or demo-provider values for spend and averages. Freshness labels take the newest matching
 * snapshot and compare its age with the provider's live age in `ProviderRegistry`.
 */
#include "core/Presenters/HistoryLabels.h"

#include "core/Forecasting/UsageHistory.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Providers/DemoProvider.h"
#include "core/Providers/ProviderRegistry.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace lumetra::HistoryLabels {

namespace {

// Days covered by the recent series and the daily average.
constexpr int kAverageDays = 7;
constexpr int kTrendWeeks = 4;
// The previous week needs more than this many tokens before a change percentage shows.
constexpr std::int64_t kTrendMinimumPrevious = 99999;
// It must also be at least 5% of this week, which caps a shown rise at 1900%.
constexpr double kTrendMinimumShare = 0.05;
constexpr double kWeekSeconds = 604800;
constexpr double kThirtyDaysSeconds = 2592000;
// Hours in the peak block that the peak label names.
constexpr int kPeakBlockHours = 4;
constexpr double kDemoSpendToday = 4;
constexpr double kDemoSpendThirtyDays = 146;

std::string ago(double seconds) {
    return TimeFormatting::countdown(Seconds(seconds)) + " ago";
}

// The newest matching reading; the earlier one wins a tie.
template <typename Pred> const UsageSnapshot* newest(const SnapshotList& snapshots, Pred matches) {
    const UsageSnapshot* best = nullptr;
    // The strict `>` keeps the earlier snapshot on equal timestamps.
    for (const auto& snapshot : snapshots)
        if (matches(snapshot) && (!best || snapshot.timestamp > best->timestamp))
            best = &snapshot;
    return best;
}

// A provider's figures; all zero for one that was not read.
const ProviderHistory& of(const HistoryFigures& figures, Provider provider) {
    // A function-local static gives a lasting object to return by reference for a provider that is
    // missing.
    static const ProviderHistory none;
    const auto found = figures.find(provider);
    return found == figures.end() ? none : found->second;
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
    // Any mismatch between the provider's extra usage and the published one gives none, as do demo
    // mode and a disabled Claude.
    if (demoMode || !claudeEnabled || !providerExtraUsage || providerExtraUsage != published)
        return std::nullopt;
    return published;
}

HistoryFigures figures(const std::vector<Provider>& providers, const UsageHistory& history, Date now) {
    HistoryFigures all;
    // Both windows are rolling, counted back from `now`.
    const Date weekAgo = addSeconds(now, -kWeekSeconds);
    const Date thirtyDaysAgo = addSeconds(now, -kThirtyDaysSeconds);
    for (Provider provider : providers) {
        // `operator[]` creates the provider's entry; a provider listed twice fills the same entry
        // again.
        ProviderHistory& figures = all[provider];
        figures.days = history.recentSeries(provider, kAverageDays, now);
        figures.averageDailyTokens = history.averageDailyTokens(provider, kAverageDays, now);
        figures.weeks = history.weeklyTotals(provider, kTrendWeeks, now);
        figures.costThisWeekUSD = history.costUSD(provider, weekAgo);
        figures.costTodayUSD = history.costOnDay(provider, now);
        figures.costLast30DaysUSD = history.costUSD(provider, thirtyDaysAgo);
        figures.hours = history.hourOfDayTokens(provider);
    }
    return all;
}

double avgDailyTokens(Provider provider, bool demoMode, const HistoryFigures& figures) {
    if (!demoMode)
        return of(figures, provider).averageDailyTokens;
    const auto series = DemoProvider::dailySeries(provider, kAverageDays);
    // An empty demo series gives 0 rather than a division by zero.
    if (series.empty())
        return 0;
    double sum = 0;
    for (const auto& day : series)
        sum += static_cast<double>(day.tokens);
    return sum / static_cast<double>(series.size());
}

std::vector<Provider> dashboardHistoryProviders(const std::vector<Provider>& forecastProviders,
                                                const HistoryFigures& figures) {
    std::vector<Provider> shown;
    for (Provider provider : forecastProviders) {
        const auto& days = of(figures, provider).days;
        // A provider shows only if one of its last seven days has tokens; the order of
        // `forecastProviders` is kept.
        if (std::any_of(days.begin(), days.end(), [](const auto& day) { return day.tokens > 0; }))
            shown.push_back(provider);
    }
    return shown;
}

WeekTrend weekTrend(std::vector<std::int64_t> weeks) {
    WeekTrend trend;
    if (weeks.empty())
        return trend;
    trend.thisWeek = weeks.back();
    // Example: weeks ending in 200000, 250000. The previous week passes both checks (above 99999
    // and at least 12500), so `deltaPct` is 25.
    if (weeks.size() >= 2) {
        const std::int64_t previous = weeks[weeks.size() - 2];
        if (previous > kTrendMinimumPrevious &&
            static_cast<double>(previous) >= kTrendMinimumShare * static_cast<double>(trend.thisWeek))
            trend.deltaPct =
                static_cast<double>(trend.thisWeek - previous) / static_cast<double>(previous) * 100;
    }
    // The weeks are moved in only after `thisWeek` and `previous` have been read from them.
    trend.weeks = std::move(weeks);
    return trend;
}

WeekTrend weekTrend(Provider provider, const HistoryFigures& figures) {
    return weekTrend(of(figures, provider).weeks);
}

std::string spendThisWeek(Provider provider, const Spend& spend, const HistoryFigures& figures) {
    // In demo mode the week's spend comes from the registry row's demo figure, not from history.
    const double dollars = spend.demoMode ? ProviderRegistry::row(provider).demo.weekSpendUSD
                                          : of(figures, provider).costThisWeekUSD;
    return NumberFormatting::money(dollars, spend.gbp);
}

std::string spendTodayTotal(const Spend& spend, const HistoryFigures& figures) {
    return NumberFormatting::money(
        spend.demoMode
            ? kDemoSpendToday
            : sumOver(spend.forecastProviders, [&](Provider p) { return of(figures, p).costTodayUSD; }),
        spend.gbp);
}

std::string spendLast30DaysTotal(const Spend& spend, const HistoryFigures& figures) {
    return NumberFormatting::money(
        spend.demoMode
            ? kDemoSpendThirtyDays
            : sumOver(spend.forecastProviders, [&](Provider p) { return of(figures, p).costLast30DaysUSD; }),
        spend.gbp);
}

std::optional<std::string> peakWindowText(std::optional<std::pair<int, int>> window) {
    if (!window)
        return std::nullopt;
    char text[32];
    // `% 24` turns an end hour of 24 into 00: (20, 24) reads "20:00–00:00".
    std::snprintf(text, sizeof text, "%02d:00\u2013%02d:00", window->first, window->second % 24);
    return std::string(text);
}

std::optional<std::string> peakUsageWindowLabel(const std::vector<Provider>& forecastProviders,
                                                const HistoryFigures& figures) {
    // A set, so a provider listed twice adds its hours only once.
    const std::set<Provider> providers(forecastProviders.begin(), forecastProviders.end());
    // Value-initialised so every hour slot starts at 0.
    UsageHistory::HourTotals slots{};
    for (Provider provider : providers)
        for (std::size_t hour = 0; hour < slots.size(); ++hour)
            slots[hour] += of(figures, provider).hours[hour];
    return peakWindowText(UsageHistory::peakWindow(kPeakBlockHours, slots));
}

std::string antigravityFreshnessLabel(const AntigravityUsage& usage, std::optional<Date> fetchedAt,
                                      bool showPartnerModels, Date at) {
    // Partner models are filtered out first, so a hidden bucket cannot keep the label current.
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
    // When every bucket has reset, or no fetch time is known, the label asks for a refresh instead
    // of giving an age.
    if (!anyOpenWindow || !fetchedAt)
        return "awaiting refresh";
    const double age = secondsBetween(*fetchedAt, at);
    return age < ProviderRegistry::row(DisplayProvider::antigravity).liveAgeSeconds ? "live"
                                                                                    : "as of " + ago(age);
}

std::optional<std::string> freshnessLabel(Provider provider, const Freshness& input) {
    // Demo mode wins over everything, then a missing or unavailable quota gives no label.
    if (input.demoMode)
        return "demo";
    if (input.quotaUnavailable || !input.workingSnapshots)
        return std::nullopt;
    const auto& snapshots = *input.workingSnapshots;

    if (provider == Provider::claude) {
        // For Claude, only snapshots from a live source give the age.
        const UsageSnapshot* live = newest(snapshots, [](const UsageSnapshot& s) {
            return s.provider == Provider::claude && ClaudeEstimator::isLiveSource(*s.source);
        });
        if (!live) {
            const bool estimated = std::any_of(snapshots.begin(), snapshots.end(),
                                               [](const auto& s) { return s.provider == Provider::claude; });
            // With no live Claude reading, any other Claude snapshot makes the label "estimated".
            return estimated ? std::optional<std::string>("estimated") : std::nullopt;
        }
        const double age = secondsBetween(live->timestamp, input.now);
        // A health error wins over the live age: the label turns stale and keeps the sync age.
        if (input.healthError)
            return "stale \u00b7 synced " + ago(age);
        return age < ProviderRegistry::row(provider).liveAgeSeconds ? "live" : "synced " + ago(age);
    }

    // Other providers use their newest snapshot whatever its source.
    const UsageSnapshot* latest =
        newest(snapshots, [provider](const UsageSnapshot& s) { return s.provider == provider; });
    if (!latest)
        return std::nullopt;
    const double age = secondsBetween(latest->timestamp, input.now);
    const std::string asOf = "as of " + ago(age);
    if (input.healthError)
        return "stale \u00b7 " + asOf;
    return age < ProviderRegistry::row(provider).liveAgeSeconds ? "live" : asOf;
}

} // namespace lumetra::HistoryLabels
