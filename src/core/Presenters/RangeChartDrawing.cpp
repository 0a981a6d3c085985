/*
 * Turns the chart's inputs into a Scene. `scene` gathers the measured, projected and ideal points,
 * builds a Frame spanning them and the reset, then appends display items in painting order:
 * gridlines, the gradient area, the ideal line, the projection dots, the measured line, the
 * run-out and reset markers and the time labels. The measured line and the area outline are
 * thinned per column before they are drawn. The pointer read-out is built separately by `readout`,
 * which goes through `reading` on a finished Scene, so hovering never rebuilds the scene. Every
 * label is sized through the caller's measure function before it is placed.
 */
#include "core/Presenters/RangeChartDrawing.h"

#include "core/Presenters/Palette.h"
#include "core/Presenters/TimingCurve.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra::RangeChartDrawing {

namespace {

using Stroke = DisplayList::Stroke;
using Cap = DisplayList::Cap;
using Join = DisplayList::Join;
using Font = DisplayList::Font;
using Weight = DisplayList::Weight;
using Align = DisplayList::Align;
using VAlign = DisplayList::VAlign;

constexpr RgbaColour black(double alpha) {
    return {0, 0, 0, alpha};
}

constexpr Font kGridFont{9, Weight::regular};
constexpr Font kRunOutFont{8.5, Weight::semibold};
constexpr Font kResetFont{8.5, Weight::medium};
constexpr Font kTimeFont{8.5, Weight::regular};
constexpr Font kReadoutFont{9, Weight::semibold};
// Passed to the measure function as the size limit for the run-out and read-out labels.
constexpr Size kRunOutBox{240, 20};
constexpr Size kReadoutBox{240, 24};
constexpr double kMarkerCornerRadius = 4;

std::vector<Point> mapped(const Frame& frame, const std::vector<ChartPoint>& points) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const ChartPoint& point : points)
        out.push_back(frame.at(point));
    return out;
}

void line(DisplayList& list, Point from, Point to, Stroke stroke) {
    list.items.emplace_back(DisplayList::StrokePath{{from, to}, std::move(stroke)});
}

// Inclusive at both ends; a marker dated outside this range would fall off the plot, so it is not
// drawn.
bool within(const Frame& frame, Date date) {
    return date >= frame.start && secondsBetween(frame.start, date) <= frame.span;
}

// Only the 100 rule is the limit: it is thicker, dashed 3 on 3 and labelled "Limit" rather than a
// percentage. Each label sits 4 right of the plot in the right-hand space, centred on its rule.
void addGridlines(DisplayList& list, const Frame& frame, bool showRemaining,
                  const DisplayList::MeasureText& measure) {
    const Rect& plot = frame.plot;
    for (const double value : {0.0, 50.0, 100.0}) {
        const double y = frame.y(value);
        const bool limit = value == 100;
        line(list, {plot.x, y}, {plot.right(), y},
             Stroke{Palette::divider, limit ? 1.0 : 0.5, Cap::butt, Join::miter,
                    limit ? std::vector<double>{3, 3} : std::vector<double>{}});
        std::string label = limit ? "Limit" : RangeChartPresenter::percentText(value, showRemaining);
        const Size size = measure(label, kGridFont, std::nullopt);
        list.addText(std::move(label), kGridFont, Palette::textTertiary, {plot.right() + 4, y},
                     Align::leading, VAlign::centre, size);
    }
}

