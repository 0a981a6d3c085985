// The activity monitor at rest: a real monitor (own scan queue, inotify watch, the kernel's power
// supply class) on a real-time loop over an idle activity folder and a home with no transcripts or with
// 1000 old ones of each tool. Reports the CPU the whole process used over the run
// (LUMETRA_ACTIVITY_IDLE_SECONDS, 300 by default), per poll, and the thread wake-ups, next to the cost of one
// poll's three scans.
#include "core/App/ActivityMonitor.h"
#include "core/Platform/ConsoleRunLoop.h"
#include "core/Platform/LocalFileStore.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace lumetra;
namespace fs = std::filesystem;

namespace {

// A temporary HOME holding `transcripts` Claude and as many Codex transcripts, all last written a week ago.
class IdleHome {
public:
    explicit IdleHome(int transcripts) {
        std::string pattern = (fs::temp_directory_path() / "lumetra-activity-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        ::setenv("HOME", m_path.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        auto weekAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 7);
        for (int project = 0; project < transcripts / 25; ++project)
            for (int file = 0; file < 25; ++file) {
                write(m_path / ".claude/projects" / ("project-" + std::to_string(project)) /
                          ("session-" + std::to_string(file) + ".jsonl"),
                      weekAgo);
                write(m_path / ".codex/sessions/2026/11" / std::to_string(project) /
                          ("rollout-" + std::to_string(project) + "-" + std::to_string(file) + ".jsonl"),
                      weekAgo);
            }
        LocalFileStore::ensureDirectories();
    }
    ~IdleHome() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    fs::path activity() const { return LocalFileStore::baseDirectory() / "activity"; }

private:
    static void write(const fs::path& path, fs::file_time_type modified) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "{\"type\":\"message\"}\n";
        fs::last_write_time(path, modified);
    }
    fs::path m_path;
};

double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void BM_IdleMonitor(benchmark::State& state) {
    double seconds = 300;
    if (const char* text = std::getenv("LUMETRA_ACTIVITY_IDLE_SECONDS"))
        seconds = std::atof(text);
    IdleHome home(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ConsoleRunLoop loop;
        ActivityMonitor monitor(home.activity(), home.path(), loop);
        monitor.start();
        // Let the first scan land, then measure the steady state only.
        loop.runUntil([] { return false; }, Seconds(1));
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        loop.runUntil([] { return false; }, Seconds(seconds));
        ::getrusage(RUSAGE_SELF, &after);
        double cpu = cpuSeconds(after) - cpuSeconds(before);
        double polls = seconds / monitor.codexPollInterval().count();
        state.counters["run_s"] = seconds;
        state.counters["poll_interval_s"] = monitor.codexPollInterval().count();
        state.counters["cpu_ms"] = cpu * 1e3;
        state.counters["cpu_percent"] = cpu / seconds * 100;
        state.counters["cpu_ms_per_poll"] = cpu * 1e3 / polls;
        state.counters["wakeups_per_poll"] =
            static_cast<double>((after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw)) /
            polls;
        monitor.stop();
    }
}
BENCHMARK(BM_IdleMonitor)->Arg(0)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// What one poll does on the scan queue, over the same home.
void BM_OnePollsScans(benchmark::State& state) {
    IdleHome home(1000);
    std::vector<fs::path> codexRoots{home.path() / ".codex/sessions"};
    for (auto _ : state) {
        Date now = std::chrono::system_clock::now();
        int busy =
            ActivityMonitor::scanCodexActiveCount(codexRoots, Seconds(60), now) +
            ActivityMonitor::scanClaudeActiveCount(home.path() / ".claude/projects", Seconds(60), now) +
            ActivityMonitor::scanClaudeHookCount(home.activity() / "claude-sessions", Seconds(90), now);
        benchmark::DoNotOptimize(busy);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_OnePollsScans)->Unit(benchmark::kMillisecond);

} // namespace
