// The dashboard with its analysis cards over a real journal and a real usage history: a published change
// (the quota wording flips) followed by the repaint of the whole popover. The state reads 50,000 working
// readings from its journal and the history scans a generated transcript corpus (LUMETRA_BENCH_HISTORY_MB,
// default 128 MB of Claude Code transcripts). The history figures of the trends and daily-usage cards are
// worked out once per change, never per paint; BM_RepaintOnly shows a paint without a change.

#include "app/Dashboard/DashboardCards.h"
#include "app/Platform/StateSignals.h"
#include "app/Popover/PopoverBinding.h"
#include "core/App/AnalysisCardsState.h"
#include "core/App/ForecastCardState.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"
#include "core/Platform/Crypto.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Storage/SnapshotStore.h"
#include "support/AppStateHarness.h"

#include "UsageCorpus.h"
#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <memory>

using namespace lumetra;
using ViewBench::application;
using ViewBench::paint;

namespace {

struct HistoryDashboard {
    lumetra::testing::AppStateHarness harness{std::chrono::system_clock::now()};
    AppState* state = nullptr;
    Updater updater;
    std::unique_ptr<PopoverUpdateDriver> driver;
    std::unique_ptr<StateSignals> stateSignals;
    std::unique_ptr<PopoverBinding> binding;
    std::unique_ptr<DashboardCards> cards;
    std::unique_ptr<PopoverView> popover;

    HistoryDashboard() {
        const double now = toUnixSeconds(harness.loop.now());
        bench::CorpusShape shape;
        shape.home = harness.home.path();
        const char* megabytes = std::getenv("LUMETRA_BENCH_HISTORY_MB");
        shape.claudeBytes = std::uint64_t(megabytes ? std::atoll(megabytes) : 128) << 20;
        shape.claudeFiles = std::max<std::size_t>(50, shape.claudeBytes >> 20);
        shape.codexBytes = 16ull << 20;
        shape.codexFiles = 40;
        shape.now = now;
        bench::generateCorpus(shape);

        std::filesystem::create_directories(harness.home.dataFolder());
        SnapshotStore journal(harness.home.dataFolder() / "snapshots.ndjson");
        bench::Random random(7);
        std::vector<UsageSnapshot> lines;
        for (int i = 0; i < 50'000; ++i) {
            UsageSnapshot s;
            s.id = Crypto::randomUUID();
            s.provider = Provider::claude;
            s.windowKind = i % 2 ? WindowKind::sevenDay : WindowKind::fiveHour;
            s.timestamp = fromUnixSeconds(now - 20 * 86400.0 + i * 34.5);
            s.usedPercent = double(random.below(100));
            s.remainingPercent = 100 - s.usedPercent;
            s.resetAt = addSeconds(s.timestamp, 3600);
            s.windowDurationMins = s.windowKind == WindowKind::fiveHour ? 300 : 10080;
            s.source = "claude.oauth";
            s.sourceConfidence = SourceConfidence::high;
            lines.push_back(std::move(s));
        }
        journal.append(lines);

        state = &harness.make(true);
        state->updateSettings([](AppSettings& s) {
            s.hasOnboarded = true;
            s.enabledProviders = {Provider::codex, Provider::claude};
        });
        harness.settle();
        state->usageHistory()->refreshSync({Provider::codex, Provider::claude});
        state->refresh();
        while (harness.compute.pending()) {
            harness.compute.runAll();
            harness.loop.runPending();
        }
        driver = std::make_unique<PopoverUpdateDriver>(harness.loop);
        stateSignals = std::make_unique<StateSignals>(*state);
        binding = std::make_unique<PopoverBinding>(*stateSignals, *driver, updater,
                                                   PopoverBinding::Context{false, "UTC"});
        cards = std::make_unique<DashboardCards>(*stateSignals, DashboardCards::Context{"UTC", true, {}});
        popover = std::make_unique<PopoverView>(binding->inputs(), binding->actions([] {}),
                                                cards->factories(), PopoverView::Screens::standard(), false,
                                                GlassSurfacePresenter::background(true, false, false));
        binding->bind(popover.get());
    }
};

HistoryDashboard& dashboard() {
    application();
    static auto* made = new HistoryDashboard;
    return *made;
}

void BM_ChangeThenRepaint(benchmark::State& state) {
    auto& d = dashboard();
    QImage target(460, 720, QImage::Format_ARGB32_Premultiplied);
    paint(*d.popover, target);
    state.counters["readings"] = double(d.state->workingSnapshots().size());
    state.counters["historyMB"] = double(d.state->usageHistory()->lastScanStats().bytesRead) / (1 << 20);
    for (auto _ : state) {
        d.state->updateSettings([](AppSettings& s) { s.showRemaining = !s.showRemaining; });
        paint(*d.popover, target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_ChangeThenRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintOnly(benchmark::State& state) {
    auto& d = dashboard();
    QImage target(460, 720, QImage::Format_ARGB32_Premultiplied);
    paint(*d.popover, target);
    for (auto _ : state) {
        d.popover->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The history figures as a refresh reads them off the main thread.
void BM_HistoryFigures(benchmark::State& state) {
    auto& d = dashboard();
    for (auto _ : state) {
        auto figures = HistoryLabels::figures({Provider::codex, Provider::claude}, *d.state->usageHistory(),
                                              d.harness.loop.now());
        benchmark::DoNotOptimize(figures);
    }
}

// What the trends and daily-usage cards make of them on the main thread, once per change.
void BM_HistoryCardsInput(benchmark::State& state) {
    auto& d = dashboard();
    for (auto _ : state) {
        auto input = historyCardsInput(d.state->settings(), d.state->historyFigures());
        benchmark::DoNotOptimize(input);
    }
}
BENCHMARK(BM_HistoryCardsInput)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HistoryFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The forecast section's model over the 50,000 readings, as one change works it out.
void BM_ForecastCardModel(benchmark::State& state) {
    auto& d = dashboard();
    for (auto _ : state) {
        auto model = forecastCardModel(*d.state, d.harness.loop.now(), "UTC");
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BM_ForecastCardModel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
