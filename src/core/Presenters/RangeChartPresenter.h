#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra::RangeChartPresenter {

// The usage-and-forecast chart of one provider window: its readings, the forecast's projection up to the
// run-out, an optional even-pace line from the window start to the reset, and the spoken summary.

// The chart's inputs. Two charts are equal when their readings (count first, then reading by reading),
// forecasts, paces and both switches are; the view rebuilds its drawing only when they are not.
struct Input {
    SnapshotList series; // the measured line joins them in this order
    std::optional<ForecastResult> forecast;
    std::optional<PaceResult> pace; // takes part in equality only; it is not drawn
    bool showIdealPace = false;
    bool showRemaining = true;

    bool operator==(const Input&) const = default;
};

// A point of a line: a used percentage at a date (projections may exceed 100).
struct ChartPoint {
    Date date;
    double value = 0;
    bool operator==(const ChartPoint&) const = default;
};

// The readings as (timestamp, used percentage), unfiltered and in order.
std::vector<ChartPoint> actual(const Input& input);
// The projected curve, cut before the run-out and closed by (run-out, 100) when there is one. Empty
// without a curve, even when a run-out time exists.
std::vector<ChartPoint> forecastPts(const Input& input);
// From the window start (0) to the reset (100), the window's length taken from the latest reading; empty
// when it is off or anything it needs is missing.
std::vector<ChartPoint> idealPts(const Input& input);
// The chart colour, by forecast status.
RgbaColour color(const Input& input);

// "Current 42% used. At reset, approximately 81% used"; "No readings yet" without a forecast.
std::string accessibleSummary(const Input& input, Date now, const std::string& timeZone);
// The chart's one accessible element: "Usage and forecast chart. " and the summary.
std::string accessibleName(const Input& input, Date now, const std::string& timeZone);

// A used percentage as the chart words it: "42% used", or what is left ("58% left"); never below 0.
std::string percentText(double used, bool showRemaining);

} // namespace lumetra::RangeChartPresenter
