/*
 * Projects a provider's long quota window to its reset. `project` first asks `RecentQuotaForecast`
 * for a projection built from the quota readings themselves; when it gets one, it copies it out
 * along with the count of active days. Otherwise it uses a token model: points per token taken
 * from this window's use, times a daily token rate from the local history, over the effective days
 * left until reset, scaled by effort and calibration. When `debug` is set and a sink is given, the
 * token model's figures go through `traceLines` to the sink, one line at a time.
 */
#include "core/Forecasting/CalibratedForecast.h"

#include "core/Forecasting/ReadingSeries.h"
#include "core/Forecasting/RecentQuotaForecast.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumetra::CalibratedForecast {

// Relaxed loads are enough, because the flag only decides whether to print and guards no other
// data.
std::atomic<bool> debug{false};

namespace {

using NumberFormatting::fixed;

constexpr int kHistoryDays = 7;
constexpr double kRecencyDecay = 0.6;
// Passed as the sample count of the remaining-days curve, whose points become `projectedCurve`.
constexpr int kRemainingSamples = 40;
constexpr int kElapsedSamples = 1;
// A lower bound on elapsed days, so that `used / elapsed` never divides by zero.
constexpr double kLeastElapsedDays = 0.0001;
// Below three-quarters of an effective day, the realised rate is not allowed to replace the base
// rate.
constexpr double kTrustDays = 0.75;
constexpr double kSecondsPerDay = 86400;

// Truncated toward zero. Values beyond the 64-bit range (one token costing almost nothing gives a huge
// "1% costs" figure) are clamped before the conversion, and a NaN shows as 0.
std::string whole(double value) {
    // NaN is caught here because it fails both comparisons below and would otherwise reach the
    // cast.
    if (std::isnan(value))
        return "0";
    // No `long long` holds 2^63, so `>= top` catches every value the cast would overflow. Example:
    // a `pctPerToken` of 1e-30 gives 1e30, which prints as the largest `long long`.
    constexpr double top = 9223372036854775807.0; // rounds to 2^63
    long long truncated;
    if (value >= top)
        truncated = std::numeric_limits<long long>::max();
    else if (value <= -top)
        truncated = std::numeric_limits<long long>::min();
    else
        truncated = static_cast<long long>(std::trunc(value));
    return std::to_string(truncated);
}

// A curve's last point carries the cumulative effective days, so that is the total; an empty curve
// gives 0.
double lastDays(const std::vector<UsageHistoryQueries::CurvePoint>& curve) {
    return curve.empty() ? 0 : curve.back().days;
}

} // namespace

std::vector<std::string> traceLines(const Trace& t) {
    // Guarded so that zero raw days shows a shrink of 0 rather than a division by zero.
    const double shrink = t.rawDaysRemaining == 0 ? 0 : t.effectiveDays / t.rawDaysRemaining;
    const double projected = t.used + t.projectedAdditional;
    return {
        "  windowStart=" + formatISO8601(t.windowStart) + "  windowMins=" + whole(t.windowMins),
        "  used=" + fixed(t.used, 3) + "%  tokensThisWindow=" + std::to_string(t.tokensThisWindow),
        "  pctPerToken=" + fixed(t.pctPerToken, 6) + "  (=> 1% costs ~" + whole(1 / t.pctPerToken) +
            " tokens)",
        "  baselineDaily(7d avg)=" + whole(t.baselineDaily) + "  recentDaily(weighted)=" +
            whole(t.recentDaily) + "  => fallbackDaily=" + whole(t.fallbackDaily),
        "  rawDaysRemaining=" + fixed(t.rawDaysRemaining, 3) + "  effectiveDays(hour+weekday weighted)=" +
            fixed(t.effectiveDays, 3) + "  shrink=" + fixed(shrink, 3) + "x",
        "  elapsedEff=" + fixed(t.elapsedEffectiveDays, 3) + "d  baseRate=" + fixed(t.baseRate, 3) +
            "%/eff-day  realisedRate=" + fixed(t.realisedRate, 3) + "%/eff-day  trust=" +
            (t.trust ? "true" : "false") + "  => rate=" + fixed(t.rate, 3) + "%/eff-day",
        "  projectedAdditional = rate*effectiveDays*effort*calib = " + fixed(t.projectedAdditional, 3) + "%",
        "  => projected used at reset = " + fixed(t.used, 3) + "% + " + fixed(t.projectedAdditional, 3) +
            "% = " + fixed(projected, 3) + "%  (" + fixed(100 - projected, 3) + "% left)",
    };
}

