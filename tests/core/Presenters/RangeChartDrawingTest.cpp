/*
 * Tests the range-chart drawing functions. scene turns an Input of readings and an optional
 * forecast into a Frame and a DisplayList, readout and reading turn a pointer x into a hover
 * label, and reducedLine, areaEdge and revealProgress are called directly. The helpers put
 * readings at hour offsets from a fixed clock in UTC, build forecasts with a projected curve, a
 * reset and a run-out, and supply a measure function that makes text widths easy to work out by
 * hand. Each test builds a Scene, then picks items out of its DisplayList by variant type, by
 * position or by text prefix, so several assertions depend on the order in which items are drawn.
 */
#include "core/Presenters/RangeChartDrawing.h"
#include "core/Presenters/Palette.h"
#include "core/Utilities/JSONLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using namespace lumetra;
using namespace lumetra::RangeChartDrawing;
using RangeChartPresenter::Input;
using Item = DisplayList::Item;

namespace {

// Fixed clock so every date and time label is deterministic; the parse result is dereferenced
// directly, so the literal must parse.
const Date kNow = *JSONLines::parseDate("2026-03-02T12:00:00Z");
// UTC keeps the time labels on the same clock as kNow, so at(0) is labelled "12:00".
const std::string kZone = "UTC";
// Plot 0 ... 300 wide, 14 ... 114 high.
constexpr Size kSize{358, kHeight};

// Hours become seconds, so fractional hours work: at(7.5) is 27000 s after kNow, which the "19:30"
// label below depends on.
Date at(double hours) {
    return addSeconds(kNow, hours * 3600);
}

// Every character (not byte) 5 wide at size 9 and a line 12 high, wrapped to the box.
Size measure(const std::string& text, const DisplayList::Font& font, const std::optional<Size>& box) {
    // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are not counted, so the two-byte
    // "·" counts as one character; "12:00 · 10% used" is 16 characters and 80 wide.
    const auto characters =
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    // Width scales with font size, so at size 8.5 each character is 5 × 8.5 / 9 wide; the height
    // is the font size plus 3.
    Size size{double(characters) * 5 * font.size / 9, font.size + 3};
    // Text wider than the box wraps: the width becomes the box width and the height grows by the
    // line count, capped at the box height. For example, text 100 wide in a box 40 wide takes 3
    // lines, 36 high unless the box is lower.
    if (box && size.width > box->width) {
        const double lines = std::ceil(size.width / box->width);
        size = {box->width, std::min(box->height, size.height * lines)};
    }
    return size;
}

// All readings share a 300-minute window; only the time and the used percent vary.
UsageSnapshot reading(double hours, double used) {
    UsageSnapshot s;
    s.timestamp = at(hours);
    s.usedPercent = used;
    s.windowDurationMins = 300;
    return s;
}

// showRemaining starts false so labels read "% used"; tests that need "% left" set it afterwards.
Input chart(std::vector<UsageSnapshot> series, std::optional<ForecastResult> forecast = std::nullopt) {
    Input in;
    in.series = std::move(series);
    in.forecast = std::move(forecast);
    in.showRemaining = false;
    return in;
}

// Current use and status are fixed; watch is the status under which the tests below expect
// Palette::watchFill colours.
ForecastResult forecast(std::vector<std::pair<double, double>> curve, std::optional<double> resetHours,
                        std::optional<double> runOutHours = std::nullopt) {
    ForecastResult f;
    f.currentUsedPercent = 40;
    f.status = ForecastStatus::watch;
    std::vector<ForecastCurvePoint> points;
    for (const auto& [hours, used] : curve)
        points.push_back({at(hours), used});
    // An empty curve leaves projectedCurve unset rather than empty, so forecast({}, ...) carries
    // only the reset and run-out dates.
    if (!points.empty())
        f.projectedCurve = points;
    if (resetHours)
        f.resetAt = at(*resetHours);
    if (runOutHours)
        f.runOutAt = at(*runOutHours);
    return f;
}

// Uses scene's default column width; tests that depend on the width call scene with it explicitly.
Scene build(const Input& in, Size size = kSize) {
    return scene(in, size, kNow, kZone, measure);
}

// Keeps only the items holding alternative T, in drawing order, so index-based checks follow the
// list's order.
template <typename T> std::vector<T> itemsOf(const DisplayList& list) {
    std::vector<T> out;
    for (const Item& item : list.items)
        if (const T* found = std::get_if<T>(&item))
            out.push_back(*found);
    return out;
}

std::vector<std::string> texts(const DisplayList& list) {
    std::vector<std::string> out;
    for (const auto& text : itemsOf<DisplayList::Text>(list))
        out.push_back(text.text);
    return out;
}

// Returns the first Text whose string begins with prefix, or nullptr; tests that expect a match
// dereference it without a check.
const DisplayList::Text* textStarting(const DisplayList& list, const std::string& prefix) {
    for (const Item& item : list.items)
        if (const auto* text = std::get_if<DisplayList::Text>(&item); text && text->text.starts_with(prefix))
            return text;
    return nullptr;
}

// The strokes drawn in `width` (2.2 is the measured line and the projection, told apart by the dash).
std::vector<DisplayList::StrokePath> strokes(const DisplayList& list, double width, bool dashed) {
    // Widths are compared exactly because they are literal constants; `dash.empty() != dashed`
    // selects undashed strokes when dashed is false and dashed ones when it is true.
    std::vector<DisplayList::StrokePath> out;
    for (const auto& path : itemsOf<DisplayList::StrokePath>(list))
        if (path.stroke.width == width && path.stroke.dash.empty() != dashed)
            out.push_back(path);
    return out;
}

// Two readings and a projection to a run-out at `runOutHours`, the reset at 10 h: the domain is 0 ... 10 h.
Input withRunOut(double runOutHours) {
    // The curve runs from the last reading to 130% one hour past the run-out, while the run-out
    // date itself is passed separately.
    return chart({reading(0, 10), reading(1, 20)},
                 forecast({{1, 20}, {runOutHours + 1, 130}}, 10, runOutHours));
}

} // namespace

