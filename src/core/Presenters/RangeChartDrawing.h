#pragma once

#include "core/Platform/Clock.h"
#include "core/Presenters/DisplayList.h"
#include "core/Presenters/RangeChartPresenter.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra::RangeChartDrawing {

// How the usage-and-forecast chart is drawn: a 130-high canvas with the plot on the left, gridline labels
// on its right, the run-out and reset labels above it and the time labels below. Values map from 0 at
// the plot's bottom edge to 110 at its top edge, so the limit lies at ten elevenths of its height.

inline constexpr double kHeight = 130;
inline constexpr double kTopSpace = 14;
inline constexpr double kRightSpace = 58;
inline constexpr double kBottomSpace = 16;
inline constexpr double kScaleTop = 110;
// The pointer still reads the chart this far left or right of the plot.
inline constexpr double kHoverMargin = 8;
inline constexpr Seconds kRevealDuration{0.7};

using Point = DisplayList::Point;
using Rect = DisplayList::Rect;
using Size = DisplayList::Size;
using RangeChartPresenter::ChartPoint;

// The plot inside a canvas of `size`.
Rect plotRect(Size size);

// The time span the chart shows and where it lies on the canvas.
struct Frame {
    Rect plot;
    Date start;
    double span = 0; // seconds, always positive

    double x(Date date) const;
    // Values above 110 sit on the top edge; below 0, or not a number, on the bottom edge.
    double y(double value) const;
    Point at(const ChartPoint& point) const { return {x(point.date), y(point.value)}; }
};

// The span from the earliest to the latest date of the three lines and the reset; none when there are no
// dates or they do not span any time, in which case nothing at all is drawn.
std::optional<Frame> frame(const std::vector<ChartPoint>& actual, const std::vector<ChartPoint>& forecast,
                           const std::vector<ChartPoint>& ideal, const std::optional<Date>& resetAt,
                           Size size);

// The measured line thinned to what a column of `columnWidth` can show: of each run of consecutive points
// that fall in one column, the first, the lowest, the highest and the last (in their own order). The line
// drawn through them looks the same as through all points. Points are already mapped to the canvas.
std::vector<Point> reducedLine(const std::vector<Point>& points, double originX, double columnWidth = 1);
// The top edge of the area under the measured line: the topmost point of each column, the first of
// equals. A line that swings up and down within its columns covers the same area, but its outline would
// cross itself at every swing and cost the fill far more than the line.
std::vector<Point> areaEdge(const std::vector<Point>& points, double originX, double columnWidth = 1);

// "out 14:30 · 2h 5m early": the run-out marker's label, worded from `now` ("Fri 14:30" on another day).
std::optional<std::string> runOutLabel(const RangeChartPresenter::Input& input, Date now,
                                       const std::string& timeZone);

// Everything the chart draws for one set of inputs at one size, and what the pointer read-out needs. Built
// again only when the inputs or the size change, or the run-out label's wording does; the read-out is laid
// over it.
struct Scene {
    std::optional<Frame> frame; // none: the canvas stays empty
    DisplayList list;
    std::vector<ChartPoint> actual;
    std::vector<ChartPoint> forecast;
    RgbaColour colour;
    bool showRemaining = true;
    std::string timeZone;
    std::optional<std::string> runOutLabel;
};

// `columnWidth` is a device pixel in logical units, so the thinned line keeps every pixel's extremes.
Scene scene(const RangeChartPresenter::Input& input, Size size, Date now, const std::string& timeZone,
            const DisplayList::MeasureText& measure, double columnWidth = 1);

// The point the pointer reads at `hoverX`: the projection interpolated at the hovered time once it has
// begun, else the measured or projected point nearest horizontally. None off the chart or without points.
struct Reading {
    ChartPoint point;
    bool projected = false;
    bool operator==(const Reading&) const = default;
};
std::optional<Reading> reading(const Scene& scene, double hoverX);

// The crosshair, dot and label of the pointer read-out; empty when there is nothing to read.
DisplayList readout(const Scene& scene, double hoverX, const DisplayList::MeasureText& measure);

// The share of the width uncovered `elapsed` after the chart came on screen: an ease-out wipe over 0.7 s,
// or all of it at once with reduce motion.
double revealProgress(Seconds elapsed, bool reduceMotion);

} // namespace lumetra::RangeChartDrawing
