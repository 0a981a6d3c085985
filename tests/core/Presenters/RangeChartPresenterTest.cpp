/*
 * Checks the functions that turn an Input into chart data: usage readings, an optional forecast
 * and display switches become chart series, a status colour and a spoken summary. The helpers in
 * the anonymous namespace build readings, forecasts, curves and expected points at hour offsets
 * from a fixed kNow, so each case can be written as hours and percentages. The table-driven tests
 * run every case through the same setup and tag each failure with the case name. The last test
 * checks that Input equality looks at the readings, the forecast, the pace and both switches.
 */
#include "core/Presenters/RangeChartPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Utilities/JSONLines.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;
using namespace lumetra::RangeChartPresenter;

namespace {

// The parsed optional is dereferenced without a check, so every literal passed here must be a date
// the parser accepts.
Date utc(const std::string& text) {
    return *JSONLines::parseDate(text);
}

// A Monday.
const Date kNow = utc("2026-03-02T12:00:00Z");
// This is the time zone for the summary; with UTC, the expected clock times match the UTC literals
// directly.
const std::string kZone = "UTC";

// Offsets kNow by a fractional number of hours: at(1.5) is 5400 seconds later and at(-2) is 7200
// seconds earlier.
Date at(double hours) {
    return addSeconds(kNow, hours * 3600);
}

// Builds a seven-day reading whose remaining percent always mirrors used (used 120 gives -20). Its
// window length in minutes stays absent unless passed, which the even-pace cases rely on.
UsageSnapshot reading(double hours, double used, std::optional<double> minutes = std::nullopt) {
    UsageSnapshot s;
    s.provider = Provider::claude;
    s.windowKind = WindowKind::sevenDay;
    s.timestamp = at(hours);
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.windowDurationMins = minutes;
    s.source = "oauth";
    return s;
}

// Only used percent and status are set here; each test fills the curve, run-out, reset and other
// optional fields itself.
ForecastResult forecast(double used, ForecastStatus status = ForecastStatus::safe) {
    ForecastResult f;
    f.provider = Provider::claude;
    f.windowKind = WindowKind::sevenDay;
    f.currentUsedPercent = used;
    f.status = status;
    return f;
}

// Takes the same hour-offset pairs as pts, but returns them as forecast curve points so they can
// be stored in a forecast.
std::vector<ForecastCurvePoint> curve(std::initializer_list<std::pair<double, double>> points) {
    std::vector<ForecastCurvePoint> out;
    for (const auto& [hours, used] : points)
        out.push_back({at(hours), used});
    return out;
}

// Builds expected output points, which are compared element by element with the presenter's result
// through ChartPoint equality.
std::vector<ChartPoint> pts(std::initializer_list<std::pair<double, double>> points) {
    std::vector<ChartPoint> out;
    for (const auto& [hours, value] : points)
        out.push_back({at(hours), value});
    return out;
}

} // namespace

TEST(RangeChartPresenter, ActualKeepsEveryReadingInOrderUnclamped) {
    Input in;
    // Times out of order and values outside 0 to 100 must pass through unchanged, so actual
    // neither sorts nor clamps.
    in.series = {reading(0, 20), reading(-2, 120), reading(1, -5)};
    EXPECT_EQ(actual(in), pts({{0, 20}, {-2, 120}, {1, -5}}));
    EXPECT_TRUE(actual(Input{}).empty());
}

