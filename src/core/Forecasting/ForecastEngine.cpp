/*
 * Forecasts how full a provider's quota window will be at its reset, working on pointers to the
 * caller's readings. forecast filters readings to one provider and window up to `now`, keeps the
 * newest series since the last reset and projects its burn rate linearly to the reset time.
 * selection does the same on a time-sorted copy; for long windows it then picks an anchor reading,
 * may swap in a calibrated projection, recomputes status with weeklyStatus, and lets
 * conservativeFromReadings adopt a recent daily pace when that predicts a worse outcome.
 */
#include "core/Forecasting/ForecastEngine.h"

#include "core/Forecasting/BurnRateCalculator.h"
#include "core/Forecasting/RecentQuotaForecast.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cmath>

namespace lumetra::ForecastEngine {

namespace {

using NumberFormatting::percent;
using TimeFormatting::countdown;
using TimeFormatting::relativeCountdown;

// Burn rates at or below this many percent per hour are treated as no burn at all.
constexpr double kNoBurnPercentPerHour = 0.01;
// A limit reached within one hour, and before reset, reports limitLikely.
constexpr double kLimitSoonSeconds = 3600;
constexpr double kWatchPercent = 80;
constexpr double kInactiveWindowMaxAge = 1200; // s: an empty five-hour report is only trusted while fresh
// Readings whose reset times differ by at most ten minutes count as the same window.
constexpr double kSameResetSeconds = 600;
constexpr double kRecentReadingMaxAge = 3600; // s: the daily pace is only trusted while a reading is fresh
// The daily pace looks back at most one day from the newest reading, and needs at least 18 hours
// between its two readings.
constexpr double kDailyPaceLookBack = 86'400;
constexpr double kDailyPaceMinimumSpan = 64'800; // 18 h

// A reading whose use is not a number cannot take part in any forecast.
bool usable(const UsageSnapshot& s) {
    return std::isfinite(s.usedPercent);
}

// The reading's own remaining percentage; a damaged value falls back to what its use implies.
double remainingOf(const UsageSnapshot& s) {
    if (std::isfinite(s.remainingPercent))
        return s.remainingPercent;
    // For example, a use of 130 gives 0 and a use of -5 gives 100.
    return std::clamp(100 - s.usedPercent, 0.0, 100.0);
}

std::optional<Seconds> asSeconds(std::optional<double> seconds) {
    return seconds ? std::optional<Seconds>(*seconds) : std::nullopt;
}

bool byTime(const UsageSnapshot* a, const UsageSnapshot* b) {
    return a->timestamp < b->timestamp;
}

void sortByTime(ReadingRefs& readings) {
    // Journal order is almost always time order already.
    if (!std::is_sorted(readings.begin(), readings.end(), byTime))
        std::stable_sort(readings.begin(), readings.end(), byTime);
}

// The provider window's readings up to now, in input order.
ReadingRefs matchingReadings(Provider provider, WindowKind window, ReadingView snapshots, Date now) {
    ReadingRefs matching;
    for (const UsageSnapshot* s : snapshots)
        if (s->provider == provider && s->windowKind == window && s->timestamp <= now && usable(*s))
            matching.push_back(s);
    return matching;
}

// The readings of `reference`'s quota since its window last reset, from time-ordered readings. Walked
// from the newest back to the last reset, so that earlier windows cost nothing; `keep` may end the walk
// early by answering false.
template <typename Keep>
ReadingRefs latestQuotaSeries(ReadingView sorted, const UsageSnapshot& reference, Keep keep) {
    ReadingRefs series;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        const UsageSnapshot& s = **it;
        // Readings of another quota are skipped without ending the walk.
        if (!RecentQuotaForecast::sameQuota(s, reference))
            continue;
        // `series.back()` is the oldest reading kept so far, so the walk stops at the first older
        // reading that lies across a reset from it.
        if (!series.empty() && BurnRateCalculator::isResetBoundary(s, *series.back()))
            break;
        if (!keep(s))
            break;
        series.push_back(&s);
    }
    // Collected newest first, returned oldest first.
    std::reverse(series.begin(), series.end());
    return series;
}

} // namespace

ReadingRefs latestSeries(ReadingView matching) {
    ReadingRefs sorted(matching.begin(), matching.end());
    sortByTime(sorted);
    if (sorted.empty())
        return sorted;
    // The newest reading defines the quota, and every reading of it is kept until a reset
    // boundary.
    return latestQuotaSeries(sorted, *sorted.back(), [](const UsageSnapshot&) { return true; });
}