// Each case lacks a positive time span (no dates, one instant, or a reset at the only reading),
// and all three outputs must then be empty.
TEST(RangeChartDrawing, NothingIsDrawnWithoutATimeSpan) {
    struct Case {
        const char* name;
        Input input;
    } cases[] = {
        {"no data", chart({})},
        {"a single reading", chart({reading(0, 40)})},
        {"readings at one instant", chart({reading(0, 40), reading(0, 50)})},
        {"a reading and a forecast without dates", chart({reading(0, 40)}, forecast({}, std::nullopt))},
        {"a reset at the reading", chart({reading(0, 40)}, forecast({}, 0))},
    };
    for (const auto& c : cases) {
        const Scene s = build(c.input);
        EXPECT_FALSE(s.frame) << c.name;
        EXPECT_TRUE(s.list.items.empty()) << c.name;
        EXPECT_TRUE(readout(s, 100, measure).items.empty()) << c.name;
    }
}

// The domain runs from the single reading to the reset 4 h later, so the span is 14400 s and the
// reset sits on the right edge of the plot.
TEST(RangeChartDrawing, SingleReadingWithAFutureResetSpansToTheReset) {
    const Scene s = build(chart({reading(0, 40)}, forecast({}, 4)));
    ASSERT_TRUE(s.frame);
    EXPECT_EQ(s.frame->start, at(0));
    EXPECT_DOUBLE_EQ(s.frame->span, 4 * 3600);
    // Gridlines with labels, the reset marker on the plot's right edge, three time labels; no line or area.
    EXPECT_EQ(texts(s.list),
              (std::vector<std::string>{"0% used", "50% used", "Limit", "reset", "12:00", "14:00", "16:00"}));
    const auto paths = itemsOf<DisplayList::StrokePath>(s.list);
    // Three gridlines and the reset line; the reset line is the fourth and spans the full plot
    // height at x 300.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[3].points, (std::vector<Point>{{300, 14}, {300, 114}}));
    EXPECT_EQ(paths[3].stroke.dash, (std::vector<double>{2, 3}));
    EXPECT_TRUE(itemsOf<DisplayList::GradientFill>(s.list).empty());
    const auto* reset = textStarting(s.list, "reset");
    // The reset label's bottom-right corner sits 2 left of the reset line and 3 above the plot top
    // (14 − 3 = 11).
    EXPECT_EQ(reset->anchor, (Point{298, 11}));
    EXPECT_EQ(reset->rect.right(), 298);
    EXPECT_EQ(reset->rect.bottom(), 11);
}

