/*
 * Benchmarks ForecastBacktest::evaluate over a synthetic 90-day journal, both on readings held in
 * memory and after writing them as NDJSON and reading them back through SnapshotStore. journal
 * spreads readings of seven window shapes evenly across the period. Within each grid-aligned
 * window, use climbs at the shape's hourly rate, plus a daily wave and noise. The in-memory run
 * also reports the windows the backtest completed and the items it processed.
 */
#include "core/Forecasting/ForecastBacktest.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/JSONLines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>

using namespace lumetra;

namespace {

const Date kNow = fromUnixSeconds(1'760'000'000);
constexpr double kJournalDays = 90;

struct WindowShape {
    Provider provider;
    WindowKind window;
    double minutes;
    const char* source;
    const char* limitId;
    double perHour; // points of use per hour while the window runs
};

// Every provider window a 90-day journal holds, one of them a Codex per-model limit that the backtest
// leaves out.
constexpr WindowShape kShapes[] = {
    {Provider::codex, WindowKind::fiveHour, 300, "codex.app-server", "codex", 15},
    {Provider::codex, WindowKind::weekly, 10'080, "codex.app-server", "codex", 0.5},
    {Provider::codex, WindowKind::fiveHour, 300, "codex.app-server", "gpt-5.1-codex-max", 8},
    {Provider::claude, WindowKind::fiveHour, 300, "claude.oauth", nullptr, 18},
    {Provider::claude, WindowKind::sevenDay, 10'080, "claude.oauth", nullptr, 0.55},
    {Provider::grok, WindowKind::monthly, 43'200, "grok.billing", nullptr, 0.12},
    {Provider::copilot, WindowKind::monthly, 43'200, "copilot.user", nullptr, 0.1},
};

// `count` readings spread evenly over the 90 days before now, every shape interleaved in time order
// as the journal holds them; windows reset on a fixed grid.
std::vector<UsageSnapshot> journal(std::size_t count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<> noise(-1, 1);
    const std::size_t perShape = count / std::size(kShapes);
    // Example: 100,000 readings over seven shapes give 14,285 per shape, spaced 7,776,000 / 14,285
    // ≈ 544 s apart.
    const double spacing = kJournalDays * 86'400 / static_cast<double>(perShape);
    const double start = toUnixSeconds(kNow) - kJournalDays * 86'400;
    std::vector<UsageSnapshot> out;
    out.reserve(perShape * std::size(kShapes));
    int n = 0;
    for (std::size_t i = 0; i < perShape; ++i) {
        const double t = start + static_cast<double>(i) * spacing;
        for (const auto& shape : kShapes) {
            const double length = shape.minutes * 60;
            // Windows align to multiples of their length counted from the Unix epoch, so every
            // reading of one window shares its resetAt.
            const double windowStart = std::floor(t / length) * length;
            const double hoursIn = (t - windowStart) / 3600;
            // Use climbs through each window; a small daily wobble makes the bases disagree.
            const double rhythm = 1.5 * std::sin(t / 86'400 * 6.283);
            UsageSnapshot s;
            char id[40];
            // A running counter, zero-padded to 12 digits, makes every reading's id distinct.
            std::snprintf(id, sizeof id, "6F9619FF-8B86-D011-B42D-%012d", ++n);
            s.id = id;
            s.provider = shape.provider;
            s.windowKind = shape.window;
            s.timestamp = fromUnixSeconds(t);
            // Example: Claude's five-hour shape at 18 points an hour, 2.5 h in, gives 45 points,
            // moved by up to ±1.5 of wave and ±1 of noise, then clamped to 0–100.
            s.usedPercent = std::clamp(hoursIn * shape.perHour + rhythm + noise(rng), 0.0, 100.0);
            s.remainingPercent = 100 - s.usedPercent;
            s.resetAt = fromUnixSeconds(windowStart + length);
            s.windowDurationMins = shape.minutes;
            s.accountKey = "account-0123456789abcdef";
            // Shapes with a null limitId leave the snapshot's limitId at its default.
            if (shape.limitId)
                s.limitId = shape.limitId;
            s.source = shape.source;
            s.sourceConfidence = SourceConfidence::high;
            out.push_back(std::move(s));
        }
    }
    return out;
}

void BM_Backtest(benchmark::State& state) {
    const auto readings = journal(static_cast<std::size_t>(state.range(0)));
    int completed = 0;
    for (auto _ : state) {
        auto report = ForecastBacktest::evaluate(readings, kNow);
        completed = report.completedWindows;
        benchmark::DoNotOptimize(report);
    }
    // The counter takes its value from the last iteration's report; every iteration evaluates the
    // same readings.
    state.counters["completedWindows"] = completed;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// What "--forecastbacktest" does before printing: read the whole journal file, then replay it. The run
// gets a throw-away HOME, so nothing reaches the real data folder.
void BM_JournalReadAndBacktest(benchmark::State& state) {
    const auto readings = journal(static_cast<std::size_t>(state.range(0)));
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    std::string home = (std::filesystem::temp_directory_path() / "lumetra-bench-XXXXXX").string();
    if (!mkdtemp(home.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    // HOME is set and XDG_DATA_HOME cleared before baseDirectory is asked, so the data folder
    // lands under the temporary home.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    const std::filesystem::path folder = LocalFileStore::baseDirectory();
    LocalFileStore::ensureDirectories();
    {
        std::ofstream file(folder / "snapshots.ndjson", std::ios::binary);
        for (const auto& s : readings)
            file << *JSONLines::encodeLine(s.toJson()) << '\n';
    }
    for (auto _ : state) {
        // A fresh store in each iteration makes every iteration read the file, so both the read
        // and the replay are timed.
        SnapshotStore store(folder / "snapshots.ndjson");
        const SnapshotList all = store.all();
        auto report = ForecastBacktest::evaluate(all.view(), kNow);
        benchmark::DoNotOptimize(report);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

} // namespace

BENCHMARK(BM_Backtest)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(300'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_JournalReadAndBacktest)->Arg(10'000)->Arg(100'000)->Arg(300'000)->Unit(benchmark::kMillisecond);
