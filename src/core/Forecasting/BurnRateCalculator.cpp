/*
 * Turns one quota's usage readings, ordered oldest first, into a rate in percentage points per
 * hour. `latestSeriesStart` uses `isResetBoundary` to find where the current window's readings
 * begin, so callers can rate that window alone. `burnRate` hands the readings to `rateFor`, which
 * uses either a fixed look-back (`lookBackRate`) or the rate since the window started
 * (`sinceStartRate`); `smart` tries 1 h, 3 h, 6 h and then window start, in that order. Every rate
 * passes through `finiteRate`, so an infinite or NaN figure comes back as none.
 */
#include "core/Forecasting/BurnRateCalculator.h"

#include <cmath>

namespace lumetra::BurnRateCalculator {

namespace {

constexpr double kResetDrop = 12;            // points of fall that mean a new window
constexpr double kResetMoveSeconds = 600;    // a reset time moving further than this means a new window
constexpr double kMinimumSpanSeconds = 900;  // shorter spans are too noisy to rate
constexpr double kMinimumWindowHours = 0.01; // 36 s into a window is too early to rate from its start

// `rateFor` handles `sinceWindowStart` and `smart` before it asks here, so its dereference of the
// result only meets the five fixed spans.
std::optional<double> lookBackSeconds(ForecastBasis basis) {
    switch (basis) {
    case ForecastBasis::last30m:
        return 1800;
    case ForecastBasis::last1h:
        return 3600;
    case ForecastBasis::last3h:
        return 10800;
    case ForecastBasis::last6h:
        return 21600;
    case ForecastBasis::last24h:
        return 86400;
    case ForecastBasis::sinceWindowStart:
    case ForecastBasis::smart:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<BurnRate> finiteRate(double percentPerHour, std::size_t samples, ForecastBasis basis) {
    // Absurd percentages can overflow the arithmetic; such a rate is no rate at all.
    if (!std::isfinite(percentPerHour))
        return std::nullopt;
    return BurnRate{percentPerHour, static_cast<int>(samples), basis};
}

// Depends on oldest-first order: the first reading within `lookBack` of the newest is the earliest
// one in range. Example: readings 50 min, 20 min and 0 min before the newest, with `last30m`, skip
// the first, so `first` is the one at −20 min. The span is 1200 s, which passes the 900 s minimum,
// and a rise of 3 points gives 3 / (1200/3600) = 9 %/h.
std::optional<BurnRate> lookBackRate(ReadingView series, ForecastBasis basis, double lookBack) {
    const UsageSnapshot& newest = *series.back();
    const Date newestTime = newest.timestamp;
    const UsageSnapshot* first = nullptr;
    std::size_t count = 0;
    for (const UsageSnapshot* reading : series) {
        if (secondsFrom(reading->timestamp, newestTime) > lookBack)
            continue;
        if (!first)
            first = reading;
        ++count;
    }
    if (count < 2)
        return std::nullopt;
    const double span = secondsFrom(first->timestamp, newestTime);
    // The negated form also rejects a NaN span.
    if (!(span >= kMinimumSpanSeconds))
        return std::nullopt;
    return finiteRate((newest.usedPercent - first->usedPercent) / (span / 3600), count, basis);
}

// Reads only the newest reading. Example: a 300-minute window whose reset is 200 minutes after the
// reading began 100 minutes ago, since −12000 s + 18000 s = 6000 s = 1.667 h; 25 % used then gives
// 15 %/h.
std::optional<BurnRate> sinceStartRate(ReadingView series) {
    const UsageSnapshot& newest = *series.back();
    if (!newest.resetAt || !newest.windowDurationMins)
        return std::nullopt;
    // Window start = reset − length; hours since it, kept in doubles so odd lengths cannot overflow.
    const double hours =
        (secondsFrom(*newest.resetAt, newest.timestamp) + *newest.windowDurationMins * 60) / 3600;
    // The negated form also rejects NaN, and any start that lies in the future.
    if (!(hours > kMinimumWindowHours))
        return std::nullopt;
    // The sample count is the size of the whole series, although only the newest reading enters
    // the figure.
    return finiteRate(newest.usedPercent / hours, series.size(), ForecastBasis::sinceWindowStart);
}

// With fewer than two readings, every basis gives none. `smart` recurses only with concrete bases,
// so recursion goes one level deep, and the returned rate names the basis that succeeded.
std::optional<BurnRate> rateFor(ReadingView series, ForecastBasis basis) {
    if (series.size() < 2)
        return std::nullopt;
    if (basis == ForecastBasis::sinceWindowStart)
        return sinceStartRate(series);
    if (basis == ForecastBasis::smart) {
        for (ForecastBasis tried : {ForecastBasis::last1h, ForecastBasis::last3h, ForecastBasis::last6h,
                                    ForecastBasis::sinceWindowStart})
            if (auto rate = rateFor(series, tried))
                return rate;
        return std::nullopt;
    }
    return lookBackRate(series, basis, *lookBackSeconds(basis));
}

} // namespace

// Either test alone marks a boundary. A fall from 40 to 27 counts; a fall from 40 to 28 does not,
// because 28 > 28 is false. The reset-time test applies only when both readings carry a reset
// time.
bool isResetBoundary(const UsageSnapshot& previous, const UsageSnapshot& next) {
    if (previous.usedPercent - kResetDrop > next.usedPercent)
        return true;
    if (previous.resetAt && next.resetAt)
        return std::abs(secondsFrom(*previous.resetAt, *next.resetAt)) > kResetMoveSeconds;
    return false;
}

// The last boundary found wins. The result is 0 when there is no boundary or there are fewer than
// two readings.
std::size_t latestSeriesStart(ReadingView snapshots) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < snapshots.size(); ++i)
        if (isResetBoundary(*snapshots[i - 1], *snapshots[i]))
            start = i;
    return start;
}

// Copies the readings from that index on, keeping their order.
std::vector<UsageSnapshot> latestSeries(const std::vector<UsageSnapshot>& snapshots) {
    const ReadingRefs refs = referencesTo(snapshots);
    const auto start = static_cast<std::ptrdiff_t>(latestSeriesStart(refs));
    return std::vector<UsageSnapshot>(snapshots.begin() + start, snapshots.end());
}

std::optional<BurnRate> burnRate(ReadingView series, ForecastBasis basis, Date /*now*/) {
    return rateFor(series, basis);
}

std::optional<BurnRate> burnRate(const std::vector<UsageSnapshot>& series, ForecastBasis basis, Date now) {
    const ReadingRefs refs = referencesTo(series);
    return burnRate(refs, basis, now);
}

} // namespace lumetra::BurnRateCalculator
