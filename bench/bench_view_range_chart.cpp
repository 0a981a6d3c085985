// The usage-and-forecast chart over a seven-day window of one reading a minute (about 10,000 readings)
// and ten times that: building its display list (with the desktop's own text measuring), one paint of the
// chart with the pointer read-out showing, the first paint after the inputs changed (list built and painted
// into the chart's layer), and the read-out a pointer move lays over the list.

#include "app/Dashboard/RangeChartView.h"
#include "app/Kit/DisplayListPainter.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Presenters/RangeChartDrawing.h"

#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <random>

using namespace lumetra;
using ViewBench::application;
namespace Drawing = RangeChartDrawing;

namespace {

const Date kNow = fromUnixSeconds(1'741'064'767);
constexpr double kWidth = 400;

Date later(double minutes) {
    return addSeconds(kNow, minutes * 60);
}

// `count` readings a minute apart up to now, a noisy climb, with the forecast to a reset four days on.
RangeChartPresenter::Input chart(int count) {
    std::vector<UsageSnapshot> readings;
    readings.reserve(std::size_t(count));
    std::mt19937 random(11);
    std::normal_distribution<double> step(0.004, 0.3);
    double used = 5;
    for (int minute = 0; minute < count; ++minute) {
        used = std::clamp(used + step(random), 0.0, 100.0);
        UsageSnapshot s;
        s.provider = Provider::claude;
        s.windowKind = WindowKind::sevenDay;
        s.timestamp = later(minute - count);
        s.usedPercent = used;
        s.remainingPercent = 100 - used;
        s.windowDurationMins = 10080;
        readings.push_back(std::move(s));
    }
    RangeChartPresenter::Input in;
    in.series = std::move(readings);
    ForecastResult f;
    f.provider = Provider::claude;
    f.windowKind = WindowKind::sevenDay;
    f.status = ForecastStatus::risky;
    f.currentUsedPercent = used;
    f.resetAt = later(4 * 1440);
    f.runOutAt = later(3 * 1440);
    f.burnRatePercentPerHour = 1;
    f.projectedUsedAtReset = used + 96;
    std::vector<ForecastCurvePoint> curve;
    for (int hour = 0; hour <= 96; hour += 4)
        curve.push_back({later(hour * 60), used + hour});
    f.projectedCurve = curve;
    in.forecast = f;
    in.showIdealPace = true;
    in.showRemaining = true;
    return in;
}

// The chart shown offscreen at the card's size with the pointer over the measured line.
void show(RangeChartView& view, RangeChartPresenter::Input input) {
    application();
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(int(kWidth), int(Drawing::kHeight));
    view.setInput(std::move(input));
    view.show();
    QApplication::processEvents();
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 60), QPointF(150, 60), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

// A target at a device pixel ratio of 2.
QImage target(const QWidget& view) {
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void BM_BuildList(benchmark::State& state) {
    application();
    const auto in = chart(int(state.range(0)));
    for (auto _ : state) {
        auto scene =
            Drawing::scene(in, {kWidth, Drawing::kHeight}, kNow, "UTC", DisplayListPainter::measure, 0.5);
        benchmark::DoNotOptimize(scene.list.items.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildList)->Arg(10'080)->Arg(100'800)->Unit(benchmark::kMillisecond);

// One paint of the chart at a device pixel ratio of 2 with the read-out showing; the list is built once
// before, as on screen, where it is built only when the inputs change.
void BM_PaintWithReadout(benchmark::State& state) {
    ManualRunLoop loop(kNow);
    RangeChartView view(loop, true);
    show(view, chart(int(state.range(0))));
    QImage image = target(view);
    view.render(&image);
    const int builds = view.builds();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (view.builds() != builds)
        state.SkipWithError("the display list was rebuilt during paints");
}
BENCHMARK(BM_PaintWithReadout)->Arg(10'080)->Arg(100'800)->Unit(benchmark::kMillisecond);

// The first paint after the inputs changed: the list is built and painted into the chart's layer, then
// shown with the read-out.
void BM_PaintAfterChange(benchmark::State& state) {
    auto inputs = std::array{chart(int(state.range(0))), chart(int(state.range(0)))};
    auto readings = inputs[1].series.copy();
    readings.back().usedPercent += 1;
    inputs[1].series = std::move(readings);
    ManualRunLoop loop(kNow);
    RangeChartView view(loop, true);
    show(view, inputs[0]);
    QImage image = target(view);
    std::size_t next = 1;
    for (auto _ : state) {
        // The caller hands over a fresh copy of the readings; copying them is the caller's cost.
        state.PauseTiming();
        RangeChartPresenter::Input input = inputs[next];
        state.ResumeTiming();
        view.setInput(std::move(input));
        next = 1 - next;
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintAfterChange)->Arg(10'080)->Arg(100'800)->Unit(benchmark::kMillisecond);

// What a pointer move costs: the read-out over the built list (the nearest reading is searched among all).
void BM_PointerReadout(benchmark::State& state) {
    application();
    const auto scene = Drawing::scene(chart(int(state.range(0))), {kWidth, Drawing::kHeight}, kNow, "UTC",
                                      DisplayListPainter::measure);
    double x = 0;
    for (auto _ : state) {
        auto readout = Drawing::readout(scene, x, DisplayListPainter::measure);
        benchmark::DoNotOptimize(readout.items.data());
        x = x >= 200 ? 0 : x + 1; // the measured part of the plot
    }
}
BENCHMARK(BM_PointerReadout)->Arg(10'080)->Unit(benchmark::kMicrosecond);

} // namespace
