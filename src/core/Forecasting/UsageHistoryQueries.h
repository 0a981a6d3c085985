#pragma once

#include "core/Forecasting/UsageTokenSource.h"

#include <string>
#include <vector>

namespace lumetra {

// The usage-history queries that the long-window projection asks. The history answers them from its
// in-memory totals under its own lock, so they may be called from the compute queue.
class UsageHistoryQueries : public UsageTokenSource {
public:
    struct DayTokens {
        std::string day; // "2025-03-04" in the history's time zone
        std::int64_t tokens = 0;
        bool operator==(const DayTokens&) const = default;
    };
    struct CurvePoint {
        Date date;
        double days = 0; // effective days from the curve's start up to `date`
    };

    // Mean of the daily totals of the days with tokens among the last `lastDays` days; 0 when none has.
    virtual double averageDailyTokens(Provider provider, int lastDays, Date now) const = 0;
    // The last `days` calendar days ending with today, oldest first, 0 for days without tokens.
    virtual std::vector<DayTokens> recentSeries(Provider provider, int days, Date now) const = 0;
    // Active days weighted newest first: 1, decay, decay², …; 0 without tokens.
    virtual double recencyWeightedDailyTokens(Provider provider, int lastDays, double decay,
                                              Date now) const = 0;
    // `samples` + 1 points (at least 2) from `from` to `to` with the cumulative effective days; empty when
    // `to` is not after `from`.
    virtual std::vector<CurvePoint> effectiveDaysCurve(Provider provider, Date from, Date to,
                                                       bool weekdayWeighted, int samples) const = 0;
};

} // namespace lumetra
