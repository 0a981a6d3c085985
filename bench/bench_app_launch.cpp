// Whole-program run of the desktop application's start, memory and idle cost.
//
//   bench_app_launch BINARY HOME [--idle SECONDS] [--journal LINES] [--before OLD_BINARY] [-- lumetra args]
//
// --journal writes a journal of that many readings over the last 40 days into HOME's data folder first.
// HOME is used as the application's home folder (empty, or holding a generated corpus, see
// bench_usage_history --generate). The application runs on the offscreen platform with its own runtime
// folder. Reported: time from spawn to the end of launch, settled RSS, CPU over the idle period, and the
// start of a console mode (also of OLD_BINARY, the build before the desktop start, when given).

#include "JournalCorpus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
            const std::vector<std::string>& env, bool quiet) {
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
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long rssKilobytes(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

double cpuSeconds(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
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

double consoleStartMs(const std::string& binary, const fs::path& home, const fs::path& runtime) {
    auto env = environmentFor(home, runtime);
    std::vector<double> runs;
    for (int i = 0; i < 30; ++i) {
        auto start = Clock::now();
        pid_t pid = spawn(binary, {"--bundletest"}, env, true);
        waitpid(pid, nullptr, 0);
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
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
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BINARY HOME [--idle SECONDS] [--before OLD_BINARY] [-- args]\n",
                     argv[0]);
        return 2;
    }
    std::string binary = argv[1];
    fs::path home = argv[2];
    double idle = 30;
    std::string before;
    std::vector<std::string> extra;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--idle") && i + 1 < argc)
            idle = std::stod(argv[++i]);
        else if (!std::strcmp(argv[i], "--journal") && i + 1 < argc)
            writeJournal(home, std::stoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--before") && i + 1 < argc)
            before = argv[++i];
        else if (!std::strcmp(argv[i], "--"))
            extra.assign(argv + i + 1, argv + argc);
    }
    fs::path runtime = fs::temp_directory_path() / ("lumetra-bench-run-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::path log = home / ".local/share/Lumetra/logs/app.log";
    std::size_t logStart = fs::exists(log) ? fs::file_size(log) : 0;

    auto start = Clock::now();
    pid_t pid = spawn(binary, extra, environmentFor(home, runtime), false);
    double launchMs = -1;
    while (std::chrono::duration<double>(Clock::now() - start).count() < 30) {
        std::string text = readFile(log);
        if (text.size() > logStart && text.find("Launch finished", logStart) != std::string::npos) {
            launchMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    long rss = rssKilobytes(pid);
    double cpuBefore = cpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(idle));
    double cpu = cpuSeconds(pid) - cpuBefore;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);

    std::printf("launch finished after %.1f ms; settled RSS %.1f MB; CPU over %.0f s idle %.3f s = %.3f %% "
                "of a core\n",
                launchMs, rss / 1024.0, idle, cpu, 100 * cpu / idle);
    std::printf("console mode (--bundletest) start, median of 30: %.1f ms\n",
                consoleStartMs(binary, home, runtime));
    if (!before.empty())
        std::printf("console mode before, median of 30: %.1f ms\n", consoleStartMs(before, home, runtime));
    fs::remove_all(runtime);
    return 0;
}