// The dashed line runs from the limit rule down to the plot's bottom, with a dot of diameter 6
// where it meets the limit. For example, with a plot from 0 to 200 and a run-out at x 150, the
// label hangs left: it is trailing-aligned at 145 and its left edge is 145 minus its width.
void addRunOutMarker(DisplayList& list, const Frame& frame, Date runOut, const std::string& label,
                     const DisplayList::MeasureText& measure) {
    const Rect& plot = frame.plot;
    const double x = frame.x(runOut);
    const double limitY = frame.y(100);
    line(list, {x, limitY}, {x, plot.bottom()},
         Stroke{Palette::riskyFill.withOpacity(0.7), 1, Cap::butt, Join::miter, {2, 2}});
    list.items.emplace_back(
        DisplayList::Ellipse{{x - 3, limitY - 3, 6, 6}, Palette::riskyFill, std::nullopt});

    const Size size = measure(label, kRunOutFont, kRunOutBox);
    // Right of the middle the label hangs to the left of the line, so it stays on the canvas.
    const bool leftOfLine = x > plot.x + plot.width / 2;
    const Point anchor{leftOfLine ? x - 5 : x + 5, plot.y - 2};
    const double left = leftOfLine ? anchor.x - size.width : anchor.x;
    // The backdrop pads the text by 4 left and right and by 2 above and below, with its bottom on
    // the plot's top edge, since the text ends 2 above that edge.
    list.items.emplace_back(
        DisplayList::RoundedRect{{left - 4, plot.y - 4 - size.height, size.width + 8, size.height + 4},
                                 kMarkerCornerRadius,
                                 black(0.6)});
    list.addText(label, kRunOutFont, Palette::riskyText, anchor,
                 leftOfLine ? Align::trailing : Align::leading, VAlign::bottom, size, true);
}

// Runs the full height of the plot; the "reset" label ends 2 left of the line, above the plot.
void addResetMarker(DisplayList& list, const Frame& frame, Date reset,
                    const DisplayList::MeasureText& measure) {
    const Rect& plot = frame.plot;
    const double x = frame.x(reset);
    line(list, {x, plot.y}, {x, plot.bottom()},
         Stroke{Palette::textTertiary, 1, Cap::butt, Join::miter, {2, 3}});
    const std::string label = "reset";
    list.addText(label, kResetFont, Palette::textTertiary, {x - 2, plot.y - 3}, Align::trailing,
                 VAlign::bottom, measure(label, kResetFont, std::nullopt));
}

// Labels the start, middle and end of the span; leading, centred and trailing alignment keeps the
// two outer labels within the plot's width. Each time is formatted with the whole span.
void addTimeLabels(DisplayList& list, const Frame& frame, const std::string& timeZone,
                   const DisplayList::MeasureText& measure) {
    const Rect& plot = frame.plot;
    constexpr std::array<std::pair<double, Align>, 3> kStops{
        {{0, Align::leading}, {0.5, Align::centre}, {1, Align::trailing}}};
    for (const auto& [fraction, align] : kStops) {
        std::string text = TimeFormatting::chartTime(addSeconds(frame.start, frame.span * fraction),
                                                     Seconds(frame.span), timeZone);
        const Size size = measure(text, kTimeFont, std::nullopt);
        list.addText(std::move(text), kTimeFont, Palette::textTertiary,
                     {plot.x + plot.width * fraction, plot.bottom() + 4}, align, VAlign::top, size);
    }
}

} // namespace

// For a 300 by 130 canvas this gives {0, 14, 242, 100}. Each side is at least 1, so a tiny canvas
// never yields a zero or negative plot width, which `reading` divides by.
Rect plotRect(Size size) {
    return {0, kTopSpace, std::max(size.width - kRightSpace, 1.0),
            std::max(size.height - kTopSpace - kBottomSpace, 1.0)};
}

// Linear and not clamped: with a span of 3600 s and a width of 242, a date 1800 s after the start
// maps to 121, and dates outside the span land outside the plot.
double Frame::x(Date date) const {
    return plot.x + plot.width * secondsBetween(start, date) / span;
}

double Frame::y(double value) const {
    // With a plot bottom of 114 and a height of 100, a value of 55 maps to 64 and the limit of 100
    // maps to about 23.1.
    const double clamped = value >= 0 ? std::min(value, kScaleTop) : 0; // NaN fails the test too
    return plot.bottom() - plot.height * clamped / kScaleTop;
}

