/*
 * Computes pace figures for one usage reading. It works out how far through its window the reading
 * is and the usage an even spread would predict by now. It then takes the gap between the two, the
 * days to reset, a per-day allowance and a projected end. A verdict and a one-line summary are
 * chosen by comparing the gap with a 5-point band on either side.
 */
#include "core/Forecasting/PaceCalculator.h"

#include "core/Forecasting/ReadingSeries.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>

namespace lumetra::PaceCalculator {

namespace {

constexpr double kBand = 5;
constexpr double kLeastRatioForProjection = 0.01;
constexpr double kProjectedEndCap = 140;
constexpr double kLeastAllowanceDays = 0.1;
constexpr double kMinutesPerDay = 1440;
constexpr double kSecondsPerDay = 86400;

std::string oneDecimalPercent(double value) {
    return NumberFormatting::fixed(value, 1) + "%";
}

} // namespace

PaceResult pace(const UsageSnapshot& snapshot, Date now) {
    PaceResult result;
    // A missing reset, a missing window, or a window that is zero, negative or NaN returns the
    // default result with only the summary set. The `!(x > 0)` form is what also catches NaN.
    if (!snapshot.resetAt || !snapshot.windowDurationMins || !(*snapshot.windowDurationMins > 0)) {
        result.summary = "Pace unavailable (no window data).";
        return result;
    }
    const Date resetAt = *snapshot.resetAt;
    const double windowMins = *snapshot.windowDurationMins;
    const double windowSeconds = windowMins * 60;
    // Measured from the reset so that a huge window length cannot overflow a date.
    const double elapsed = secondsFrom(resetAt, now) + windowSeconds;

    // Clamped to [0, 1]. For example, a 5-hour window that resets in 2 hours has elapsed 3 hours,
    // which gives a ratio of 0.6 and an ideal usage of 60.
    result.elapsedRatio = windowSeconds > 0 ? std::max(std::min(elapsed / windowSeconds, 1.0), 0.0) : 0;
    result.idealUsageNow = result.elapsedRatio * 100;
    result.paceDelta = snapshot.usedPercent - result.idealUsageNow;
    const double untilReset = secondsFrom(now, resetAt) / kSecondsPerDay;
    result.daysRemaining = untilReset > 0 ? untilReset : 0;
    // Days left are floored at 0.1 for this division, so 30 points remaining just before reset
    // gives 300 per day instead of dividing by zero.
    result.remainingDailyAllowance =
        snapshot.remainingPercent / std::max(result.daysRemaining, kLeastAllowanceDays);
    // No projection is made below 1% elapsed, where dividing by the tiny ratio would blow up.
    // Otherwise 30 used at ratio 0.6 projects 50, and every projection is kept within 0 to 140.
    if (result.elapsedRatio > kLeastRatioForProjection)
        result.projectedEnd =
            std::min(std::max(snapshot.usedPercent / result.elapsedRatio, 0.0), kProjectedEndCap);

    if (result.paceDelta > kBand) {
        result.verdict = PaceResult::Verdict::overPace;
        // The daily budget is 100 spread over the window's days and is never more than 100. A
        // 7-day window (10080 minutes) gives about 14.3%.
        const double dailyBudget = 100 / std::max(windowMins / kMinutesPerDay, 1.0);
        result.summary = "Over pace by " + NumberFormatting::signedPoints(result.paceDelta) +
                         ". Daily budget ~" + oneDecimalPercent(dailyBudget) + ".";
    } else if (result.paceDelta < -kBand) {
        result.verdict = PaceResult::Verdict::underPace;
        result.summary = "Under pace by " + NumberFormatting::signedPoints(result.paceDelta) +
                         ". Headroom of ~" + NumberFormatting::percent(result.remainingDailyAllowance) +
                         "/day.";
    } else {
        result.verdict = PaceResult::Verdict::onPace;
        result.summary =
            "On pace. ~" + NumberFormatting::percent(result.remainingDailyAllowance) + "/day available.";
    }
    return result;
}

} // namespace lumetra::PaceCalculator
