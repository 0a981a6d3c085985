// Whole-program run of the desktop application's start, memory and idle cost, as a user meets them.
//
//   bench_app_launch BINARY [--large HOME] [--journal LINES] [--rounds N] [--idle SECONDS]
//                    [--before OLD_BINARY] [-- lumetra args]
//
// Each round starts the application twice, alternating so that the machine's load falls on both alike:
// in a new, empty home, and in HOME (a generated corpus, see bench_app_state --generate; --journal first
// writes a journal of that many readings over the last 40 days into its data folder). Measured per start:
//   - the time from spawn to the log lines "Launch finished" and "First state published";
//   - the settled RSS: the resident size once the process has been quiet (under 2 % of one core over the
//     last 2 s) and at least 10 s have passed (the first journal maintenance runs 8 s after start, and a
//     cold history scan keeps the process busy until it ends); also the peak RSS up to then.
// Then one start with --demo in an empty home: CPU over SECONDS (default 300) of idling once settled.
// Last, the start of the console modes (--bundletest, --dumpstore), median of 30, also of OLD_BINARY (a
// build from before the desktop start) when given, the two taking turns.
// The application runs on the offscreen platform with its own runtime folder and no network.

#include "JournalCorpus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> environmentFor(const fs::path& home, const fs::path& runtime) {
    std::vector<std::string> env;
    const std::string_view replaced[] = {"HOME=", "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=", "QT_QPA_PLATFORM="};
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&](auto name) { return entry.starts_with(name); }))
            env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("LUMETRA_SITE_BASE=http://127.0.0.1:9");
    return env;
}

