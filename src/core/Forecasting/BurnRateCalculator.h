#pragma once

#include "core/Forecasting/ReadingSeries.h"
#include "core/Models/Enumerations.h"
#include "core/Models/UsageSnapshot.h"

#include <optional>
#include <vector>

namespace lumetra::BurnRateCalculator {

// How fast use has been rising over one look-back basis.
struct BurnRate {
    double percentPerHour = 0; // percentage points per hour; zero or negative when use stayed level or fell
    int sampleCount = 0;       // readings the rate rests on
    ForecastBasis basis = ForecastBasis::last1h; // the concrete basis that produced the rate, never smart

    bool operator==(const BurnRate&) const = default;
};

// The readings since the window last reset, in input order. The input belongs to one quota and is
// ordered oldest first.
std::vector<UsageSnapshot> latestSeries(const std::vector<UsageSnapshot>& snapshots);

// The rate over `basis`, or none when the series cannot support one. `now` is not read: staleness is
// the caller's judgement.
std::optional<BurnRate> burnRate(const std::vector<UsageSnapshot>& series, ForecastBasis basis, Date now);

// The same over references, for callers that must not copy readings. `latestSeriesStart` is the index
// at which the latest series begins (0 for an empty view).
std::size_t latestSeriesStart(ReadingView snapshots);
// Whether a window reset lies between two adjacent readings of one quota: use fell by more than 12 points,
// or both carry reset times more than 600 s apart.
bool isResetBoundary(const UsageSnapshot& previous, const UsageSnapshot& next);
std::optional<BurnRate> burnRate(ReadingView series, ForecastBasis basis, Date now);

} // namespace lumetra::BurnRateCalculator