namespace {

ForecastStatus levelStatus(double used) {
    return used >= kWatchPercent ? ForecastStatus::watch : ForecastStatus::safe;
}

ForecastResult forecastFromMatching(Provider provider, WindowKind window, ReadingView matching,
                                    ForecastBasis basis, Date now) {
    ForecastResult result;
    result.provider = provider;
    result.windowKind = window;
    result.basis = basis;

    // Empty when no reading matched, so every later step has at least one reading.
    const ReadingRefs series = latestSeries(matching);
    if (series.empty()) {
        result.currentUsedPercent = 0;
        result.currentRemainingPercent = 100;
        result.confidence = SourceConfidence::low;
        result.status = ForecastStatus::noData;
        result.humanSummary = "Not enough activity to forecast yet.";
        return result;
    }

    const UsageSnapshot& latest = *series.back();
    const double used = latest.usedPercent;
    result.currentUsedPercent = used;
    result.currentRemainingPercent = remainingOf(latest);
    std::optional<double> untilReset;
    // Negative once the reset time has passed.
    if (latest.resetAt)
        untilReset = secondsFrom(now, *latest.resetAt);

    // A passed reset wins over a reached limit: the next reading decides.
    if (latest.resetAt && *latest.resetAt <= now) {
        result.resetAt = latest.resetAt;
        result.timeUntilReset = asSeconds(untilReset);
        result.confidence = SourceConfidence::low;
        result.status = ForecastStatus::noData;
        result.humanSummary = "Waiting for the first reading after reset.";
        return result;
    }

    // A reported rate-limit counts as limited even below 100 percent.
    if (used >= 100 || latest.rateLimitReachedType) {
        result.resetAt = latest.resetAt;
        result.timeUntilReset = asSeconds(untilReset);
        result.projectedUsedAtReset = 100;
        result.projectedRemainingAtReset = 0;
        result.estimatedTimeToLimit = Seconds(0);
        result.limitBeforeReset = true;
        result.confidence = latest.sourceConfidence;
        result.status = ForecastStatus::limited;
        result.humanSummary = "Limit reached. Resets " + relativeCountdown(asSeconds(untilReset)) + ".";
        return result;
    }

    if (!latest.resetAt) {
        result.confidence = SourceConfidence::low;
        result.status = ForecastStatus::noData;
        // Only a fresh, high-confidence claude.oauth reading of exactly zero use, under 20 minutes
        // old, is read as an inactive five-hour window.
        const bool inactiveFiveHour = provider == Provider::claude && window == WindowKind::fiveHour &&
                                      used == 0 && latest.source == "claude.oauth" &&
                                      latest.sourceConfidence == SourceConfidence::high &&
                                      secondsFrom(latest.timestamp, now) < kInactiveWindowMaxAge;
        if (inactiveFiveHour) {
            result.isInactiveWindow = true;
            result.humanSummary = "No active five-hour window reported.";
        } else {
            result.humanSummary = "Current usage " + percent(used) + ". Reset time unknown.";
        }
        return result;
    }

    const Date resetAt = *latest.resetAt;
    const double T = *untilReset;
    result.resetAt = resetAt;
    result.timeUntilReset = Seconds(T);

    // For long windows the smart basis means measuring since the window started.
    const ForecastBasis effective =
        basis == ForecastBasis::smart && isLongWindow(window) ? ForecastBasis::sinceWindowStart : basis;
    const auto rate = BurnRateCalculator::burnRate(series, effective, now);

    // Captures `result` by reference, so the reset fields set above survive; it returns a copy.
    const auto tooLittleActivity = [&] {
        result.projectedUsedAtReset = used;
        result.projectedRemainingAtReset = std::max(0.0, remainingOf(latest));
        result.confidence = SourceConfidence::low;
        result.status = levelStatus(used);
        result.humanSummary = "Not enough activity to forecast yet. Current " + percent(used) + ".";
        return result;
    };
    if (!rate)
        return tooLittleActivity();

    if (rate->percentPerHour <= kNoBurnPercentPerHour) {
        result.burnRatePercentPerHour = 0;
        result.projectedUsedAtReset = used;
        result.projectedRemainingAtReset = std::max(0.0, remainingOf(latest));
        result.confidence = confidenceFromSamples(rate->sampleCount);
        result.status = levelStatus(used);
        result.humanSummary = "No recent burn. Holding at " + percent(used) + ".";
        result.projectedCurve = std::vector<ForecastCurvePoint>{{now, used}, {resetAt, used}};
        return result;
    }

    const double r = rate->percentPerHour;
    // Q is seconds until 100 percent and P the use at reset. With use 40, rate 5 %/h and 10 h
    // left: Q = 60/5*3600 = 43200 s (12 h), P = 40 + 10*5 = 90, so no limit before reset and
    // status watch.
    const double Q = (100 - used) / r * 3600;
    const double P = used + T / 3600 * r;
    // Only absurd percentages overflow here; they cannot be projected.
    if (!std::isfinite(Q) || !std::isfinite(P))
        return tooLittleActivity();
    const bool limitBeforeReset = T > Q;

    result.burnRatePercentPerHour = r;
    result.projectedUsedAtReset = P;
    result.projectedRemainingAtReset = std::max(0.0, 100 - P);
    result.limitBeforeReset = limitBeforeReset;
    if (limitBeforeReset) {
        result.estimatedTimeToLimit = Seconds(Q);
        result.runOutAt = addSeconds(now, Q);
    }
    result.confidence = confidenceFromSamples(rate->sampleCount);
    // limitLikely needs both a limit before reset and less than an hour to it; otherwise an
    // overshooting projection is risky.
    if (Q < kLimitSoonSeconds && limitBeforeReset)
        result.status = ForecastStatus::limitLikely;
    else if (P > 100)
        result.status = ForecastStatus::risky;
    else
        result.status = levelStatus(P);
    result.sampleCount = rate->sampleCount;
    result.projectedCurve = std::vector<ForecastCurvePoint>{{now, used}, {resetAt, P}};
    result.humanSummary = "At " + std::string(basisLabel(rate->basis)) + " pace: ~" + percent(P) +
                          " at reset (est.)" +
                          (limitBeforeReset ? " · limit in ~" + countdown(Seconds(Q))
                                            : std::string(" · limit not before reset"));
    return result;
}

// Only a smart, long-window forecast with a finite projection and a future reset can be replaced
// by the recent daily pace.
ForecastResult conservativeFromReadings(const ForecastResult& forecast, ReadingView snapshots, Date now) {
    if (forecast.basis != ForecastBasis::smart || !isLongWindow(forecast.windowKind))
        return forecast;
    if (forecast.status == ForecastStatus::noData || forecast.status == ForecastStatus::limited)
        return forecast;
    if (!forecast.projectedUsedAtReset || !std::isfinite(*forecast.projectedUsedAtReset))
        return forecast;
    if (!forecast.resetAt || !(*forecast.resetAt > now))
        return forecast;
    const Date R = *forecast.resetAt;
    const double c = forecast.currentUsedPercent;

    ReadingRefs sameWindow;
    // Low-confidence readings and readings without a reset time are ignored.
    for (const UsageSnapshot* s : snapshots)
        if (s->provider == forecast.provider && s->windowKind == forecast.windowKind &&
            s->sourceConfidence != SourceConfidence::low && s->timestamp <= now && s->resetAt &&
            std::abs(secondsFrom(*s->resetAt, R)) <= kSameResetSeconds)
            sameWindow.push_back(s);
    sortByTime(sameWindow);
    // An hour-old newest reading is too stale to trust the daily pace.
    if (sameWindow.empty() || secondsFrom(sameWindow.back()->timestamp, now) > kRecentReadingMaxAge)
        return forecast;
    const UsageSnapshot& newest = *sameWindow.back();

    // The base is the first reading of the newest one's series within a day of it and inside its window.
    // Both bounds fail for every older reading once they fail for one, which ends the walk.
    const UsageSnapshot* base = nullptr;
    // The returned series is unused; only `base` matters, and since the walk runs newest first it
    // ends on the oldest accepted reading.
    latestQuotaSeries(sameWindow, newest, [&](const UsageSnapshot& s) {
        if (secondsFrom(s.timestamp, newest.timestamp) > kDailyPaceLookBack)
            return false;
        // The second bound keeps `s` no earlier than one window duration before the newest
        // reading's reset, that is inside its window.
        if (newest.resetAt && newest.windowDurationMins &&
            !(secondsFrom(s.timestamp, *newest.resetAt) <= *newest.windowDurationMins * 60))
            return false;
        base = &s;
        return true;
    });
    if (!base)
        return forecast;
    const double span = secondsFrom(base->timestamp, newest.timestamp);
    // Fewer than 18 hours between the readings, or falling use, leaves the forecast unchanged.
    if (span < kDailyPaceMinimumSpan || !std::isfinite(newest.usedPercent) ||
        !std::isfinite(base->usedPercent) || newest.usedPercent < base->usedPercent)
        return forecast;

    // For example, base 20 percent and newest 38 percent a day later give 0.75 %/h; with c = 40
    // and 48 h to reset, P = 76.
    const double r = (newest.usedPercent - base->usedPercent) / (span / 3600);
    const double untilReset = secondsFrom(now, R);
    const double P = c + untilReset / 3600 * r;
    if (!std::isfinite(r) || !std::isfinite(P))
        return forecast;
    std::optional<Date> recentRunOut;
    // Linear from c now to P at reset: c = 60, P = 120 and 48 h left give a crossing after
    // 48*40/60 = 32 h.
    if (P > 100 && c < 100 && P > c)
        recentRunOut = addSeconds(now, untilReset * (100 - c) / (P - c));

    ForecastResult result = forecast;
    // The usual projection is kept for display even when the recent pace is not adopted.
    result.usualProjectedUsedAtReset = forecast.projectedUsedAtReset;
    // With an existing run-out only an earlier one is adopted; otherwise a recent run-out or any
    // higher projection is adopted.
    const bool adopt = forecast.runOutAt ? (recentRunOut && *recentRunOut < *forecast.runOutAt)
                                         : (recentRunOut || P > *forecast.projectedUsedAtReset);
    if (!adopt)
        return result;
    result.usesRecentDailyPace = true;
    result.burnRatePercentPerHour = r;
    result.projectedUsedAtReset = P;
    result.projectedRemainingAtReset = std::max(0.0, 100 - P);
    result.runOutAt = recentRunOut;
    result.limitBeforeReset = recentRunOut.has_value();
    result.estimatedTimeToLimit =
        recentRunOut ? std::optional<Seconds>(secondsFrom(now, *recentRunOut)) : std::nullopt;
    result.status = weeklyStatus(c, P);
    result.confidence = SourceConfidence::medium;
    result.projectedCurve = std::vector<ForecastCurvePoint>{{now, c}, {R, P}};
    result.humanSummary = "If recent daily usage continues: approx " + percent(P) + " used at reset (est.).";
    return result;
}

// A projection handed in by a caller is applied only when every figure in it is a number.
bool applicable(const CalibratedProjection& calibration) {
    if (!std::isfinite(calibration.projectedUsedAtReset))
        return false;
    return std::all_of(calibration.projectedCurve.begin(), calibration.projectedCurve.end(),
                       [](const ForecastCurvePoint& p) { return std::isfinite(p.usedPercent); });
}

void applyCalibration(ForecastResult& f, const CalibratedProjection& calibration, const UsageSnapshot& anchor,
                      Date now, const ConfidenceTest& reliableConfidence) {
    const double C = calibration.projectedUsedAtReset;
    const bool fromQuota = calibration.quotaEvidenceStart.has_value();
    // A quota-based projection starts from its curve's first point, any other from the anchor
    // reading's use.
    const double startValue = fromQuota && !calibration.projectedCurve.empty()
                                  ? calibration.projectedCurve.front().usedPercent
                                  : anchor.usedPercent;
    f.currentUsedPercent = startValue;
    f.currentRemainingPercent = std::max(0.0, 100 - startValue);
    f.resetAt = anchor.resetAt;
    f.timeUntilReset =
        anchor.resetAt ? std::optional<Seconds>(secondsFrom(now, *anchor.resetAt)) : std::nullopt;
    f.projectedUsedAtReset = C;
    f.projectedRemainingAtReset = std::max(0.0, 100 - C);
    f.burnRatePercentPerHour.reset();
    if (f.timeUntilReset && f.timeUntilReset->count() > 0) {
        // The implied pace from start to C over the time to reset: 30 to 70 percent over 20 h
        // gives 2 %/h.
        const double rate = (C - startValue) / (f.timeUntilReset->count() / 3600);
        if (std::isfinite(rate))
            f.burnRatePercentPerHour = rate;
    }
    f.projectedCurve = calibration.projectedCurve;
    f.hasUsualPatternHistory = true;
    f.baselineEvidenceStart = calibration.quotaEvidenceStart;
    f.baselineEvidenceEnd = calibration.quotaEvidenceEnd;
    // The run-out comes from the projection's own curve, not from the rate above.
    f.runOutAt = runOut(calibration.projectedCurve);
    f.limitBeforeReset = f.runOutAt.has_value();
    f.estimatedTimeToLimit =
        f.runOutAt ? std::optional<Seconds>(secondsFrom(now, *f.runOutAt)) : std::nullopt;
    f.humanSummary = (fromQuota ? "From your recent quota usage: ~" : "From your usage history: ~") +
                     percent(C) + " used at reset (est.).";
    // Seven or more days of quota history give high, other quota evidence medium, otherwise active
    // days decide; with fewer than three active days the earlier confidence is kept.
    if (calibration.quotaHistoryDays >= 7.0)
        f.confidence = SourceConfidence::high;
    else if (fromQuota)
        f.confidence = SourceConfidence::medium;
    else if (calibration.activeDays >= 5)
        f.confidence = SourceConfidence::high;
    else if (calibration.activeDays >= 3)
        f.confidence = SourceConfidence::medium;
    // A high Claude confidence is lowered only when a reliability test is supplied and it answers
    // false.
    if (f.provider == Provider::claude && f.confidence == SourceConfidence::high && reliableConfidence &&
        !reliableConfidence())
        f.confidence = SourceConfidence::medium;
}

} // namespace