std::optional<Frame> frame(const std::vector<ChartPoint>& actual, const std::vector<ChartPoint>& forecast,
                           const std::vector<ChartPoint>& ideal, const std::optional<Date>& resetAt,
                           Size size) {
    // Seeded with the reset, so the span always reaches the reset even when it lies beyond every
    // point.
    std::optional<Date> start = resetAt;
    std::optional<Date> end = resetAt;
    for (const auto* points : {&actual, &forecast, &ideal})
        for (const ChartPoint& point : *points) {
            if (!start || point.date < *start)
                start = point.date;
            if (!end || point.date > *end)
                end = point.date;
        }
    // No start means no points and no reset; an end at or before the start means every date
    // coincides, for example a single point with no reset, which leaves no span to divide by.
    if (!start || *end <= *start)
        return std::nullopt;
    return Frame{plotRect(size), *start, secondsBetween(*start, *end)};
}

std::vector<Point> reducedLine(const std::vector<Point>& points, double originX, double columnWidth) {
    std::vector<Point> out;
    out.reserve(std::min(points.size(), std::size_t(4096)));
    const auto column = [&](const Point& point) { return std::floor((point.x - originX) / columnWidth); };
    std::size_t first = 0;
    while (first < points.size()) {
        const double current = column(points[first]);
        std::size_t last = first;
        std::size_t lowest = first;
        std::size_t highest = first;
        // A run is the stretch of consecutive points in one column, so the points are expected to
        // be ordered by x. A point that returns to an earlier column starts a new run. Strict
        // comparisons keep the first of equal extremes.
        while (last + 1 < points.size() && column(points[last + 1]) == current) {
            ++last;
            if (points[last].y < points[lowest].y)
                lowest = last;
            if (points[last].y > points[highest].y)
                highest = last;
        }
        // The four kept in the order the line passes them.
        std::array<std::size_t, 4> keep{first, lowest, highest, last};
        // The indices can coincide; a run of one point yields four copies. Sorting puts repeats
        // next to each other so they are skipped. For example, a run 5 to 9 with lowest 8 and
        // highest 6 keeps {5, 6, 8, 9}.
        std::sort(keep.begin(), keep.end());
        for (std::size_t i = 0; i < keep.size(); ++i)
            if (i == 0 || keep[i] != keep[i - 1])
                out.push_back(points[keep[i]]);
        first = last + 1;
    }
    return out;
}

std::vector<Point> areaEdge(const std::vector<Point>& points, double originX, double columnWidth) {
    std::vector<Point> out;
    std::optional<double> column;
    for (const Point& point : points) {
        // Canvas y grows downward, so the smallest y in a column is its topmost point; a point
        // only replaces the kept one when strictly smaller. Comparing against an empty optional
        // makes the first point always start a column, so `out.back()` is never reached on an
        // empty vector.
        const double current = std::floor((point.x - originX) / columnWidth);
        if (column != current) {
            out.push_back(point);
            column = current;
        } else if (point.y < out.back().y) {
            out.back() = point;
        }
    }
    return out;
}

std::optional<std::string> runOutLabel(const RangeChartPresenter::Input& input, Date now,
                                       const std::string& timeZone) {
    // The label exists exactly when a run-out time does; `scene` relies on this when it draws the
    // marker.
    if (!input.forecast || !input.forecast->runOutAt)
        return std::nullopt;
    const Date runOut = *input.forecast->runOutAt;
    std::string label = "out " + TimeFormatting::clockWithDay(runOut, now, timeZone);
    const std::optional<Date>& reset = input.forecast->resetAt;
    // The "early" part appears only when the reset comes strictly after the run-out.
    if (reset && *reset > runOut)
        label += " · " + TimeFormatting::countdown(Seconds(secondsBetween(runOut, *reset))) + " early";
    return label;
}

