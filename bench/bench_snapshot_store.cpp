// The journal store on a generated 100k-line journal: unchanged, first, incremental reads and
// maintenance, with the time maintenance holds the exclusive lock measured separately.
//   bench_snapshot_store --generate FILE [LINES]   writes such a journal for whole-program runs
#include "JournalCorpus.h"
#include "core/Platform/Crypto.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/JSONLines.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

using namespace lumetra;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// Every flock of this process passes through here, so the time between taking the exclusive lock and
// releasing it is measured exactly, without changing the store.
struct LockTimer {
    bool exclusive = false;
    Steady::time_point since;
    double heldSeconds = 0;
} gLockTimer;

} // namespace

extern "C" int flock(int fd, int operation) {
    using Real = int (*)(int, int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "flock"));
    int result = real(fd, operation);
    if (result == 0 && (operation & LOCK_EX)) {
        gLockTimer.exclusive = true;
        gLockTimer.since = Steady::now();
    } else if ((operation & LOCK_UN) && gLockTimer.exclusive) {
        gLockTimer.exclusive = false;
        gLockTimer.heldSeconds += std::chrono::duration<double>(Steady::now() - gLockTimer.since).count();
    }
    return result;
}

namespace {

constexpr int kLines = 100'000;
const Date kNow = fromUnixSeconds(1'772'352'000);

// A throw-away HOME for the whole run, so nothing reaches the real data folder.
const fs::path& scratch() {
    static const fs::path* path = [] {
        std::string pattern = (fs::temp_directory_path() / "lumetra-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        setenv("HOME", pattern.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        auto* made = new fs::path(pattern); // outlives the exit handler below
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(scratch(), ec);
        });
        return made;
    }();
    return *path;
}

const std::string& generatedJournal() {
    static const std::string text = [] {
        std::mt19937_64 rng(42);
        std::string out;
        for (int i = 0; i < kLines; ++i)
            out += bench::journalLine(rng, kNow, i, kLines);
        return out;
    }();
    return text;
}

fs::path writeJournal(const std::string& name) {
    fs::path path = scratch() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << generatedJournal();
    return path;
}

void appendRaw(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

void BM_AllUnchanged(benchmark::State& state) {
    fs::path path = writeJournal("unchanged.ndjson");
    SnapshotStore store(path);
    if (store.all().size() != kLines)
        state.SkipWithError("journal did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(store.all().size());
}
BENCHMARK(BM_AllUnchanged)->Unit(benchmark::kMicrosecond);

// Each iteration times the first all() of a new store over `path`; gives the count read.
size_t timedFirstReads(benchmark::State& state, const fs::path& path) {
    size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<SnapshotStore>(path);
        state.ResumeTiming();
        count = store->all().size();
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    return count;
}

void BM_FirstAll(benchmark::State& state) {
    fs::path path = writeJournal("first.ndjson");
    size_t count = timedFirstReads(state, path);
    state.counters["lines"] = static_cast<double>(count);
    state.counters["MB"] = static_cast<double>(generatedJournal().size()) / 1e6;
}
BENCHMARK(BM_FirstAll)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IncrementalAll(benchmark::State& state) {
    fs::path path = writeJournal("incremental.ndjson");
    SnapshotStore store(path);
    store.all();
    std::mt19937_64 rng(7);
    size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appendRaw(path, bench::journalLine(rng, kNow, kLines, kLines) +
                            bench::journalLine(rng, kNow, kLines, kLines));
        state.ResumeTiming();
        count = store.all().size();
    }
    state.counters["lines"] = static_cast<double>(count);
}
BENCHMARK(BM_IncrementalAll)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_Maintain(benchmark::State& state) {
    fs::path path = scratch() / "maintain.ndjson";
    ManualClock clock(kNow);
    SnapshotStore store(path, clock);
    size_t kept = 0;
    gLockTimer.heldSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeJournal("maintain.ndjson");
        state.ResumeTiming();
        store.maintain(30, true);
        state.PauseTiming();
        kept = store.all().size();
        state.ResumeTiming();
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["lock_ms"] =
        benchmark::Counter(gLockTimer.heldSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Maintain)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first read of a journal whose last line never ends: the 100k lines, then that many MiB without a
// line feed. The time per MiB of tail must not grow with the tail, and the tail must not be held in
// memory (peak_MB is the process's high-water mark, which only ever grows over the runs).
void BM_FirstAllUnfinishedTail(benchmark::State& state) {
    fs::path path = writeJournal("tail.ndjson");
    const std::string mebibyte(size_t(1) << 20, 'x');
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "{\"id\":\"";
        for (int64_t i = 0; i < state.range(0); ++i)
            out << mebibyte;
    }
    size_t count = timedFirstReads(state, path);
    fs::remove(path);
    if (count != kLines)
        state.SkipWithError("the complete lines did not load");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["tail_MiB"] = static_cast<double>(state.range(0));
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}
BENCHMARK(BM_FirstAllUnfinishedTail)->Arg(0)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && !std::strcmp(argv[1], "--generate")) {
        const int lines = argc >= 4 ? std::atoi(argv[3]) : kLines;
        std::mt19937_64 rng(42);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        for (int i = 0; i < lines; ++i)
            out << bench::journalLine(rng, kNow, i, lines);
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