std::string_view basisLabel(ForecastBasis basis) {
    switch (basis) {
    case ForecastBasis::last30m:
        return "30m";
    case ForecastBasis::last1h:
        return "1h";
    case ForecastBasis::last3h:
        return "3h";
    case ForecastBasis::last6h:
        return "6h";
    case ForecastBasis::last24h:
        return "24h";
    case ForecastBasis::sinceWindowStart:
        return "Start";
    case ForecastBasis::smart:
        return "Smart";
    }
    // Reached only for a value outside the listed enumerators.
    return "Smart";
}

ForecastResult forecast(Provider provider, WindowKind window, const std::vector<UsageSnapshot>& snapshots,
                        ForecastBasis basis, Date now) {
    return forecast(provider, window, referencesTo(snapshots), basis, now);
}

ForecastResult forecast(Provider provider, WindowKind window, ReadingView snapshots, ForecastBasis basis,
                        Date now) {
    const ReadingRefs matching = matchingReadings(provider, window, snapshots, now);
    return forecastFromMatching(provider, window, matching, basis, now);
}

Selection selection(Provider provider, WindowKind window, const std::vector<UsageSnapshot>& snapshots,
                    ForecastBasis basis, Date now, bool allowCalibration,
                    const ConfidenceTest& reliableConfidence, const Projection& projection) {
    return selection(provider, window, referencesTo(snapshots), basis, now, allowCalibration,
                     reliableConfidence, projection);
}