TEST(RangeChartPresenter, ProjectionStopsAtTheRunOut) {
    // The table pins the cutting rule. Points strictly before the run-out are kept in order, the
    // first point at or after it ends the line, and a closing point at the run-out time with value
    // 100 is added. For instance, hours 0, 1, 2, 3 with run-out 1.5 give 0, 1 and then (1.5, 100).
    // Without a run-out the whole curve is kept, values above 100 included. A run-out with no
    // curve at all draws nothing, while an empty curve with a run-out gives just the closing
    // point.
    struct Case {
        const char* name;
        bool hasForecast;
        std::optional<std::vector<ForecastCurvePoint>> curve;
        std::optional<double> runOutHours;
        std::vector<ChartPoint> expected;
    } cases[] = {
        {"no forecast", false, curve({{1, 50}}), std::nullopt, {}},
        {"run-out without a curve", true, std::nullopt, 3, {}},
        {"whole curve without a run-out", true, curve({{0, 40}, {1, 60}, {2, 130}}), std::nullopt,
         pts({{0, 40}, {1, 60}, {2, 130}})},
        {"cut at the run-out", true, curve({{0, 40}, {1, 70}, {2, 101}, {3, 90}}), 1.5,
         pts({{0, 40}, {1, 70}, {1.5, 100}})},
        {"a point at the run-out is dropped", true, curve({{0, 40}, {1, 100}, {2, 120}}), 1,
         pts({{0, 40}, {1, 100}})},
        {"stops at the first point not before", true, curve({{0, 40}, {3, 90}, {1, 60}}), 2,
         pts({{0, 40}, {2, 100}})},
        {"every point at or after the run-out", true, curve({{2, 90}, {3, 120}}), 2, pts({{2, 100}})},
        {"empty curve with a run-out", true, curve({}), 4, pts({{4, 100}})},
        {"empty curve without a run-out", true, curve({}), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        Input in;
        // The no-forecast case still carries a curve in the table, to show that a curve is ignored
        // when no forecast is set.
        if (c.hasForecast) {
            in.forecast = forecast(40);
            in.forecast->projectedCurve = c.curve;
            // A case without a run-out leaves runOutAt unset rather than pointing it at kNow.
            if (c.runOutHours)
                in.forecast->runOutAt = at(*c.runOutHours);
        }
        EXPECT_EQ(forecastPts(in), c.expected) << c.name;
    }
}

TEST(RangeChartPresenter, EvenPaceNeedsTheLatestReadingsWindowLength) {
    // Even pace is a straight line from 0 at reset minus the window length to 100 at reset. It is
    // drawn only when the switch is on, a forecast with a reset exists, and the latest reading
    // carries a window length; an earlier reading's length is not used. In the last case 10080
    // minutes is 168 hours, so with reset at hour 48 the line runs from hour -120 to hour 48, and
    // the older reading's 300 minutes is ignored.
    struct Case {
        const char* name;
        bool show;
        bool hasForecast;
        bool hasReset;
        std::vector<UsageSnapshot> series;
        std::vector<ChartPoint> expected;
    } cases[] = {
        {"off", false, true, true, {reading(0, 10, 10080)}, {}},
        {"no forecast", true, false, true, {reading(0, 10, 10080)}, {}},
        {"no reset", true, true, false, {reading(0, 10, 10080)}, {}},
        {"no readings", true, true, true, {}, {}},
        {"only an earlier reading has a length",
         true,
         true,
         true,
         {reading(-1, 5, 10080), reading(0, 10)},
         {}},
        {"window from the latest reading",
         true,
         true,
         true,
         {reading(-1, 5, 300), reading(0, 10, 10080)},
         pts({{48 - 168, 0}, {48, 100}})},
    };
    for (const auto& c : cases) {
        Input in;
        in.showIdealPace = c.show;
        in.series = c.series;
        if (c.hasForecast) {
            in.forecast = forecast(10);
            // Every case that has a reset puts it 48 hours after kNow.
            if (c.hasReset)
                in.forecast->resetAt = at(48);
        }
        EXPECT_EQ(idealPts(in), c.expected) << c.name;
    }
}

TEST(RangeChartPresenter, ColourFollowsTheStatus) {
    // Without a forecast the colour falls back to the safe fill, not the neutral colour that
    // noData gets.
    EXPECT_EQ(color(Input{}), Palette::safeFill);
    // Two pairs of statuses share a colour: noData with unknown, and risky with limitLikely.
    const std::pair<ForecastStatus, RgbaColour> cases[] = {
        {ForecastStatus::noData, Palette::neutral},        {ForecastStatus::safe, Palette::safeFill},
        {ForecastStatus::watch, Palette::watchFill},       {ForecastStatus::risky, Palette::riskyFill},
        {ForecastStatus::limitLikely, Palette::riskyFill}, {ForecastStatus::limited, Palette::limitedFill},
        {ForecastStatus::unknown, Palette::neutral},
    };
    for (const auto& [status, colour] : cases) {
        Input in;
        in.forecast = forecast(10, status);
        // The status is printed as its integer value so that a failure names the case.
        EXPECT_EQ(color(in), colour) << int(status);
    }
}

TEST(RangeChartPresenter, SpokenSummary) {
    // Current use is rounded half away from zero (42.5 gives 43, 80.49 gives 80). In the remaining
    // wording it is clamped at 0, so 104 used reads 0% left, and NaN reads as a dash. The at-reset
    // sentence needs a finite projection plus either a curve or a burn rate. A run-out replaces
    // that sentence; it shows the time alone on kNow's day and adds the weekday when it falls two
    // days later.
    struct Case {
        const char* name;
        bool hasForecast;
        bool showRemaining;
        double used;
        std::optional<double> projected;
        bool withCurve;
        std::optional<double> burnRate;
        std::optional<Date> runOut;
        std::optional<Date> reset;
        const char* expected;
    } cases[] = {
        {"no forecast", false, true, 0, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt,
         "No readings yet"},
        {"used wording", true, false, 42, 81, false, 3.5, std::nullopt, std::nullopt,
         "Current 42% used. At reset, approximately 81% used"},
        {"remaining wording with a run-out today", true, true, 88, 130, true, 4, utc("2026-03-02T14:30:00Z"),
         utc("2026-03-02T18:00:00Z"), "Current 12% left. Estimated run-out 14:30"},
        {"run-out on another day", true, false, 50, std::nullopt, false, std::nullopt,
         utc("2026-03-04T09:15:00Z"), std::nullopt, "Current 50% used. Estimated run-out Wed 09:15"},
        {"projection above the limit reads nothing left", true, true, 70, 120, false, 5, std::nullopt,
         std::nullopt, "Current 30% left. At reset, approximately 0% left"},
        {"use above the limit reads nothing left", true, true, 104, std::nullopt, false, std::nullopt,
         std::nullopt, std::nullopt, "Current 0% left"},
        {"projection without curve or burn rate", true, false, 42, 81, false, std::nullopt, std::nullopt,
         std::nullopt, "Current 42% used"},
        {"projection with a curve only", true, false, 42, 81, true, std::nullopt, std::nullopt, std::nullopt,
         "Current 42% used. At reset, approximately 81% used"},
        {"curve but no projection", true, false, 42, std::nullopt, true, 3, std::nullopt, std::nullopt,
         "Current 42% used"},
        {"rounded half away from zero", true, false, 42.5, 80.49, false, 1, std::nullopt, std::nullopt,
         "Current 43% used. At reset, approximately 80% used"},
        {"not a number", true, false, std::numeric_limits<double>::quiet_NaN(), std::nullopt, false,
         std::nullopt, std::nullopt, std::nullopt, "Current — used"},
        {"a projection that is not a number is left out", true, false, 42,
         std::numeric_limits<double>::quiet_NaN(), true, 3, std::nullopt, std::nullopt, "Current 42% used"},
        {"an infinite projection is left out", true, true, 42, std::numeric_limits<double>::infinity(), true,
         3, std::nullopt, std::nullopt, "Current 58% left"},
    };
    for (const auto& c : cases) {
        Input in;
        in.showRemaining = c.showRemaining;
        // Every case holds one reading, so "No readings yet" in the no-forecast case comes from
        // the missing forecast, not from an empty series.
        in.series = {reading(0, 10)};
        if (c.hasForecast) {
            in.forecast = forecast(c.used);
            in.forecast->projectedUsedAtReset = c.projected;
            if (c.withCurve)
                in.forecast->projectedCurve = curve({{1, 60}});
            in.forecast->burnRatePercentPerHour = c.burnRate;
            in.forecast->runOutAt = c.runOut;
            in.forecast->resetAt = c.reset;
        }
        EXPECT_EQ(accessibleSummary(in, kNow, kZone), c.expected) << c.name;
        // For every case the accessible name is the fixed chart label followed by the summary.
        EXPECT_EQ(accessibleName(in, kNow, kZone), std::string("Usage and forecast chart. ") + c.expected)
            << c.name;
    }
    // A run-out without a curve draws no projection but is still told.
    Input in;
    // Input's default wording is remaining, so 60 used reads as 40% left. The run-out, 65 minutes
    // after kNow, falls on the same day, so only the time is told.
    in.forecast = forecast(60);
    in.forecast->runOutAt = utc("2026-03-02T13:05:00Z");
    EXPECT_TRUE(forecastPts(in).empty());
    EXPECT_EQ(accessibleSummary(in, kNow, kZone), "Current 40% left. Estimated run-out 13:05");
}

TEST(RangeChartPresenter, EqualityComparesEveryInput) {
    Input base;
    // Base fills the series, a forecast with a curve, the pace and both switches, so each case
    // below can change one of them and expect the inputs to differ.
    base.series = {reading(-2, 10, 300), reading(-1, 20, 300), reading(0, 30, 300)};
    base.forecast = forecast(30);
    base.forecast->projectedCurve = curve({{0, 30}, {1, 45}});
    base.pace = PaceResult{};
    base.showIdealPace = true;
    base.showRemaining = false;

    using Readings = std::vector<UsageSnapshot>;
    // Edits a copy of the readings and assigns it back, because the series is read through copy()
    // and replaced whole.
    const auto edited = [](std::function<void(Readings&)> change) {
        return [change](Input& in) {
            Readings readings = in.series.copy();
            change(readings);
            in.series = std::move(readings);
        };
    };
    // "same readings rebuilt" must stay equal, so equality compares the contents of the readings,
    // not the series object. "readings swapped" must differ, so their order counts.
    struct Case {
        const char* name;
        std::function<void(Input&)> change;
        bool equal;
    } cases[] = {
        {"unchanged", [](Input&) {}, true},
        {"same readings rebuilt", [](Input& in) { in.series = in.series.copy(); }, true},
        {"one reading fewer", edited([](Readings& r) { r.pop_back(); }), false},
        {"one reading more", edited([](Readings& r) { r.push_back(r.back()); }), false},
        {"a field of one reading", edited([](Readings& r) { r[1].source = "statusline"; }), false},
        {"a reading's optional field", edited([](Readings& r) { r[0].limitName = "Opus"; }), false},
        {"readings swapped", edited([](Readings& r) { std::swap(r[0], r[1]); }), false},
        {"forecast dropped", [](Input& in) { in.forecast.reset(); }, false},
        {"forecast field", [](Input& in) { in.forecast->humanSummary = "changed"; }, false},
        {"forecast curve point", [](Input& in) { in.forecast->projectedCurve->back().usedPercent = 46; },
         false},
        {"pace dropped", [](Input& in) { in.pace.reset(); }, false},
        {"pace field", [](Input& in) { in.pace->paceDelta = 1; }, false},
        {"even pace switch", [](Input& in) { in.showIdealPace = false; }, false},
        {"wording switch", [](Input& in) { in.showRemaining = true; }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from its own copy of base, so changes never leak between cases.
        Input other = base;
        c.change(other);
        EXPECT_EQ(base == other, c.equal) << c.name;
        // Equality is checked in both directions, so an operator that gives different answers
        // depending on the order of its operands would fail here.
        EXPECT_EQ(other == base, c.equal) << c.name;
    }
    // Both without forecast and pace.
    EXPECT_EQ(Input{}, Input{});
}