TEST(RangeChartDrawing, GeometryAndMapping) {
    // A 358 × 130 area leaves 58 to the right for gridline labels, 14 above and 16 below a
    // 100-high plot; a too-small area still gives a 1 × 1 plot.
    EXPECT_EQ(plotRect({358, 130}), (Rect{0, 14, 300, 100}));
    EXPECT_EQ(plotRect({30, 20}), (Rect{0, 14, 1, 1}));

    // Two readings 10 h apart span 300 wide, so x moves 30 per hour and at(5) lands at 150.
    const Scene s = build(chart({reading(0, 10), reading(10, 20)}));
    ASSERT_TRUE(s.frame);
    const Frame& f = *s.frame;
    EXPECT_DOUBLE_EQ(f.x(at(0)), 0);
    EXPECT_DOUBLE_EQ(f.x(at(5)), 150);
    EXPECT_DOUBLE_EQ(f.x(at(10)), 300);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values 0 ... 110 map onto y 114 ... 14, so 55 gives 114 − 50 = 64; values above 110 pin to
    // the top, and negatives and NaN pin to the bottom.
    const std::pair<double, double> values[] = {
        {0, 114},  {55, 64},   {100, 114 - 100 * 100.0 / 110}, {110, 14}, {150, 14}, {1e9, 14},
        {-5, 114}, {nan, 114},
    };
    for (const auto& [value, y] : values)
        EXPECT_NEAR(f.y(value), y, 1e-9) << value;
}

TEST(RangeChartDrawing, GridlinesAndTheirWording) {
    // Gridlines sit at 0, 50 and 100%, with labels 4 right of the plot at x 304; with
    // showRemaining the wording becomes 100 minus the value, left.
    for (const bool remaining : {false, true}) {
        Input in = chart({reading(0, 10), reading(1, 20)});
        in.showRemaining = remaining;
        const Scene s = build(in);
        const auto labels = itemsOf<DisplayList::Text>(s.list);
        ASSERT_GE(labels.size(), 3u);
        const std::vector<std::string> expected =
            remaining ? std::vector<std::string>{"100% left", "50% left", "Limit"}
                      : std::vector<std::string>{"0% used", "50% used", "Limit"};
        const double ys[] = {114, 114 - 50 * 100.0 / 110, 114 - 100 * 100.0 / 110};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(labels[i].text, expected[i]);
            EXPECT_EQ(labels[i].anchor.x, 304);
            EXPECT_NEAR(labels[i].anchor.y, ys[i], 1e-9);
            EXPECT_EQ(labels[i].align, DisplayList::Align::leading);
            EXPECT_EQ(labels[i].valign, DisplayList::VAlign::centre);
            EXPECT_EQ(labels[i].colour, Palette::textTertiary);
        }
        // The 0% line is 0.5 wide, the 50% line is solid, and the limit line is 1.0 wide and
        // dashed 3, 3.
        const auto paths = itemsOf<DisplayList::StrokePath>(s.list);
        EXPECT_EQ(paths[0].stroke.width, 0.5);
        EXPECT_TRUE(paths[1].stroke.dash.empty());
        EXPECT_EQ(paths[2].stroke.width, 1.0);
        EXPECT_EQ(paths[2].stroke.dash, (std::vector<double>{3, 3}));
    }
}

