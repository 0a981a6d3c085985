// The popover's cost on screen: from the open request (a fresh root built with demo data) to its first
// full paint, and the repaint after one published change, both on the offscreen platform.

#include "app/Popover/PopoverView.h"
#include "app/support/PopoverFixture.h"
#include "core/Presenters/GlassSurfacePresenter.h"

#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>

using namespace lumetra;
using ViewBench::application;
using ViewBench::paint;

namespace {

const Date kNow = fromUnixSeconds(1741064767);

std::unique_ptr<PopoverView> openPopover(PopoverView::Inputs inputs) {
    return std::make_unique<PopoverView>(std::move(inputs), PopoverFixture::inertActions(),
                                         DashboardSlots::placeholders(), PopoverView::Screens::standard(),
                                         false, GlassSurfacePresenter::background(true, false, false));
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    application();
    QImage target(460, 720, QImage::Format_ARGB32_Premultiplied);
    const auto inputs = PopoverFixture::demoInputs(kNow, false);
    for (auto _ : state) {
        auto popover = openPopover(inputs);
        paint(*popover, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
// Once alone first: the first open in a process loads fonts, style and symbols on the way.
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new refresh time: the footer's text changes, the dashboard keeps its cards.
void BM_RepaintAfterRefreshTime(benchmark::State& state) {
    application();
    QImage target(460, 720, QImage::Format_ARGB32_Premultiplied);
    auto inputs = PopoverFixture::demoInputs(kNow, true);
    auto popover = openPopover(inputs);
    paint(*popover, target);
    int minute = 0;
    for (auto _ : state) {
        inputs.footer.lastRefresh = addSeconds(kNow, 60.0 * (++minute % 600));
        popover->setInputs(inputs);
        paint(*popover, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_RepaintAfterRefreshTime)->Unit(benchmark::kMillisecond)->UseRealTime();

// A change of what the dashboard shows (a provider's card comes and goes): its stack is rebuilt.
void BM_RepaintAfterPlanChange(benchmark::State& state) {
    application();
    QImage target(460, 720, QImage::Format_ARGB32_Premultiplied);
    auto both = PopoverFixture::demoInputs(kNow, false);
    auto one = both;
    one.dashboard.settings.hiddenDashboardProviders = {DisplayProvider::claude};
    auto popover = openPopover(both);
    paint(*popover, target);
    bool flip = false;
    for (auto _ : state) {
        popover->setInputs((flip = !flip) ? one : both);
        paint(*popover, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_RepaintAfterPlanChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