Selection selection(Provider provider, WindowKind window, ReadingView snapshots, ForecastBasis basis,
                    Date now, bool allowCalibration, const ConfidenceTest& reliableConfidence,
                    const Projection& projection) {
    // Every step below orders the readings by time with a stable sort, and every tie rule picks by input
    // order among equal times, so one stable sort up front serves them all.
    ReadingRefs matching = matchingReadings(provider, window, snapshots, now);
    sortByTime(matching);
    Selection result{forecastFromMatching(provider, window, matching, basis, now), std::nullopt,
                     std::nullopt};
    ForecastResult& f = result.forecast;
    // The steps below apply only to long windows whose forecast has data and is not already
    // limited, which also means `matching` is not empty.
    if (!isLongWindow(window) || f.status == ForecastStatus::noData || f.status == ForecastStatus::limited)
        return result;

    // Latest and anchor: the greatest timestamp, the first of equals. Walked newest first, stopping below
    // the first anchor candidate's time.
    auto latestAt = matching.end() - 1;
    while (latestAt != matching.begin() && (*(latestAt - 1))->timestamp == (*latestAt)->timestamp)
        --latestAt;
    const UsageSnapshot* latest = *latestAt;
    // A running-window candidate has non-low confidence, a known reset and duration, a reset in
    // the future at most one window duration away, and the same quota as the latest reading.
    const auto inRunningWindow = [&](const UsageSnapshot& s) {
        if (s.sourceConfidence == SourceConfidence::low || !s.resetAt || !s.windowDurationMins)
            return false;
        const double untilReset = secondsFrom(now, *s.resetAt);
        return untilReset <= *s.windowDurationMins * 60 && untilReset > 0 &&
               RecentQuotaForecast::sameQuota(s, *latest);
    };
    const UsageSnapshot* anchor = nullptr;
    // Among equal timestamps the walk keeps overwriting `anchor`, so it ends on the first
    // candidate in input order at the newest candidate time.
    for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
        if (anchor && (*it)->timestamp < anchor->timestamp)
            break;
        if (inRunningWindow(**it))
            anchor = *it;
    }
    // Without a running-window candidate the latest reading serves as the anchor.
    if (!anchor)
        anchor = latest;
    result.anchor = *anchor;

    // A caller-supplied projection takes precedence over defaultProjection.
    if (allowCalibration)
        result.calibration =
            projection ? projection(*anchor, matching, now) : defaultProjection(*anchor, matching, now);
    // A calibration is computed whenever allowed but replaces the forecast only for the smart
    // basis.
    if (basis == ForecastBasis::smart && result.calibration && applicable(*result.calibration))
        applyCalibration(f, *result.calibration, *anchor, now, reliableConfidence);

    // Every long-window forecast reaching here gets its status from weeklyStatus, replacing the
    // status set by forecastFromMatching.
    f.status = weeklyStatus(f.currentUsedPercent, f.projectedUsedAtReset.value_or(f.currentUsedPercent));
    f = conservativeFromReadings(f, matching, now);
    return result;
}