pid_t spawn(const std::string& binary, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string readFile(const fs::path& path, std::size_t from = 0) {
    std::ifstream in(path, std::ios::binary);
    if (from)
        in.seekg(static_cast<std::streamoff>(from));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM").
long statusKilobytes(pid_t pid, std::string_view field) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

double cpuSeconds(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string loadAverage() {
    std::istringstream text(readFile("/proc/loadavg"));
    std::string a, b, c;
    text >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct Start {
    std::optional<double> launchedMs;
    std::optional<double> publishedMs;
    std::optional<double> settledAfterS;
    double settledRssMB = -1;
    double peakRssMB = -1;
    pid_t pid = -1;
};

// A running application in `home`, measured up to its settled state; stop() ends it.
class Run {
public:
    Run(const std::string& binary, const fs::path& home, const std::vector<std::string>& args)
        : m_runtime(fs::temp_directory_path() / ("lumetra-bench-run-" + std::to_string(getpid()))),
          m_log(home / ".local/share/Lumetra/logs/app.log") {
        fs::create_directories(m_runtime);
        fs::permissions(m_runtime, fs::perms::owner_all);
        std::error_code ignored;
        m_logStart = fs::exists(m_log, ignored) ? fs::file_size(m_log, ignored) : 0;
        m_start = Clock::now();
        m_result.pid = spawn(binary, args, environmentFor(home, m_runtime));
    }
    ~Run() { stop(); }

    Start& measure() {
        awaitLogLines();
        awaitSettled();
        return m_result;
    }

    void stop() {
        if (m_result.pid <= 0)
            return;
        kill(m_result.pid, SIGTERM);
        waitpid(m_result.pid, nullptr, 0);
        m_result.pid = -1;
        std::error_code ignored;
        fs::remove_all(m_runtime, ignored);
    }

private:
    void awaitLogLines() {
        std::size_t seen = m_logStart;
        while (millisecondsSince(m_start) < 60'000 && !(m_result.launchedMs && m_result.publishedMs)) {
            std::error_code error;
            auto size = fs::file_size(m_log, error);
            if (!error && size > seen) {
                std::string text = readFile(m_log, m_logStart);
                double at = millisecondsSince(m_start);
                if (!m_result.launchedMs && text.find("Launch finished") != std::string::npos)
                    m_result.launchedMs = at;
                if (!m_result.publishedMs && text.find("First state published") != std::string::npos)
                    m_result.publishedMs = at;
                seen = size;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    void awaitSettled() {
        constexpr double minimumSeconds = 10, quietSeconds = 2, quietShare = 0.02, step = 0.25;
        std::vector<double> cpu; // one sample per step
        while (millisecondsSince(m_start) < 120'000) {
            cpu.push_back(cpuSeconds(m_result.pid));
            const auto window = static_cast<std::size_t>(quietSeconds / step);
            if (millisecondsSince(m_start) >= minimumSeconds * 1000 && cpu.size() > window &&
                cpu.back() - cpu[cpu.size() - 1 - window] < quietShare * quietSeconds) {
                m_result.settledAfterS = millisecondsSince(m_start) / 1000;
                break;
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(step));
        }
        m_result.settledRssMB = statusKilobytes(m_result.pid, "VmRSS") / 1024.0;
        m_result.peakRssMB = statusKilobytes(m_result.pid, "VmHWM") / 1024.0;
    }

    fs::path m_runtime;
    fs::path m_log;
    std::size_t m_logStart = 0;
    Clock::time_point m_start;
    Start m_result;
};

struct Series {
    std::vector<double> values;
    void add(std::optional<double> v) {
        if (v)
            values.push_back(*v);
    }
    std::string text(const char* unit) const {
        if (values.empty())
            return "none";
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        char out[128];
        std::snprintf(out, sizeof out, "median %.0f %s (%.0f to %.0f, %zu runs)", sorted[sorted.size() / 2],
                      unit, sorted.front(), sorted.back(), sorted.size());
        return out;
    }
};

struct HomeFigures {
    Series launched, published, settledRss, peakRss, settledAfter;
    int unsettled = 0;
    void add(const Start& s) {
        launched.add(s.launchedMs);
        published.add(s.publishedMs);
        settledAfter.add(s.settledAfterS);
        settledRss.add(s.settledRssMB);
        peakRss.add(s.peakRssMB);
        unsettled += s.settledAfterS ? 0 : 1;
    }
    void print(const char* name) const {
        std::printf("%s:\n  start to \"Launch finished\"       %s\n  start to \"First state published\" %s\n"
                    "  settled RSS %s, peak RSS %s\n  settled after %s%s\n",
                    name, launched.text("ms").c_str(), published.text("ms").c_str(),
                    settledRss.text("MB").c_str(), peakRss.text("MB").c_str(), settledAfter.text("s").c_str(),
                    unsettled ? " (some runs never settled within 120 s)" : "");
    }
};

fs::path emptyHome() {
    char pattern[] = "/tmp/lumetra-bench-home-XXXXXX";
    return mkdtemp(pattern);
}

// Median start of a console mode for each binary, over 30 runs each, the binaries taking turns.
std::vector<double> consoleStartMs(const std::vector<std::string>& binaries, const std::string& mode) {
    fs::path home = emptyHome();
    fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    auto env = environmentFor(home, runtime);
    std::vector<std::vector<double>> runs(binaries.size());
    for (int i = 0; i < 30; ++i)
        for (std::size_t b = 0; b < binaries.size(); ++b) {
            auto start = Clock::now();
            pid_t pid = spawn(binaries[b], {mode}, env);
            waitpid(pid, nullptr, 0);
            runs[b].push_back(millisecondsSince(start));
        }
    fs::remove_all(home);
    std::vector<double> medians;
    for (auto& times : runs) {
        std::sort(times.begin(), times.end());
        medians.push_back(times[times.size() / 2]);
    }
    return medians;
}

void writeJournal(const fs::path& home, int lines) {
    fs::path folder = home / ".local/share/Lumetra";
    fs::create_directories(folder);
    std::ofstream out(folder / "snapshots.ndjson", std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(42);
    auto now = lumetra::SystemClock().now();
    for (int i = 0; i < lines; ++i)
        out << lumetra::bench::journalLine(rng, now, i, lines);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s BINARY [--large HOME] [--journal LINES] [--rounds N] [--idle SECONDS] "
                     "[--before OLD_BINARY] [-- args]\n",
                     argv[0]);
        return 2;
    }
    std::string binary = argv[1];
    std::optional<fs::path> large;
    int journalLines = 0, rounds = 5;
    double idle = 300;
    std::string before;
    std::vector<std::string> extra;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--large") && i + 1 < argc)
            large = fs::path(argv[++i]);
        else if (!std::strcmp(argv[i], "--journal") && i + 1 < argc)
            journalLines = std::stoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::stoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc)
            idle = std::stod(argv[++i]);
        else if (!std::strcmp(argv[i], "--before") && i + 1 < argc)
            before = argv[++i];
        else if (!std::strcmp(argv[i], "--"))
            extra.assign(argv + i + 1, argv + argc);
    }
    if (large && journalLines > 0)
        writeJournal(*large, journalLines);

    std::printf("load average at start: %s\n", loadAverage().c_str());
    HomeFigures empty, full;
    for (int round = 0; round < rounds; ++round) {
        fs::path home = emptyHome();
        {
            Run run(binary, home, extra);
            empty.add(run.measure());
        }
        fs::remove_all(home);
        if (large) {
            Run run(binary, *large, extra);
            full.add(run.measure());
        }
    }
    empty.print("empty home");
    if (large)
        full.print(("home " + large->string()).c_str());

    if (idle > 0) {
        fs::path home = emptyHome();
        auto args = extra;
        args.push_back("--demo");
        Run run(binary, home, args);
        Start& settled = run.measure();
        double cpuBefore = cpuSeconds(settled.pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        double cpu = cpuSeconds(settled.pid) - cpuBefore;
        run.stop();
        fs::remove_all(home);
        std::printf("demo mode, idle: CPU over %.0f s %.2f s = %.3f %% of one core\n", idle, cpu,
                    100 * cpu / idle);
    }

    std::vector<std::string> binaries{binary};
    if (!before.empty())
        binaries.push_back(before);
    for (const char* mode : {"--bundletest", "--dumpstore"}) {
        auto medians = consoleStartMs(binaries, mode);
        std::printf("console %s start, median of 30: %.1f ms", mode, medians[0]);
        if (medians.size() > 1)
            std::printf("; before the desktop start: %.1f ms", medians[1]);
        std::printf("\n");
    }
    std::printf("load average at end: %s\n", loadAverage().c_str());
    return 0;
}
