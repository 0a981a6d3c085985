// Usage history scan benchmarks.
//
// Whole-corpus runs (each in its own process so that peak memory is the scan's own):
//   bench_usage_history --generate HOME CLAUDE_MB CLAUDE_FILES CODEX_MB CODEX_FILES [AGENT_EVERY]
//     (AGENT_EVERY 3 with 1024 4152 0 0 gives a long-used home: about 4,150 transcripts in 2,000 folders)
//   bench_usage_history --cold HOME [--workers N] [--claude-only]
//   bench_usage_history --warm HOME [--workers N]  (then: 100 lines appended to 10 files, and restored)
// Without arguments: Google Benchmark cases over a small generated corpus.

#include "UsageCorpus.h"

#include "core/Forecasting/UsageHistory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <sys/resource.h>
#include <unistd.h>

using namespace lumetra;
namespace fs = std::filesystem;

namespace {

double nowSeconds() {
    return toUnixSeconds(std::chrono::system_clock::now());
}

double elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Treats ru_maxrss as kilobytes and divides by 1024, so 524288 reads as 512. It is the high-water
// mark of the whole process, which is why each whole-corpus run gets its own process.
long peakRSSMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// mkdtemp replaces the six X's with a unique suffix and creates the directory. On failure the run
// aborts rather than handing back a path that does not exist; callers remove the folder
// themselves.
fs::path freshFolder(const char* name) {
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// The time zone is pinned to UTC so day boundaries do not depend on the host. A worker count of 0
// is passed through unchanged; cold() reports 0 as hardware_concurrency.
std::shared_ptr<UsageHistory> makeHistory(const fs::path& cache, const fs::path& home, unsigned workers) {
    UsageHistory::Options options;
    options.timeZone = [] { return std::string("UTC"); };
    options.workers = workers;
    return std::make_shared<UsageHistory>(cache, home, options);
}

// `files` is reset first, so it counts only the files listed under this folder. Every listed file
// adds one to it and its size to the total.
std::uint64_t corpusBytes(const fs::path& folder, std::size_t& files) {
    std::uint64_t bytes = 0;
    files = 0;
    for (const auto& path : UsageHistory::jsonl(folder)) {
        std::error_code ec;
        bytes += fs::file_size(path, ec);
        ++files;
    }
    return bytes;
}

// Needs argv[2] to argv[6]; with fewer it returns 2 without printing. Sizes are given in MB and
// shifted left by 20, so 1024 becomes 1 GiB; a non-numeric argument makes stoull throw.
int generate(int argc, char** argv) {
    if (argc < 7)
        return 2;
    bench::CorpusShape shape;
    shape.home = argv[2];
    shape.claudeBytes = std::stoull(argv[3]) << 20;
    shape.claudeFiles = std::stoul(argv[4]);
    shape.codexBytes = std::stoull(argv[5]) << 20;
    shape.codexFiles = std::stoul(argv[6]);
    // Clamped to at least 1, so an AGENT_EVERY of 0 never reaches the generator.
    if (argc > 7)
        shape.agentEvery = std::max<std::uint64_t>(1, std::stoull(argv[7]));
    shape.now = nowSeconds();
    auto start = std::chrono::steady_clock::now();
    bench::generateCorpus(shape);
    std::size_t claudeFiles, codexFiles;
    // The totals are taken by listing the two folders after generation, so they report what is on
    // disk. Dividing by 1048576 means the printed MB are MiB.
    auto claude = corpusBytes(shape.home / ".claude/projects", claudeFiles);
    auto codex = corpusBytes(shape.home / ".codex/sessions", codexFiles);
    std::printf("generated %.1f MB in %zu Claude transcripts and %.1f MB in %zu Codex logs in %.1f s\n",
                claude / 1048576.0, claudeFiles, codex / 1048576.0, codexFiles, elapsedSince(start));
    return 0;
}

// main has already checked that argv[2] exists. A new, empty cache folder means nothing is known
// yet, so the scan reads every file.
int cold(int argc, char** argv) {
    fs::path home = argv[2];
    unsigned workers = 0;
    std::set<Provider> providers{Provider::codex, Provider::claude};
    for (int i = 3; i < argc; ++i) {
        // A trailing --workers with no value, and any unknown argument, are ignored.
        if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = static_cast<unsigned>(std::stoul(argv[++i]));
        else if (!std::strcmp(argv[i], "--claude-only"))
            providers = {Provider::claude};
    }
    fs::path cache = freshFolder("lumetra-bench-cache");
    auto start = std::chrono::steady_clock::now();
    auto history = makeHistory(cache, home, workers);
    history->refreshSync(providers);
    // The timing spans both constructing the history and the synchronous refresh. The MB/s figure
    // uses 10^6 bytes per MB.
    const double seconds = elapsedSince(start);
    const auto stats = history->lastScanStats();
    const double mb = static_cast<double>(stats.bytesRead) / 1e6;
    // Asking for tokens since Unix time 0 gives all-time totals per provider. These let runs with
    // different worker counts be checked against each other.
    std::printf("cold scan: %zu files, %.1f MB in %.3f s = %.0f MB/s (workers %u), peak RSS %ld MB, "
                "cache %.1f MB, claude tokens %lld, codex tokens %lld\n",
                stats.filesRead, mb, seconds, mb / seconds,
                workers ? workers : std::thread::hardware_concurrency(), peakRSSMegabytes(),
                static_cast<double>(fs::file_size(cache / UsageHistory::kCacheFileName)) / 1e6,
                static_cast<long long>(history->tokens(Provider::claude, fromUnixSeconds(0))),
                static_cast<long long>(history->tokens(Provider::codex, fromUnixSeconds(0))));
    std::printf("  phases: list %.1f ms, read %.1f ms, recompute %.1f ms, save %.1f ms\n",
                stats.listSeconds * 1e3, stats.readSeconds * 1e3, stats.recomputeSeconds * 1e3,
                stats.saveSeconds * 1e3);
    fs::remove_all(cache);
    return 0;
}

// The first history builds the cache file and is destroyed at the end of its statement. The second
// then loads that file as a new process would, and `load` times only that construction.
int warm(int argc, char** argv) {
    fs::path home = argv[2];
    unsigned workers = 0; // the folder walk takes up to 4 of them
    // The bound i + 1 < argc skips a --workers given as the last argument.
    for (int i = 3; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--workers"))
            workers = static_cast<unsigned>(std::stoul(argv[++i]));
    fs::path cache = freshFolder("lumetra-bench-cache");
    const std::set<Provider> providers{Provider::codex, Provider::claude};
    makeHistory(cache, home, workers)->refreshSync(providers); // build the cache file

    // A new process would start like this: load the cache, then scan.
    auto start = std::chrono::steady_clock::now();
    auto history = makeHistory(cache, home, workers);
    const double load = elapsedSince(start);
    std::vector<double> times;
    // Nine refreshes over an unchanged corpus; after sorting, times[4] is the median.
    for (int i = 0; i < 9; ++i) {
        auto t = std::chrono::steady_clock::now();
        history->refreshSync(providers);
        times.push_back(elapsedSince(t));
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "cache load at start: %.1f ms; warm scan over %zu files: median %.2f ms (min %.2f, max %.2f)\n",
        load * 1e3, history->lastScanStats().filesListed, times[times.size() / 2] * 1e3, times.front() * 1e3,
        times.back() * 1e3);

    // Append 100 lines to each of 10 transcripts, as a live session does, then restore them.
    auto files = UsageHistory::jsonl(home / ".claude/projects");
    // Sorting makes the chosen files independent of listing order, so repeated runs append to the
    // same transcripts.
    std::sort(files.begin(), files.end());
    bench::Random random(7);
    bench::TextPool pool(random);
    std::vector<std::pair<fs::path, std::uintmax_t>> touched;
    std::uint64_t appended = 0;
    std::vector<std::string> texts;
    // All ten texts are built from seed 7 before any file is touched. The append loop then only
    // writes.
    for (int i = 0; i < 10 && !files.empty(); ++i)
        texts.push_back(bench::claudeLines(random, pool, 100, nowSeconds()));
    for (int i = 0; i < 10 && !files.empty(); ++i) {
        // Spreads the picks across the sorted list by stepping 7919 and wrapping. For example,
        // with 4152 files, i = 1 picks index 7919 % 4152 = 3767.
        const auto& file = files[(static_cast<std::size_t>(i) * 7919) % files.size()];
        // The size before the append is recorded so the restore loop can cut the file back to it.
        touched.emplace_back(file, fs::file_size(file));
        std::ofstream(file, std::ios::app | std::ios::binary) << texts[static_cast<std::size_t>(i)];
        appended += texts[static_cast<std::size_t>(i)].size();
    }
    // As the application refreshes: the completion runs once the totals are published, then the cache
    // file is written.
    auto t = std::chrono::steady_clock::now();
    // refresh returns without waiting. The completion fulfils the promise with the time until the
    // totals are published, and get() blocks for it.
    std::promise<double> published;
    history->refresh(providers, [&] { published.set_value(elapsedSince(t)); });
    const double appendSeconds = published.get_future().get();
    // Waits until the queue reaches an empty task, so withSave also covers the work queued ahead
    // of it, including the cache write.
    history->queue()->sync([] {});
    const double withSave = elapsedSince(t);
    const auto stats = history->lastScanStats();
    std::printf(
        "scan after appending 100 lines to 10 files (%.2f MB): totals ready in %.2f ms, %.2f ms with the "
        "cache write; %zu files read\n",
        appended / 1e6, appendSeconds * 1e3, withSave * 1e3, stats.filesRead);
    std::printf("  phases: list %.1f ms, read %.1f ms, recompute %.1f ms, save %.1f ms\n",
                stats.listSeconds * 1e3, stats.readSeconds * 1e3, stats.recomputeSeconds * 1e3,
                stats.saveSeconds * 1e3);
    // Truncating each touched transcript to its recorded size removes the appended lines. This
    // leaves the corpus reusable for later runs.
    for (const auto& [file, size] : touched)
        fs::resize_file(file, size);
    fs::remove_all(cache);
    return 0;
}

// Google Benchmark cases over a small corpus generated once.
struct SmallCorpus {
    // This member initializer runs before the constructor body, so the folder exists when
    // generateCorpus writes into it.
    fs::path home = freshFolder("lumetra-bench-home");
    SmallCorpus() {
        bench::CorpusShape shape;
        shape.home = home;
        shape.claudeBytes = 64ull << 20;
        shape.claudeFiles = 400;
        shape.codexBytes = 8ull << 20;
        shape.codexFiles = 50;
        shape.now = nowSeconds();
        bench::generateCorpus(shape);
    }
    // Removes the generated corpus when static objects are destroyed at exit.
    ~SmallCorpus() { fs::remove_all(home); }
};

// A function-local static generates the corpus once, on first use. If no selected case needs it,
// it is never generated.
SmallCorpus& smallCorpus() {
    static SmallCorpus corpus;
    return corpus;
}

// Each iteration starts from a new, empty cache, so every scan is cold. Folder creation and
// teardown are paused out, but constructing the history is timed; range(0) is the worker count.
void BM_ColdScan(benchmark::State& state) {
    auto& corpus = smallCorpus();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path cache = freshFolder("lumetra-bench-cache");
        state.ResumeTiming();
        auto history = makeHistory(cache, corpus.home, static_cast<unsigned>(state.range(0)));
        history->refreshSync({Provider::codex, Provider::claude});
        bytes += history->lastScanStats().bytesRead;
        state.PauseTiming();
        history.reset();
        fs::remove_all(cache);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}
// Real time is used because the scan's work runs on worker threads, which the main thread's CPU
// time would not show.
BENCHMARK(BM_ColdScan)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cache is primed once before the loop. Each timed refresh therefore finds every file
// unchanged.
void BM_WarmScan(benchmark::State& state) {
    auto& corpus = smallCorpus();
    fs::path cache = freshFolder("lumetra-bench-cache");
    auto history = makeHistory(cache, corpus.home, 0);
    history->refreshSync({Provider::codex, Provider::claude});
    for (auto _ : state)
        history->refreshSync({Provider::codex, Provider::claude});
    fs::remove_all(cache);
}
BENCHMARK(BM_WarmScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueriesForDashboard(benchmark::State& state) {
    auto& corpus = smallCorpus();
    fs::path cache = freshFolder("lumetra-bench-cache");
    auto history = makeHistory(cache, corpus.home, 0);
    history->refreshSync({Provider::codex, Provider::claude});
    const Date now = std::chrono::system_clock::now();
    for (auto _ : state) {
        // 2592000 seconds is 30 days, so this is the Claude cost over the last month.
        benchmark::DoNotOptimize(history->costUSD(Provider::claude, addSeconds(now, -2592000)));
        benchmark::DoNotOptimize(history->weeklyTotals(Provider::claude, 4, now));
        benchmark::DoNotOptimize(
            history->effectiveDaysCurve(Provider::claude, now, addSeconds(now, 5 * 86400.0), true, 40));
    }
    fs::remove_all(cache);
}
BENCHMARK(BM_QueriesForDashboard)->Unit(benchmark::kMicrosecond);

} // namespace

// Each command-line mode needs at least a HOME argument after its flag. Anything else goes to
// Google Benchmark, which parses its own flags.
int main(int argc, char** argv) {
    if (argc >= 3 && !std::strcmp(argv[1], "--generate"))
        return generate(argc, argv);
    if (argc >= 3 && !std::strcmp(argv[1], "--cold"))
        return cold(argc, argv);
    if (argc >= 3 && !std::strcmp(argv[1], "--warm"))
        return warm(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