TEST(RangeChartDrawing, LinesAndAreaInOrder) {
    // A reset at 8 h makes the domain 0 ... 8 h (37.5 per hour); the projection's 150% ends above
    // the limit and so runs along the top edge.
    Input in = chart({reading(0, 10), reading(1, 20), reading(2, 30)}, forecast({{2, 30}, {6, 150}}, 8));
    in.showIdealPace = true;
    const Scene s = build(in);
    ASSERT_TRUE(s.frame);
    // Domain: the even-pace line starts 5 h before the reset, at 3 h, so it starts at the first reading.
    std::vector<std::size_t> kinds;
    // The variant index identifies each item: 0 is a stroke, 1 the gradient area, 4 a text.
    for (const Item& item : s.list.items)
        kinds.push_back(item.index());
    // 3 × (gridline, label), area, even pace, projection, measured line, reset line and label, 3 time labels.
    EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 4, 0, 4, 0, 4, 1, 0, 0, 0, 0, 4, 4, 4, 4}));

    // The gradient runs vertically through the plot's middle x, from the top (opacity 0.22) to the
    // bottom (0.01).
    const auto area = itemsOf<DisplayList::GradientFill>(s.list).at(0);
    EXPECT_EQ(area.from, Palette::watchFill.withOpacity(0.22));
    EXPECT_EQ(area.to, Palette::watchFill.withOpacity(0.01));
    EXPECT_EQ(area.start, (Point{150, 14}));
    EXPECT_EQ(area.end, (Point{150, 114}));
    // The area's outline is the three readings, then the bottom under the last reading, then the
    // bottom at x 0.
    EXPECT_EQ(area.points.size(), 5u);
    EXPECT_EQ(area.points[3], (Point{s.frame->x(at(2)), 114}));
    EXPECT_EQ(area.points[4], (Point{0, 114}));

    const auto paths = itemsOf<DisplayList::StrokePath>(s.list);
    // After the three gridlines, paths 3, 4 and 5 are the even-pace line, the projection and the
    // measured line.
    EXPECT_EQ(paths[3].stroke.colour, Palette::accent.withOpacity(0.5));
    EXPECT_EQ(paths[3].stroke.dash, (std::vector<double>{1, 3}));
    EXPECT_EQ(paths[3].points.size(), 2u);
    // The projection above 110 runs along the top edge.
    EXPECT_EQ(paths[4].points.back().y, 14);
    EXPECT_EQ(paths[4].stroke.cap, DisplayList::Cap::round);
    EXPECT_EQ(paths[4].stroke.dash, (std::vector<double>{0.5, 4}));
    EXPECT_EQ(paths[4].stroke.colour, Palette::watchFill.withOpacity(0.9));
    EXPECT_EQ(paths[5].points.size(), 3u);
    EXPECT_EQ(paths[5].stroke.join, DisplayList::Join::round);
    EXPECT_EQ(paths[5].stroke.colour, Palette::watchFill);
}

TEST(RangeChartDrawing, OneMeasuredPointDrawsNoLineButTheRest) {
    // One reading gives no area and no solid line, but the dashed projection and the limit,
    // run-out and reset labels are still drawn.
    const Scene s = build(chart({reading(0, 40)}, forecast({{0, 40}, {3, 90}}, 4, 3.5)));
    ASSERT_TRUE(s.frame);
    EXPECT_TRUE(itemsOf<DisplayList::GradientFill>(s.list).empty());
    EXPECT_TRUE(strokes(s.list, 2.2, false).empty());
    EXPECT_EQ(strokes(s.list, 2.2, true).size(), 1u);
    EXPECT_NE(textStarting(s.list, "Limit"), nullptr);
    EXPECT_NE(textStarting(s.list, "out "), nullptr);
    EXPECT_NE(textStarting(s.list, "reset"), nullptr);
}

// The run-out marker is a label plus one ellipse, drawn only when the run-out lies within the
// domain; "at the start" shows the start itself counts.
TEST(RangeChartDrawing, RunOutMarkerOnlyInsideTheDomain) {
    struct Case {
        const char* name;
        Input input;
        bool drawn;
    } cases[] = {
        {"inside", withRunOut(4), true},
        {"at the start", chart({reading(1, 10), reading(2, 20)}, forecast({}, 5, 1)), true},
        {"after everything", chart({reading(0, 10), reading(2, 20)}, forecast({}, std::nullopt, 3)), false},
        {"before everything", chart({reading(0, 10), reading(2, 20)}, forecast({}, 5, -1)), false},
        {"no run-out", chart({reading(0, 10), reading(2, 20)}, forecast({}, 5)), false},
    };
    for (const auto& c : cases) {
        const Scene s = build(c.input);
        ASSERT_TRUE(s.frame) << c.name;
        EXPECT_EQ(textStarting(s.list, "out ") != nullptr, c.drawn) << c.name;
        EXPECT_EQ(itemsOf<DisplayList::Ellipse>(s.list).size(), c.drawn ? 1u : 0u) << c.name;
    }
}