std::optional<CalibratedProjection> project(Provider provider, const UsageSnapshot& longSnapshot,
                                            const UsageHistoryQueries& history, ReadingView quotaSnapshots,
                                            double effortScale, double calibrationFactor, Date now,
                                            const TraceSink& trace) {
    // The negated test also rejects a NaN window length.
    if (!longSnapshot.resetAt || !longSnapshot.windowDurationMins || !(*longSnapshot.windowDurationMins > 0))
        return std::nullopt;
    const Date resetAt = *longSnapshot.resetAt;
    const double windowMins = *longSnapshot.windowDurationMins;

    // Asked before any token figures are used, and its answer takes priority over the token model.
    auto recent = RecentQuotaForecast::project(longSnapshot, quotaSnapshots, now);

    // Through plain seconds: a window length read from a damaged journal must not overflow a date.
    const Date windowStart = fromUnixSeconds(toUnixSeconds(resetAt) - windowMins * 60);
    const std::int64_t tokensThisWindow = history.tokens(provider, windowStart);
    const double used = longSnapshot.usedPercent;
    const double baselineDaily = history.averageDailyTokens(provider, kHistoryDays, now);
    int activeDays = 0;
    // Counts days that spent any tokens in the last seven. The count is reported on both paths.
    for (const auto& day : history.recentSeries(provider, kHistoryDays, now))
        if (day.tokens > 0)
            ++activeDays;

    if (recent) {
        CalibratedProjection result;
        result.projectedUsedAtReset = recent->projectedUsedAtReset;
        result.activeDays = activeDays;
        result.usageAheadOfUsual = recent->usageAheadOfUsual;
        result.projectedCurve = recent->projectedCurve;
        result.quotaEvidenceStart = recent->evidenceStart;
        result.quotaEvidenceEnd = recent->evidenceEnd;
        result.quotaHistoryDays = recent->observedDays;
        return result;
    }

    // Without positive tokens, use and baseline, the per-token cost and the base rate would be
    // zero or undefined.
    if (!(tokensThisWindow > 0) || !(used > 0) || !(baselineDaily > 0))
        return std::nullopt;
    const double recentDaily = history.recencyWeightedDailyTokens(provider, kHistoryDays, kRecencyDecay, now);
    const double pctPerToken = used / static_cast<double>(tokensThisWindow);
    // Whichever of the two daily figures is larger wins, so a quiet recent spell never pulls the
    // projection below the seven-day average.
    const double fallbackDaily = recentDaily <= baselineDaily ? baselineDaily : recentDaily;
    const auto curve = history.effectiveDaysCurve(provider, now, resetAt, true, kRemainingSamples);
    const double effectiveDays = lastDays(curve);
    // Example: 20 % used over 2,000,000 tokens gives 1e-5 %/token; with 500,000 tokens a day, that
    // is 5 %/eff-day.
    const double baseRate = pctPerToken * fallbackDaily;

    const auto elapsedCurve = history.effectiveDaysCurve(provider, windowStart, now, true, kElapsedSamples);
    // Falls back to wall-clock days when the history yields no elapsed curve.
    double elapsed =
        elapsedCurve.empty() ? secondsFrom(windowStart, now) / kSecondsPerDay : lastDays(elapsedCurve);
    elapsed = std::max(elapsed, kLeastElapsedDays);
    const double realisedRate = used / elapsed;
    const bool trust = elapsed >= kTrustDays;
    // The realised rate replaces the base rate only when it is trusted and higher, so this path
    // never projects below the base rate. Example: 20 % over 2 effective days is 10, which beats
    // 5, so the rate is 10.
    const double rate = trust && realisedRate > baseRate ? realisedRate : baseRate;
    const double scale = effortScale * calibrationFactor;
    // Example: 10 %/eff-day × 3 effective days × scale 1 adds 30, so 20 % used projects to 50 % at
    // reset.
    const double projectedAdditional = rate * effectiveDays * scale;

    if (trace && debug.load(std::memory_order_relaxed)) {
        Trace figures{
            windowStart,        windowMins,    used,
            tokensThisWindow,   pctPerToken,   baselineDaily,
            recentDaily,        fallbackDaily, std::max(0.0, secondsFrom(now, resetAt)) / kSecondsPerDay,
            effectiveDays,      elapsed,       baseRate,
            realisedRate,       trust,         rate,
            projectedAdditional};
        for (const auto& line : traceLines(figures))
            trace(line);
    }

    CalibratedProjection result;
    result.projectedUsedAtReset = used + projectedAdditional;
    result.activeDays = activeDays;
    result.projectedCurve.reserve(curve.size());
    for (const auto& point : curve)
        result.projectedCurve.push_back({point.date, used + point.days * rate * scale});
    return result;
}

} // namespace lumetra::CalibratedForecast