ForecastResult conservative(const ForecastResult& forecast, const std::vector<UsageSnapshot>& snapshots,
                            Date now) {
    return conservativeFromReadings(forecast, referencesTo(snapshots), now);
}

ForecastResult conservative(const ForecastResult& forecast, ReadingView snapshots, Date now) {
    return conservativeFromReadings(forecast, snapshots, now);
}

// For example, 4 samples give low, 5 to 23 medium, and 24 or more high.
SourceConfidence confidenceFromSamples(int samples) {
    if (samples < 5)
        return SourceConfidence::low;
    if (samples < 24)
        return SourceConfidence::medium;
    return SourceConfidence::high;
}

// Returns the interpolated time of the first segment rising from below 100 to 100 or more; 80 then
// 120 over 10 h crosses after 5 h.
std::optional<Date> runOut(const std::vector<ForecastCurvePoint>& curve) {
    if (curve.size() < 2)
        return std::nullopt;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const ForecastCurvePoint& a = curve[i - 1];
        const ForecastCurvePoint& b = curve[i];
        if (!(a.usedPercent < 100 && b.usedPercent >= 100))
            continue;
        const double offset =
            secondsFrom(a.date, b.date) * (100 - a.usedPercent) / (b.usedPercent - a.usedPercent);
        if (!std::isfinite(offset))
            return std::nullopt;
        const Date crossing = addSeconds(a.date, offset);
        // A crossing at or after the curve's last point counts as no run-out.
        if (crossing < curve.back().date)
            return crossing;
        return std::nullopt;
    }
    return std::nullopt;
}