// withRunOut's domain is 0 ... 10 h at 30 per hour, so the middle is x 150 at 5 h; labels at or
// left of the middle go right of the dot, the others go left.
TEST(RangeChartDrawing, RunOutLabelSidesAndWording) {
    struct Case {
        const char* name;
        double runOut;
        bool leftOfLine;
        const char* label;
    } cases[] = {
        {"left of the middle", 4, false, "out 16:00 · 6h early"},
        {"at the middle", 5, false, "out 17:00 · 5h early"},
        {"right of the middle", 7.5, true, "out 19:30 · 2h 30m early"},
    };
    // For 7.5 h, x is 225, past 150, so the label ends 5 left of the dot; the reset at 10 h makes
    // it "2h 30m early".
    for (const auto& c : cases) {
        const Scene s = build(withRunOut(c.runOut));
        const double x = s.frame->x(at(c.runOut));
        const auto* label = textStarting(s.list, "out ");
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->text, c.label);
        EXPECT_EQ(label->font, (DisplayList::Font{8.5, DisplayList::Weight::semibold}));
        EXPECT_EQ(label->colour, Palette::riskyText);
        const double left = c.leftOfLine ? x - 5 - label->rect.width : x + 5;
        EXPECT_NEAR(label->rect.x, left, 1e-9) << c.name;
        EXPECT_NEAR(label->rect.bottom(), 12, 1e-9) << c.name;
        // The background pads the label by 4 on each side, and its top is 2 above the label's top,
        // since the label's bottom is 12.
        const auto backgrounds = itemsOf<DisplayList::RoundedRect>(s.list);
        ASSERT_EQ(backgrounds.size(), 1u);
        EXPECT_NEAR(backgrounds[0].rect.x, left - 4, 1e-9);
        EXPECT_NEAR(backgrounds[0].rect.y, 10 - label->rect.height, 1e-9);
        EXPECT_EQ(backgrounds[0].rect.width, label->rect.width + 8);
        EXPECT_EQ(backgrounds[0].fill, (RgbaColour{0, 0, 0, 0.6}));
        // The dot has a radius of 3 and is centred on the run-out time at the 100% height.
        const auto dot = itemsOf<DisplayList::Ellipse>(s.list).at(0);
        EXPECT_NEAR(dot.rect.x, x - 3, 1e-9);
        EXPECT_NEAR(dot.rect.y, s.frame->y(100) - 3, 1e-9);
    }
    // Without a later reset the label is the time alone; on another day it names the day.
    const Scene late = build(chart({reading(0, 10), reading(1, 20)}, forecast({{1, 20}, {50, 120}}, 20, 45)));
    EXPECT_EQ(textStarting(late.list, "out ")->text, "out Wed 09:00");
}

TEST(RangeChartDrawing, TimeLabels) {
    // A 6 h span gets labels at its start, middle and end, aligned leading, centre and trailing,
    // each 4 below the plot bottom (y 118).
    const Scene s = build(chart({reading(0, 10), reading(6, 20)}));
    const auto labels = itemsOf<DisplayList::Text>(s.list);
    ASSERT_EQ(labels.size(), 6u);
    const std::tuple<const char*, double, DisplayList::Align> expected[] = {
        {"12:00", 0, DisplayList::Align::leading},
        {"15:00", 150, DisplayList::Align::centre},
        {"18:00", 300, DisplayList::Align::trailing},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& label = labels[3 + i];
        EXPECT_EQ(label.text, std::get<0>(expected[i]));
        EXPECT_EQ(label.anchor, (Point{std::get<1>(expected[i]), 118}));
        EXPECT_EQ(label.align, std::get<2>(expected[i]));
        EXPECT_EQ(label.rect.y, 118);
    }
    // A span of several days makes the end label carry the day as well as the time.
    const Scene days = build(chart({reading(0, 10), reading(72, 20)}));
    EXPECT_EQ(texts(days.list).back(), "5 Mar, 12:00");
}