Scene scene(const RangeChartPresenter::Input& input, Size size, Date now, const std::string& timeZone,
            const DisplayList::MeasureText& measure, double columnWidth) {
    Scene scene;
    scene.actual = RangeChartPresenter::actual(input);
    scene.forecast = RangeChartPresenter::forecastPts(input);
    scene.colour = RangeChartPresenter::color(input);
    scene.showRemaining = input.showRemaining;
    scene.timeZone = timeZone;
    scene.runOutLabel = runOutLabel(input, now, timeZone);
    const std::vector<ChartPoint> ideal = RangeChartPresenter::idealPts(input);
    const std::optional<Date> resetAt = input.forecast ? input.forecast->resetAt : std::nullopt;
    scene.frame = frame(scene.actual, scene.forecast, ideal, resetAt, size);
    // Without a frame the list stays empty, but the points, colour and labels are still filled in
    // for the caller.
    if (!scene.frame)
        return scene;

    const Frame& frame = *scene.frame;
    const Rect& plot = frame.plot;
    const double midX = plot.x + plot.width / 2;
    DisplayList& list = scene.list;
    addGridlines(list, frame, input.showRemaining, measure);

    std::vector<Point> measured;
    // A line and an area need at least two measured points.
    if (scene.actual.size() >= 2) {
        const std::vector<Point> points = mapped(frame, scene.actual);
        measured = reducedLine(points, plot.x, columnWidth);
        std::vector<Point> area = areaEdge(points, plot.x, columnWidth);
        // The area's outline is closed down to the bottom edge under the last and then the first
        // measured point, and is filled with a gradient running from 0.22 opacity at the top to
        // 0.01 at the bottom.
        area.push_back({frame.x(scene.actual.back().date), plot.bottom()});
        area.push_back({frame.x(scene.actual.front().date), plot.bottom()});
        list.items.emplace_back(DisplayList::GradientFill{std::move(area),
                                                          scene.colour.withOpacity(0.22),
                                                          {midX, plot.y},
                                                          scene.colour.withOpacity(0.01),
                                                          {midX, plot.bottom()}});
    }
    if (!ideal.empty())
        list.items.emplace_back(DisplayList::StrokePath{
            mapped(frame, ideal),
            Stroke{Palette::accent.withOpacity(0.5), 1, Cap::butt, Join::miter, {1, 3}}});
    // Short dashes with round caps: a row of dots.
    if (!scene.forecast.empty())
        list.items.emplace_back(DisplayList::StrokePath{
            mapped(frame, scene.forecast),
            Stroke{scene.colour.withOpacity(0.9), 2.2, Cap::round, Join::miter, {0.5, 4}}});
    if (!measured.empty())
        list.items.emplace_back(DisplayList::StrokePath{
            std::move(measured), Stroke{scene.colour, 2.2, Cap::round, Join::round, {}}});

    // The run-out label is present whenever `runOutAt` is, so the dereference holds.
    if (input.forecast && input.forecast->runOutAt && within(frame, *input.forecast->runOutAt))
        addRunOutMarker(list, frame, *input.forecast->runOutAt, *scene.runOutLabel, measure);
    if (resetAt && within(frame, *resetAt))
        addResetMarker(list, frame, *resetAt, measure);
    addTimeLabels(list, frame, timeZone, measure);
    return scene;
}

