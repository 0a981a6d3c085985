/*
 * Turns a chart's inputs into what the usage chart draws and says: the readings as a line, the
 * forecast curve up to the run-out, an optional straight even-pace line, a status colour and a
 * spoken summary. Each function reads only the `Input` it is given, plus the clock and time zone
 * for the text, so none depends on another having run first. `accessibleName` prefixes
 * `accessibleSummary`, which words each percentage through `percentText`.
 */
#include "core/Presenters/RangeChartPresenter.h"

#include "core/Presenters/Palette.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cmath>

namespace lumetra::RangeChartPresenter {

namespace {

// Not below 0; a value that is not a number stays one, so it reads "—" rather than a made-up 0%.
double notNegative(double value) {
    return std::isnan(value) ? value : std::max(0.0, value);
}

} // namespace

std::vector<ChartPoint> actual(const Input& input) {
    std::vector<ChartPoint> points;
    points.reserve(input.series.size());
    for (const UsageSnapshot& reading : input.series)
        points.push_back({reading.timestamp, reading.usedPercent});
    return points;
}

std::vector<ChartPoint> forecastPts(const Input& input) {
    if (!input.forecast || !input.forecast->projectedCurve)
        return {};
    const auto& curve = *input.forecast->projectedCurve;
    const std::optional<Date>& runOut = input.forecast->runOutAt;
    std::vector<ChartPoint> points;
    // One slot more than the curve, for the run-out point that may follow it.
    points.reserve(curve.size() + 1);
    for (const ForecastCurvePoint& point : curve) {
        // Curve points at or after the run-out are dropped, so the line ends exactly there: a
        // curve at 10:00, 11:00 and 12:00 with a run-out at 11:30 keeps 10:00 and 11:00, then gets
        // (11:30, 100).
        if (runOut && point.date >= *runOut)
            break;
        points.push_back({point.date, point.usedPercent});
    }
    // The closing point is always 100, whatever the curve's last value was.
    if (runOut)
        points.push_back({*runOut, 100});
    return points;
}

std::vector<ChartPoint> idealPts(const Input& input) {
    if (!input.showIdealPace || !input.forecast || !input.forecast->resetAt || input.series.empty() ||
        !input.series.back().windowDurationMins)
        return {};
    const Date reset = *input.forecast->resetAt;
    // The window start is the reset less the latest reading's window length: 300 minutes puts
    // (start, 0) 18,000 seconds before (reset, 100).
    return {{addSeconds(reset, -*input.series.back().windowDurationMins * 60), 0}, {reset, 100}};
}

RgbaColour color(const Input& input) {
    // Its lines, area and marks are fills; without a forecast the chart is drawn as on track.
    return input.forecast ? Palette::statusFill(input.forecast->status) : Palette::safeFill;
}

std::string percentText(double used, bool showRemaining) {
    // Remaining can fall below 0 once usage passes 100: 120 used with `showRemaining` gives -20,
    // which `notNegative` turns into "0% left".
    const double shown = showRemaining ? 100 - used : used;
    return NumberFormatting::percent(notNegative(shown)) + (showRemaining ? " left" : " used");
}

std::string accessibleSummary(const Input& input, Date now, const std::string& timeZone) {
    if (!input.forecast)
        return "No readings yet";
    const ForecastResult& forecast = *input.forecast;
    std::string text = "Current " + percentText(forecast.currentUsedPercent, input.showRemaining);
    // A run-out ends the summary with its clock time, and the at-reset projection is not told.
    if (forecast.runOutAt)
        return text + ". Estimated run-out " + TimeFormatting::clockWithDay(forecast.runOutAt, now, timeZone);
    const auto projected = NumberFormatting::finite(forecast.projectedUsedAtReset);
    // The projection is told only when it is finite and a curve or a burn rate stands behind it.
    if (projected && (forecast.projectedCurve || forecast.burnRatePercentPerHour))
        text += ". At reset, approximately " + percentText(*projected, input.showRemaining);
    return text;
}

std::string accessibleName(const Input& input, Date now, const std::string& timeZone) {
    return "Usage and forecast chart. " + accessibleSummary(input, now, timeZone);
}

} // namespace lumetra::RangeChartPresenter