TEST(RangeChartDrawing, PointerReading) {
    // Readings 0 ... 2 h, projection 2 ... 10 h (run-out at 9 h, reset at 10 h): x = 30 per hour.
    const Input in =
        chart({reading(0, 10), reading(1, 20), reading(2, 30)}, forecast({{2, 30}, {4, 50}, {8, 90}}, 10, 9));
    // Projection points map to x 60, 120 and 240; the run-out appears as a 100% point at 9 h (x
    // 270), which the cases after 8 h interpolate towards.
    const Scene s = build(in);
    struct Case {
        const char* name;
        double hoverX;
        std::optional<Reading> expected;
    } cases[] = {
        {"between projection points", 90, Reading{{at(3), 40}, true}},
        {"on a projection point", 120, Reading{{at(4), 50}, true}},
        {"towards the run-out", 255, Reading{{at(8.5), 95}, true}},
        {"at the projection's start", 60, Reading{{at(2), 30}, false}},
        {"before the projection: nearest reading", 40, Reading{{at(1), 20}, false}},
        {"tie between readings: the earlier", 15, Reading{{at(0), 10}, false}},
        {"left margin", -8, Reading{{at(0), 10}, false}},
        {"past the left margin", -8.01, std::nullopt},
        {"after the projection: nearest point", 300, Reading{{at(9), 100}, true}},
        {"right margin", 308, Reading{{at(9), 100}, true}},
        {"past the right margin", 308.5, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = reading(s, c.hoverX);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got)
            continue;
        EXPECT_EQ(got->projected, c.expected->projected) << c.name;
        // Interpolated dates can carry fractional seconds, so dates are compared within a
        // millisecond.
        EXPECT_NEAR(secondsBetween(c.expected->point.date, got->point.date), 0, 1e-3) << c.name;
        EXPECT_NEAR(got->point.value, c.expected->point.value, 1e-9) << c.name;
    }
}

TEST(RangeChartDrawing, ReadoutLabelAndPlacement) {
    // Domain 0 ... 10 h at 30 per hour; at x 150 (5 h) the projection gives 30 + 3 × 90 / 8 =
    // 63.75, shown as "approx 64% used" or "36% left".
    Input in = chart({reading(0, 10), reading(1, 20), reading(2, 30)}, forecast({{2, 30}, {10, 120}}, 10));
    struct Case {
        const char* name;
        bool remaining;
        double hoverX;
        const char* text;
        double centre; // the label's centre; NaN: at the pointer
    } cases[] = {
        {"interpolated", false, 150, "17:00 · approx 64% used", std::nan("")},
        {"interpolated, remaining", true, 150, "17:00 · approx 36% left", std::nan("")},
        {"measured", false, 60, "14:00 · 30% used", std::nan("")},
        {"measured, held in at the left", false, 30, "13:00 · 20% used", 6 + 40},
        {"the last projection point, held in at the right", true, 300, "22:00 · approx 0% left",
         300 - 6 - 55},
        {"interpolated past the limit, held in", true, 285, "21:30 · approx 0% left", 300 - 6 - 55},
        {"held in at the left edge", false, 0, "12:00 · 10% used", 6 + 16 * 5 / 2.0},
    };
    for (const auto& c : cases) {
        in.showRemaining = c.remaining;
        const Scene s = build(in);
        const DisplayList list = readout(s, c.hoverX, measure);
        const auto text = itemsOf<DisplayList::Text>(list);
        ASSERT_EQ(text.size(), 1u) << c.name;
        EXPECT_EQ(text[0].text, c.text) << c.name;
        EXPECT_EQ(text[0].font, (DisplayList::Font{9, DisplayList::Weight::semibold}));
        EXPECT_EQ(text[0].colour, Palette::textPrimary);
        const auto read = reading(s, c.hoverX);
        const double x = s.frame->x(read->point.date);
        const double centre = std::isnan(c.centre) ? x : c.centre;
        EXPECT_NEAR(text[0].anchor.x, centre, 1e-9) << c.name;
        // The label sits 2 below the plot top; its background starts at the plot top, is 5 taller
        // than the text and has 6 of padding left of the text.
        EXPECT_EQ(text[0].anchor.y, 16);
        const auto background = itemsOf<DisplayList::RoundedRect>(list).at(0);
        EXPECT_NEAR(background.rect.x, centre - text[0].rect.width / 2 - 6, 1e-9);
        EXPECT_EQ(background.rect.y, 14);
        EXPECT_EQ(background.rect.height, text[0].rect.height + 5);
        EXPECT_EQ(background.fill, (RgbaColour{0, 0, 0, 0.62}));
        // Crosshair, then the dot (translucent for a projection) with its white rim.
        const auto cross = itemsOf<DisplayList::StrokePath>(list).at(0);
        EXPECT_EQ(cross.points, (std::vector<Point>{{x, 14}, {x, 114}}));
        const auto dot = itemsOf<DisplayList::Ellipse>(list).at(0);
        EXPECT_NEAR(dot.rect.y, s.frame->y(read->point.value) - 3.5, 1e-9);
        EXPECT_EQ(dot.fill, read->projected ? Palette::watchFill.withOpacity(0.9) : Palette::watchFill);
        EXPECT_EQ(dot.stroke->colour, RgbaColour::white(1, 0.9));
    }
    // x 400 lies beyond the right margin, so there is no reading and nothing is drawn.
    EXPECT_TRUE(readout(build(in), 400, measure).items.empty());
}