// 95 to 100 projected is watch; only a current use of 100 or more is limited.
ForecastStatus weeklyStatus(double currentUsedPercent, double projectedUsedPercent) {
    if (currentUsedPercent >= 100)
        return ForecastStatus::limited;
    if (projectedUsedPercent > 100)
        return ForecastStatus::risky;
    if (projectedUsedPercent >= 95)
        return ForecastStatus::watch;
    return ForecastStatus::safe;
}

// activeDays is set to zero, so applyCalibration derives confidence from the quota history fields
// instead.
std::optional<CalibratedProjection> defaultProjection(const UsageSnapshot& anchor, ReadingView snapshots,
                                                      Date now) {
    const auto recent = RecentQuotaForecast::project(anchor, snapshots, now);
    if (!recent)
        return std::nullopt;
    CalibratedProjection projection;
    projection.projectedUsedAtReset = recent->projectedUsedAtReset;
    projection.activeDays = 0;
    projection.usageAheadOfUsual = recent->usageAheadOfUsual;
    projection.projectedCurve = recent->projectedCurve;
    projection.quotaEvidenceStart = recent->evidenceStart;
    projection.quotaEvidenceEnd = recent->evidenceEnd;
    projection.quotaHistoryDays = recent->observedDays;
    return projection;
}

} // namespace lumetra::ForecastEngine
