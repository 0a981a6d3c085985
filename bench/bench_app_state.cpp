// Launch cost of the application state over a large data set, as a whole-program run:
//   bench_app_state --generate HOME   a 50k-line journal and the usage-history corpus (1150 MB of Claude
//                                     transcripts in 2000 files, 128 MB of Codex logs in 300)
//   bench_app_state --launch HOME     constructs the state with its services, as the desktop does, and
//                                     reports the main thread's time against the background work
// Run --launch twice: the first run scans without a history cache, the second starts from the cache.

#include "UsageCorpus.h"

#include "core/App/AppState.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/SerialQueue.h"
#include "core/Storage/SnapshotStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

using namespace lumetra;
namespace fs = std::filesystem;

namespace {

// Seconds of CPU time used by the calling thread alone, so work on the compute and utility queues'
// threads never counts toward the main-thread figures.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Monotonic wall-clock seconds; only the difference between two calls has meaning, since the
// steady clock's epoch is unspecified.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// launch clears XDG_DATA_HOME before checking for the history cache in this folder.
fs::path dataFolder(const fs::path& home) {
    return home / ".local/share/Lumetra";
}

int generate(const fs::path& home) {
    bench::CorpusShape shape;
    shape.home = home;
    // 1150 << 20 is 1150 MiB (1,205,862,400 bytes); the Codex share below is 128 MiB.
    shape.claudeBytes = 1150ull << 20;
    shape.claudeFiles = 2000;
    shape.codexBytes = 128ull << 20;
    shape.codexFiles = 300;
    shape.now = toUnixSeconds(std::chrono::system_clock::now());
    bench::generateCorpus(shape);

    fs::create_directories(dataFolder(home));
    SnapshotStore journal(dataFolder(home) / "snapshots.ndjson");
    // The fixed seed gives every generated journal the same used percentages, while the IDs from
    // randomUUID differ from run to run.
    bench::Random random(7);
    std::vector<UsageSnapshot> lines;
    const Provider providers[] = {Provider::codex, Provider::claude};
    const WindowKind windows[] = {WindowKind::fiveHour, WindowKind::sevenDay};
    // Provider alternates every line and window kind every two lines, so the cycle runs codex
    // five-hour, claude five-hour, codex seven-day, claude seven-day.
    for (int i = 0; i < 50'000; ++i) {
        UsageSnapshot s;
        s.id = Crypto::randomUUID();
        s.provider = providers[i % 2];
        s.windowKind = windows[(i / 2) % 2];
        // Lines are 34.5 s apart from 20 days back, so the last (i = 49,999) lands 1,724,965.5 s
        // after the first, about 50 minutes before now.
        s.timestamp = fromUnixSeconds(shape.now - 20 * 86400.0 + i * 34.5);
        s.usedPercent = static_cast<double>(random.below(100));
        s.remainingPercent = 100 - s.usedPercent;
        s.resetAt = addSeconds(s.timestamp, 3600);
        // 300 minutes is five hours and 10080 minutes is seven days.
        s.windowDurationMins = s.windowKind == WindowKind::fiveHour ? 300 : 10080;
        s.source = s.provider == Provider::claude ? "claude.oauth" : "codex.app-server";
        s.sourceConfidence = SourceConfidence::high;
        lines.push_back(std::move(s));
    }
    // All 50,000 lines go through one append call; the printed count is read back through all()
    // from the same store.
    journal.append(lines);
    std::printf("generated the corpus and a journal of %zu lines under %s\n", journal.all().size(),
                home.c_str());
    return 0;
}

// HOME is replaced before the state is built, so every path it derives falls under the benchmark
// home. The cache check comes first because a cold run leaves the cache behind for the next one.
int launch(const fs::path& home) {
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    const bool cached = fs::exists(dataFolder(home) / UsageHistory::kCacheFileName);

    // Posted work runs only when runPending is called below, which lets the loop time it apart
    // from the constructor.
    ManualRunLoop loop(std::chrono::system_clock::now());
    SerialQueue compute("lumetra.forecast");
    SerialQueue utility("lumetra.utility");
    AppState::Options options;
    options.startServices = true;

    const double wallStart = wallSeconds();
    const double cpuStart = threadSeconds();
    // Only the constructor sits between the two pairs of timestamps, so constructed is its
    // main-thread CPU, and constructedWall also includes any time it spent waiting.
    AppState state(loop, compute, utility, std::move(options));
    const double constructed = threadSeconds() - cpuStart;
    const double constructedWall = wallSeconds() - wallStart;

    // The posted work: the first announcement, the providers' start after the journal was read, the first
    // scan's completion and the first forecasts shown.
    double publishedAt = 0;
    // Only the first notification is recorded; publishedAt stays 0 until then, which is what the
    // test checks.
    auto token = state.addObserver([&] {
        if (!publishedAt)
            publishedAt = wallSeconds() - wallStart;
    });
    double posted = 0;
    double providersAt = 0;
    double forecastsAt = 0;
    // The loop spins until the Claude provider is live, the history scan has listed at least one
    // file and a refresh has completed.
    while (!state.liveProvider(Provider::claude) || state.usageHistory()->lastScanStats().filesListed == 0 ||
           !state.lastRefresh()) {
        double before = threadSeconds();
        loop.runPending();
        // Only the time inside runPending counts as posted work, so neither the checks nor the 1
        // ms sleep are included.
        posted += threadSeconds() - before;
        // Each milestone is stamped on the first pass that sees it, so its timing is only as fine
        // as one pass, which includes the 1 ms sleep.
        if (!providersAt && state.liveProvider(Provider::claude))
            providersAt = wallSeconds() - wallStart;
        if (!forecastsAt && state.lastRefresh())
            forecastsAt = wallSeconds() - wallStart;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double done = wallSeconds() - wallStart;
    const auto stats = state.usageHistory()->lastScanStats();
    // A second, separate store at the state's own journal path times the read alone, for
    // comparison with the launch figures.
    double readStart = wallSeconds();
    SnapshotStore journal(state.snapshotStore()->url());
    const auto lines = journal.all().size();
    const double journalRead = wallSeconds() - readStart;

    std::printf(
        "%s launch: constructor %.1f ms main-thread CPU (%.1f ms wall); posted main-thread work %.1f ms\n",
        cached ? "warm" : "cold", constructed * 1e3, constructedWall * 1e3, posted * 1e3);
    std::printf(
        "  first announced after %.0f ms; providers started after %.0f ms, once the journal was read; "
        "first forecasts shown after %.0f ms\n",
        publishedAt * 1e3, providersAt * 1e3, forecastsAt * 1e3);
    std::printf("  background: history scan done after %.0f ms (%zu files, %.0f MB read)\n", done * 1e3,
                stats.filesRead, static_cast<double>(stats.bytesRead) / 1e6);
    std::printf("  the journal alone: %zu lines read in %.0f ms\n", lines, journalRead * 1e3);
    return 0;
}

} // namespace

// Each mode takes the benchmark HOME as its only argument; any other command line prints the usage
// line and exits with 2.
int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--generate"))
        return generate(argv[2]);
    if (argc == 3 && !std::strcmp(argv[1], "--launch"))
        return launch(argv[2]);
    std::fprintf(stderr, "usage: bench_app_state --generate HOME | --launch HOME\n");
    return 2;
}