TEST(RangeChartDrawing, ReadoutCentreClamping) {
    // Every hover label here is 16 characters, 80 wide, so the bounds are 46 and plot width − 46.
    const Input in = chart({reading(0, 10), reading(0.5, 15), reading(1, 20)});
    struct Case {
        const char* name;
        Size size;
        double hoverX;
        double centre; // of a 16-character label, 80 wide
    } cases[] = {
        {"free", kSize, 150, 150},
        {"raised at the left", kSize, 10, 46},
        {"lowered at the right", kSize, 298, 254},
        {"too narrow: the right bound wins", {100, kHeight}, 21, 42 - 46},
    };
    for (const auto& c : cases) {
        const Scene s = build(in, c.size);
        const auto text = itemsOf<DisplayList::Text>(readout(s, c.hoverX, measure));
        ASSERT_EQ(text.size(), 1u) << c.name;
        ASSERT_EQ(text[0].rect.width, 80) << c.name;
        EXPECT_NEAR(text[0].anchor.x, c.centre, 1e-9) << c.name;
    }
}

TEST(RangeChartDrawing, ReducedLineKeepsEveryColumnsExtremes) {
    // A noisy week of one reading a minute on a 300-wide plot, and a line that doubles back in time.
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 0.8);
    std::vector<UsageSnapshot> readings;
    double used = 20;
    for (int minute = 0; minute < 10'080; ++minute) {
        used = std::clamp(used + step(random), -3.0, 115.0);
        readings.push_back(reading(minute / 60.0, used));
    }
    Input week;
    week.series = std::move(readings);
    // Readings out of time order make the line double back in x, so columns are revisited.
    Input backAndForth = chart({reading(0, 10), reading(0.01, 50), reading(0.005, 5), reading(2, 30),
                                reading(0.02, 80), reading(0.03, 0), reading(4, 20)});
    for (const auto* in : {&week, &backAndForth}) {
        // Checks both whole and half-point columns; the scene's measured line must equal
        // reducedLine called with the same width.
        for (const double columnWidth : {1.0, 0.5}) {
            const Scene s = scene(*in, kSize, kNow, kZone, measure, columnWidth);
            std::vector<Point> full;
            for (const auto& point : RangeChartPresenter::actual(*in))
                full.push_back(s.frame->at(point));
            const std::vector<Point> reduced = reducedLine(full, 0, columnWidth);
            EXPECT_EQ(strokes(s.list, 2.2, false).at(0).points, reduced);
            EXPECT_EQ(reduced.front(), full.front());
            EXPECT_EQ(reduced.back(), full.back());
            EXPECT_LE(reduced.size(), full.size());
            if (in == &week) {
                // For the week, at most four points a column plus four.
                EXPECT_LE(reduced.size(), std::size_t(4 * 300 / columnWidth + 4));
            }
            // The reduced points are full points in their order, and every column spans the same heights.
            auto extremes = [&](const std::vector<Point>& points) {
                std::map<double, std::pair<double, double>> out;
                for (const Point& p : points) {
                    auto [it, fresh] = out.try_emplace(std::floor(p.x / columnWidth), p.y, p.y);
                    it->second.first = std::min(it->second.first, p.y);
                    it->second.second = std::max(it->second.second, p.y);
                }
                return out;
            };
            EXPECT_EQ(extremes(reduced), extremes(full));
            // Each reduced point is searched for from the previous match onward, which proves the
            // reduced line keeps the full line's order.
            auto next = full.begin();
            for (const Point& p : reduced) {
                next = std::find(next, full.end(), p);
                ASSERT_NE(next, full.end());
            }
        }
    }
    // An empty line reduces to an empty line.
    EXPECT_TRUE(reducedLine({}, 0).empty());
}

