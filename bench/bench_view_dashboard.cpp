// The dashboard's real cards over an application state in demo mode: from the open request to the first
// full paint, and a published change the cards follow in place (the quota wording flips), both on the
// offscreen platform.

#include "app/Dashboard/DashboardCards.h"
#include "app/Platform/StateSignals.h"
#include "app/Popover/PopoverBinding.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "support/AppStateHarness.h"

#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>

using namespace lumetra;
using ViewBench::application;
using ViewBench::paint;

namespace {

// A demo state with the agents card on, its binding and cards, ready to open popovers.
struct DemoDashboard {
    lumetra::testing::AppStateHarness harness;
    AppState* state;
    Updater updater;
    std::unique_ptr<PopoverUpdateDriver> driver;
    std::unique_ptr<StateSignals> stateSignals;
    std::unique_ptr<PopoverBinding> binding;
    std::unique_ptr<DashboardCards> cards;

    DemoDashboard() {
        state = &harness.make(true, {"--demo"});
        state->updateSettings([](AppSettings& s) {
            s.hasOnboarded = true;
            s.activityOrbEnabled = true;
        });
        harness.settle();
        driver = std::make_unique<PopoverUpdateDriver>(harness.loop);
        stateSignals = std::make_unique<StateSignals>(*state);
        binding = std::make_unique<PopoverBinding>(*stateSignals, *driver, updater,
                                                   PopoverBinding::Context{false, "UTC"});
        cards = std::make_unique<DashboardCards>(*stateSignals, DashboardCards::Context{"UTC", true, {}});
    }

    std::unique_ptr<PopoverView> open() {
        auto popover =
            std::make_unique<PopoverView>(binding->inputs(), binding->actions([] {}), cards->factories(),
                                          PopoverView::Screens::standard(), false,
                                          GlassSurfacePresenter::background(true, false, false));
        binding->bind(popover.get());
        return popover;
    }
};

void BM_OpenWithRealCards(benchmark::State& state) {
    application();
    DemoDashboard demo;
    QImage target(460, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto popover = demo.open();
        paint(*popover, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_OpenWithRealCards)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PublishFollowedInPlace(benchmark::State& state) {
    application();
    DemoDashboard demo;
    QImage target(460, 720, QImage::Format_ARGB32_Premultiplied);
    auto popover = demo.open();
    paint(*popover, target);
    for (auto _ : state) {
        demo.state->updateSettings([](AppSettings& s) { s.showRemaining = !s.showRemaining; });
        paint(*popover, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_PublishFollowedInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
