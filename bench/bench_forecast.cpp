/*
 * Benchmarks ForecastEngine::selection over synthetic readings in two ways. One runs a single
 * window's readings at growing sizes. The other runs a refresh's sweep over every provider and
 * window kind, either over the whole mixed set each time or after bucketing reading addresses by
 * provider window. reading builds one snapshot on a fixed reset grid, and workingSet interleaves
 * snapshots in time order. The shuffled variants repeat the sweep with that order lost.
 */
#include "core/Forecasting/ForecastEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>

using namespace lumetra;

namespace {

// A fixed reference time, used for both the timestamps and the selection's now, so results never
// depend on the machine's clock.
const Date kNow = fromUnixSeconds(1'760'000'000);

struct WindowShape {
    Provider provider;
    WindowKind window;
    double minutes;
    const char* source;
};

constexpr WindowShape kShapes[] = {
    {Provider::codex, WindowKind::fiveHour, 300, "codex.app-server"},
    {Provider::codex, WindowKind::weekly, 10080, "codex.app-server"},
    {Provider::claude, WindowKind::fiveHour, 300, "claude.oauth"},
    {Provider::claude, WindowKind::sevenDay, 10080, "claude.oauth"},
    {Provider::grok, WindowKind::monthly, 43200, "grok.billing"},
    {Provider::copilot, WindowKind::monthly, 43200, "copilot.user"},
};

// Use climbs from 0 to 90 % across each window, plus up to 2 points of noise, capped at 100; it
// drops back at each grid reset.
UsageSnapshot reading(const WindowShape& shape, double secondsAgo, std::mt19937& rng) {
    const double windowSeconds = shape.minutes * 60;
    // Example: a five-hour window (18,000 s) with secondsAgo 0 gives t = 1e9 and windowStart =
    // 55,555 × 18,000 = 999,990,000. That leaves intoWindow at 10,000 s, used at about 50 %, and
    // the reset 8,000 s after kNow.
    const double t = 1e9 - secondsAgo; // on a fixed grid so windows reset at fixed moments
    const double windowStart = std::floor(t / windowSeconds) * windowSeconds;
    const double intoWindow = t - windowStart;
    UsageSnapshot s;
    s.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    s.provider = shape.provider;
    s.windowKind = shape.window;
    s.timestamp = addSeconds(kNow, -secondsAgo);
    s.usedPercent =
        std::min(100.0, 90 * intoWindow / windowSeconds + std::uniform_real_distribution<>(0, 2)(rng));
    s.remainingPercent = 100 - s.usedPercent;
    // The reset falls at the end of the grid window, expressed relative to kNow, so it agrees with
    // the timestamp's offset.
    s.resetAt = addSeconds(kNow, -secondsAgo + (windowSeconds - intoWindow));
    s.windowDurationMins = shape.minutes;
    s.accountKey = "account-0123456789abcdef";
    s.source = shape.source;
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

// `count` readings of every shape given, interleaved in time order as the journal holds them, one
// every `spacing` seconds per window, ending at now.
std::vector<UsageSnapshot> workingSet(std::size_t count, std::span<const WindowShape> shapes) {
    std::mt19937 rng(7);
    std::vector<UsageSnapshot> out;
    out.reserve(count);
    // Integer division drops the remainder: 100,000 readings over six shapes give 16,666 per
    // shape, so 99,996 readings come back.
    const std::size_t perShape = count / shapes.size();
    const double spacing = 60;
    // i counts down from perShape − 1 to 0, so the oldest readings come first and the last batch
    // sits at now; within one instant the shapes follow the table's order.
    for (std::size_t i = perShape; i-- > 0;)
        for (const auto& shape : shapes)
            out.push_back(reading(shape, static_cast<double>(i) * spacing, rng));
    return out;
}

void selectionOneWindow(benchmark::State& state, WindowShape shape) {
    // The span covers only the local copy of the shape, so the set holds that one window's
    // readings alone.
    const auto readings = workingSet(static_cast<std::size_t>(state.range(0)), std::span(&shape, 1));
    for (auto _ : state) {
        auto selected = ForecastEngine::selection(shape.provider, shape.window, readings,
                                                  ForecastBasis::smart, kNow, true);
        benchmark::DoNotOptimize(selected);
    }
    // Lets Complexity() fit the time against the reading count.
    state.SetComplexityN(state.range(0));
}

void BM_SelectionWeekly(benchmark::State& state) {
    selectionOneWindow(state, kShapes[1]);
}
void BM_SelectionFiveHour(benchmark::State& state) {
    selectionOneWindow(state, kShapes[0]);
}

// What one refresh does: a selection for every provider and window kind over the whole working set.
void allWindows(benchmark::State& state, bool shuffled) {
    auto readings = workingSet(static_cast<std::size_t>(state.range(0)), kShapes);
    if (shuffled)
        std::shuffle(readings.begin(), readings.end(), std::mt19937(11));
    for (auto _ : state)
        for (auto provider : allCases<Provider>())
            for (auto window : allCases<WindowKind>()) {
                auto selected =
                    ForecastEngine::selection(provider, window, readings, ForecastBasis::smart, kNow, true);
                benchmark::DoNotOptimize(selected);
            }
    state.SetComplexityN(state.range(0));
}

// The same with the working set's addresses put into one bucket per provider window in a single pass,
// each window handed only its own readings.
void allWindowsGrouped(benchmark::State& state, bool shuffled) {
    auto readings = workingSet(static_cast<std::size_t>(state.range(0)), kShapes);
    if (shuffled)
        std::shuffle(readings.begin(), readings.end(), std::mt19937(11));
    // Bucket index is provider × windows + window kind, from the enums' underlying values; it
    // stays inside the array only while those values run from 0 below the case counts.
    constexpr std::size_t windows = allCases<WindowKind>().size();
    for (auto _ : state) {
        // The buckets are rebuilt in each iteration, so the grouping pass is timed together with
        // the selections.
        std::array<ReadingRefs, allCases<Provider>().size() * windows> buckets;
        // The buckets hold addresses into readings, which nothing changes inside the timing loop.
        for (const auto& s : readings)
            buckets[static_cast<std::size_t>(s.provider) * windows + static_cast<std::size_t>(s.windowKind)]
                .push_back(&s);
        for (auto provider : allCases<Provider>())
            for (auto window : allCases<WindowKind>()) {
                const auto& bucket =
                    buckets[static_cast<std::size_t>(provider) * windows + static_cast<std::size_t>(window)];
                auto selected =
                    ForecastEngine::selection(provider, window, bucket, ForecastBasis::smart, kNow, true);
                benchmark::DoNotOptimize(selected);
            }
    }
    state.SetComplexityN(state.range(0));
}

void BM_AllWindows(benchmark::State& state) {
    allWindows(state, false);
}
void BM_AllWindowsShuffled(benchmark::State& state) {
    allWindows(state, true);
}
void BM_AllWindowsGrouped(benchmark::State& state) {
    allWindowsGrouped(state, false);
}
void BM_AllWindowsGroupedShuffled(benchmark::State& state) {
    allWindowsGrouped(state, true);
}

} // namespace

// Only the weekly run and the two unshuffled sweeps fit a complexity curve; the other runs take a
// single size.
BENCHMARK(BM_SelectionWeekly)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(BM_SelectionFiveHour)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllWindows)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_AllWindowsShuffled)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllWindowsGrouped)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_AllWindowsGroupedShuffled)->Arg(100'000)->Unit(benchmark::kMillisecond);
