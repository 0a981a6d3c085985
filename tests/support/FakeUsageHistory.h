/*
 * Stands in for the usage-history queries with public fields that the test sets directly. Only the
 * token sum and the effective-days curve compute anything; the other queries return their field
 * unchanged. Tokens are keyed by whole minute, so additions within the same minute add up.
 */
#pragma once

#include "core/Forecasting/UsageHistoryQueries.h"

#include <cmath>
#include <map>

namespace lumetra::testing {

// A usage history with figures set by the test. Tokens sit in per-minute buckets as in the real one;
// the effective-days curve counts `effectiveDayShare` effective days per calendar day.
class FakeUsageHistory final : public UsageHistoryQueries {
public:
    std::map<std::int64_t, std::int64_t> minuteTokens; // minute number since 1970 -> tokens
    double averageDaily = 0;
    double recencyWeighted = 0;
    std::vector<DayTokens> series;
    double effectiveDayShare = 1;

    // Calls at 12:00:10 and 12:00:50 land in the same bucket.
    void addTokens(Date at, std::int64_t count) { minuteTokens[minuteOf(at)] += count; }

    std::int64_t tokens(Provider, Date since) const override {
        std::int64_t sum = 0;
        // lower_bound includes the bucket of `since` itself, so tokens earlier in that same minute
        // count too. Nothing after `since` is excluded.
        for (auto it = minuteTokens.lower_bound(minuteOf(since)); it != minuteTokens.end(); ++it)
            sum += it->second;
        return sum;
    }
    double averageDailyTokens(Provider, int, Date) const override { return averageDaily; }
    std::vector<DayTokens> recentSeries(Provider, int, Date) const override { return series; }
    double recencyWeightedDailyTokens(Provider, int, double, Date) const override { return recencyWeighted; }
    std::vector<CurvePoint> effectiveDaysCurve(Provider, Date from, Date to, bool,
                                               int samples) const override {
        std::vector<CurvePoint> curve;
        const double span = toUnixSeconds(to) - toUnixSeconds(from);
        // Written as a negation so that a NaN span also gives an empty curve, as does `to` at or
        // before `from`.
        if (!(span > 0))
            return curve;
        // Gives steps+1 evenly spaced points from `from` to `to` inclusive. A two-day span with
        // samples 4 and a share of 0.5 gives values 0, 0.25, 0.5, 0.75 and 1.
        const int steps = samples < 1 ? 1 : samples;
        for (int i = 0; i <= steps; ++i) {
            const double fraction = double(i) / steps;
            curve.push_back({fromUnixSeconds(toUnixSeconds(from) + span * fraction),
                             span * fraction / 86400 * effectiveDayShare});
        }
        return curve;
    }

private:
    static std::int64_t minuteOf(Date date) {
        // floor rather than truncation, so times before 1970 fall into the earlier minute.
        return static_cast<std::int64_t>(std::floor(toUnixSeconds(date) / 60));
    }
};

} // namespace lumetra::testing