std::optional<Reading> reading(const Scene& scene, double hoverX) {
    if (!scene.frame)
        return std::nullopt;
    const Frame& frame = *scene.frame;
    const Rect& plot = frame.plot;
    // Written as a negated range test so that a hoverX that is not a number also reads nothing.
    if (!(hoverX >= plot.x - kHoverMargin && hoverX <= plot.right() + kHoverMargin))
        return std::nullopt;
    // With a plot from 0 to 242 and a span of 3600 s, hoverX 121 reads 1800 s after the start.
    const Date hovered = addSeconds(frame.start, (hoverX - plot.x) / plot.width * frame.span);

    const auto& forecast = scene.forecast;
    if (!forecast.empty() && hovered >= forecast.front().date) {
        const auto next = std::find_if(forecast.begin(), forecast.end(),
                                       [&](const ChartPoint& point) { return point.date >= hovered; });
        // Falls through to the nearest point when the hovered time is past the last projected
        // point, or equals the first one exactly. For example, with 40 at t and 60 at t + 600,
        // hovering at t + 150 reads 45. A zero gap reads the earlier value.
        if (next != forecast.end() && next != forecast.begin()) {
            const ChartPoint& before = *(next - 1);
            const double gap = secondsBetween(before.date, next->date);
            const double fraction = gap > 0 ? secondsBetween(before.date, hovered) / gap : 0;
            return Reading{{hovered, before.value + (next->value - before.value) * fraction}, true};
        }
    }

    std::optional<Reading> nearest;
    double distance = 0;
    const auto consider = [&](const std::vector<ChartPoint>& points, bool projected) {
        for (const ChartPoint& point : points) {
            const double d = std::abs(frame.x(point.date) - hoverX);
            // Strict comparison keeps the first of equally near points; measured points are
            // considered first, so they win ties against projected ones.
            if (!nearest || d < distance) {
                nearest = Reading{point, projected};
                distance = d;
            }
        }
    };
    consider(scene.actual, false);
    consider(forecast, true);
    return nearest;
}

DisplayList readout(const Scene& scene, double hoverX, const DisplayList::MeasureText& measure) {
    DisplayList list;
    const std::optional<Reading> read = reading(scene, hoverX);
    if (!read)
        return list;
    const Frame& frame = *scene.frame;
    const Rect& plot = frame.plot;
    // The crosshair spans the plot's full height; the dot has a diameter of 7 and a white outline,
    // and is slightly faded for a projected point.
    const auto [x, y] = frame.at(read->point);
    line(list, {x, plot.y}, {x, plot.bottom()},
         Stroke{Palette::textTertiary.withOpacity(0.55), 0.75, Cap::butt, Join::miter, {}});
    list.items.emplace_back(
        DisplayList::Ellipse{{x - 3.5, y - 3.5, 7, 7},
                             read->projected ? scene.colour.withOpacity(0.9) : scene.colour,
                             Stroke{RgbaColour::white(1, 0.9), 1, Cap::butt, Join::miter, {}}});

    std::string text = TimeFormatting::chartTime(read->point.date, Seconds(frame.span), scene.timeZone) +
                       " · " + (read->projected ? "approx " : "") +
                       RangeChartPresenter::percentText(read->point.value, scene.showRemaining);
    const Size size = measure(text, kReadoutFont, kReadoutBox);
    // Kept inside the plot; where it cannot be, the right edge wins.
    const double centre =
        std::min(std::max(x, plot.x + 6 + size.width / 2), plot.right() - 6 - size.width / 2);
    // The backdrop pads the text by 6 on each side and sits from the plot's top edge, with the
    // text 2 below it.
    list.items.emplace_back(
        DisplayList::RoundedRect{{centre - size.width / 2 - 6, plot.y, size.width + 12, size.height + 5},
                                 kMarkerCornerRadius,
                                 black(0.62)});
    list.addText(std::move(text), kReadoutFont, Palette::textPrimary, {centre, plot.y + 2}, Align::centre,
                 VAlign::top, size, true);
    return list;
}

double revealProgress(Seconds elapsed, bool reduceMotion) {
    if (reduceMotion)
        return 1;
    const double share = elapsed / kRevealDuration;
    // A negated test, so a zero, negative or not-a-number share shows nothing; for example, 0.35 s
    // gives a share of 0.5 before easing.
    if (!(share > 0))
        return 0;
    if (share >= 1)
        return 1;
    return kEaseOut.progress(share);
}

} // namespace lumetra::RangeChartDrawing