TEST(RangeChartDrawing, AreaFollowsTheTopOfEachColumn) {
    // A line that swings within its columns: the area's edge keeps one point a column, the topmost (the
    // first of equals), so its outline never crosses itself.
    const std::vector<Point> swinging{{0.1, 50}, {0.4, 10}, {0.8, 60}, {1.2, 30},
                                      {1.5, 30}, {1.9, 90}, {3.5, 5}};
    // Per column the smallest y is kept (the top, since y grows down): column 0 keeps (0.4, 10),
    // column 1 the first of the two 30s, column 3 the only point.
    EXPECT_EQ(areaEdge(swinging, 0), (std::vector<Point>{{0.4, 10}, {1.2, 30}, {3.5, 5}}));
    // With 2-wide columns, 0.1 ... 1.9 falls into one column, whose top is (0.4, 10).
    EXPECT_EQ(areaEdge(swinging, 0, 2), (std::vector<Point>{{0.4, 10}, {3.5, 5}}));
    EXPECT_TRUE(areaEdge({}, 0).empty());

    // In the scene, the fill's outline is that edge closed along the bottom of the plot.
    std::vector<UsageSnapshot> swings;
    // Alternating between 10 and 90 every minute puts many swings into each 1-wide column.
    for (int minute = 0; minute < 2'000; ++minute)
        swings.push_back(reading(minute / 60.0, minute % 2 ? 90 : 10));
    const Scene s = scene(chart(std::move(swings)), kSize, kNow, kZone, measure, 1);
    const auto fill = std::find_if(s.list.items.begin(), s.list.items.end(), [](const auto& item) {
        return std::holds_alternative<DisplayList::GradientFill>(item);
    });
    ASSERT_NE(fill, s.list.items.end());
    const auto& outline = std::get<DisplayList::GradientFill>(*fill).points;
    ASSERT_GE(outline.size(), 3u);
    // The last two points close the outline along the bottom, so only the edge before them must
    // have strictly rising x.
    for (std::size_t i = 1; i + 2 < outline.size(); ++i)
        EXPECT_LT(outline[i - 1].x, outline[i].x) << i;
}

TEST(RangeChartDrawing, RevealWipesInUnlessMotionIsReduced) {
    // Progress is 0 at or before the start and 1 from 0.7 s on; with reduced motion it is always
    // 1.
    const std::tuple<double, bool, double> cases[] = {
        {0, false, 0}, {-1, false, 0}, {0.7, false, 1}, {5, false, 1}, {0, true, 1}, {0.35, true, 1},
    };
    for (const auto& [elapsed, reduce, expected] : cases)
        EXPECT_DOUBLE_EQ(revealProgress(Seconds(elapsed), reduce), expected) << elapsed << reduce;
    // NaN elapsed time gives 0, not NaN.
    EXPECT_EQ(revealProgress(Seconds(std::nan("")), false), 0);
    // Ease-out: ahead of an even wipe, and never moving back.
    const double half = revealProgress(Seconds(0.35), false);
    EXPECT_GT(half, 0.6);
    EXPECT_LT(half, 0.9);
    double previous = 0;
    // Steps of 0.01 s across the wipe check that progress never decreases.
    for (double t = 0; t <= 0.7; t += 0.01) {
        const double progress = revealProgress(Seconds(t), false);
        EXPECT_GE(progress, previous);
        previous = progress;
    }
}
