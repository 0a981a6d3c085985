#include "core/Utilities/Shell.h"
#include "core/Utilities/AppLogger.h"
#include "support/Processes.h"
#include "support/SteppedLookClock.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lumetra;
using lumetra::testing::hangingToolClock;
using lumetra::testing::processGone;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::optional<Shell::Result> sh(const std::string& script, std::optional<double> timeout = std::nullopt) {
    std::optional<std::chrono::duration<double>> limit;
    if (timeout)
        limit = std::chrono::duration<double>(*timeout);
    return Shell::run("/bin/sh", {"-c", script}, limit);
}

void makeFile(const fs::path& path, mode_t mode) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
}

// Sends SIGKILL to every child of this process whose command is `name`.
void killChildrenNamed(const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!stat || !std::getline(stat, line))
            continue;
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size() ||
            line.substr(open + 1, close - open - 1) != name)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == ::getpid())
            ::kill(std::stoi(entry.path().filename().string()), SIGKILL);
    }
}

} // namespace

TEST(ShellWhich, SearchesPathThenFixedFolders) {
    TempHome home;
    fs::path a = home.path() / "a", b = home.path() / "b";
    makeFile(a / "tool", 0755);
    makeFile(b / "tool", 0755);
    makeFile(a / "plain", 0644);          // not executable: passed over
    fs::create_directories(a / "folder"); // a directory: passed over
    makeFile(b / "plain", 0755);
    makeFile(b / "folder", 0755);
    fs::create_directories(home.path() / "rel");
    makeFile(home.path() / "rel" / "onlyrelative", 0755);

    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::optional<fs::path> expected;
    };
    const std::string pathValue = a.string() + "::rel:" + b.string() + "/";
    const Case cases[] = {
        {"", pathValue, std::nullopt},
        {"bin/sh", pathValue, std::nullopt},
        {"/bin/sh", pathValue, std::nullopt},
        {"./tool", pathValue, std::nullopt},
        {"tool", pathValue, a / "tool"},   // first PATH match wins
        {"plain", pathValue, b / "plain"}, // non-executable skipped
        {"folder", pathValue, b / "folder"},
        {"onlyrelative", pathValue, std::nullopt}, // relative entries skipped
        {"sh", pathValue, fs::path("/usr/bin/sh")},
        {"sh", std::nullopt, fs::path("/usr/bin/sh")}, // PATH unset: fixed folders still searched
        {"tool", std::nullopt, std::nullopt},
        {"no-such-tool-anywhere", pathValue, std::nullopt},
    };
    // From inside HOME the relative entry "rel" would resolve, were it not skipped.
    fs::path previous = fs::current_path();
    fs::current_path(home.path());
    for (const auto& c : cases) {
        home.setEnv("PATH", c.path);
        auto found = Shell::which(c.name);
        std::optional<std::string> expected;
        if (c.expected)
            expected = c.expected->string();
        if (c.expected && *c.expected == "/usr/bin/sh" && !fs::exists("/usr/bin/sh"))
            expected = "/bin/sh";
        EXPECT_EQ(found, expected) << "name '" << c.name << "' PATH " << c.path.value_or("<unset>");
    }
    fs::current_path(previous);
}

TEST(ShellRun, CollectsOutputAndExitStatus) {
    struct Case {
        const char* script;
        int status;
        std::string output;
        std::string errorOutput;
    };
    const Case cases[] = {
        {"exit 0", 0, "", ""},
        {"printf 'out'; printf 'err' >&2; exit 7", 7, "out", "err"},
        {"printf 'a\\377b'", 0,
         "a\xEF\xBF\xBD"
         "b",
         ""}, // invalid UTF-8 becomes U+FFFD
        {"kill -TERM $$", 15, "", ""},
        {"kill -KILL $$", 9, "", ""},
    };
    for (const auto& c : cases) {
        auto result = sh(c.script, 10);
        ASSERT_TRUE(result) << c.script;
        EXPECT_EQ(result->status, c.status) << c.script;
        EXPECT_EQ(result->output, c.output) << c.script;
        EXPECT_EQ(result->errorOutput, c.errorOutput) << c.script;
    }
}

TEST(ShellRun, LargeOutputOnBothPipesWithNonZeroExit) {
    // More than either pipe holds, on both at once: the child must never block on a full pipe.
    auto result =
        sh("head -c 1048576 /dev/zero | tr '\\0' x; head -c 300000 /dev/zero | tr '\\0' y >&2; exit 3", 20);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 3);
    EXPECT_EQ(result->output, std::string(1048576, 'x'));
    EXPECT_EQ(result->errorOutput, std::string(300000, 'y'));
}

TEST(ShellRun, OutputPastTheLimitKillsTheGroupAndFailsTheRun) {
    // The limit counts each output; past it the group is killed (a background descendant included) and
    // nothing collected is handed back.
    TempHome home;
    const auto pidFile = home.path() / "pid";
    struct Case {
        const char* label;
        std::string script;
        std::size_t limit;
        bool tooLong;
        std::string output;
    };
    const Case cases[] = {
        {"exactly the limit", "head -c 1000 /dev/zero | tr '\\0' x", 1000, false, std::string(1000, 'x')},
        {"one byte over", "head -c 1001 /dev/zero | tr '\\0' x", 1000, true, ""},
        {"each pipe within the limit", "head -c 900 /dev/zero | tr '\\0' x; head -c 900 /dev/zero >&2", 1000,
         false, std::string(900, 'x')},
        {"standard error over", "head -c 1001 /dev/zero >&2", 1000, true, ""},
        {"without end, default limit", "yes", Shell::kDefaultOutputLimit, true, ""},
        {"descendant floods", "yes & echo $! > '" + pidFile.string() + "'; sleep 30",
         Shell::kDefaultOutputLimit, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(pidFile);
        auto start = Clock::now();
        auto result =
            Shell::run("/bin/sh", {"-c", c.script}, std::chrono::seconds(20), WaitClock::real(), c.limit);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outputTooLong, c.tooLong);
        EXPECT_EQ(result->output, c.output);
        if (c.tooLong) {
            EXPECT_NE(result->status, 0);
            EXPECT_NE(result->status, 124) << "stopped by the time-out, not the limit";
            EXPECT_TRUE(result->errorOutput.empty());
            EXPECT_LT(secondsSince(start), 10);
        } else {
            EXPECT_EQ(result->status, 0);
        }
        std::ifstream in(pidFile);
        pid_t flooder = 0;
        if (in >> flooder) {
            EXPECT_TRUE(processGone(flooder)) << "the flooding descendant survived";
        }
    }
}

TEST(ShellRun, ArgumentZeroIsTheFullPath) {
    auto result = Shell::run("/bin/cat", {"/proc/self/cmdline"}, std::chrono::seconds(5));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output, std::string("/bin/cat\0/proc/self/cmdline\0", 28));
}

TEST(ShellRun, TimeOutKillsTheWholeGroupIncludingADescendantHoldingOutput) {
    // The shell exits at once, but its background child keeps stdout open past the deadline.
    TempHome home;
    const auto pidFile = home.path() / "pid";
    auto clock = hangingToolClock(pidFile, std::chrono::milliseconds(50), 0.5);
    auto result =
        Shell::run("/bin/sh", {"-c", "sleep 30 & echo $! > '" + pidFile.string() + "'; echo $!; exit 0"},
                   std::chrono::milliseconds(500), *clock);
    ASSERT_TRUE(result);
    // Ended by the time-out (124) at the first look at the clock past it, not before (the background sleep
    // ran until then), and the kill took the sleep that would hold the output for 30 s.
    EXPECT_EQ(result->status, 124);
    EXPECT_EQ(clock->looksFrom(0.5), 1) << clock->looks() << " looks";
    pid_t grandchild = std::stoi(result->output);
    EXPECT_TRUE(processGone(grandchild)) << "the background sleep survived the time-out";
}

TEST(ShellRun, ExpiredTimeOutKillsAChildStillRunning) {
    for (double timeout : {0.0, -3.0}) {
        TempHome home;
        const auto pidFile = home.path() / "pid";
        auto result = sh("echo $$ > '" + pidFile.string() + "'; exec sleep 10", timeout);
        ASSERT_TRUE(result);
        // Ended by the time-out (124), not by the 10 s sleep, which (if it began at all) was killed.
        EXPECT_EQ(result->status, 124) << timeout;
        std::ifstream in(pidFile);
        pid_t child = 0;
        if (in >> child) {
            EXPECT_TRUE(processGone(child)) << timeout << ": the sleep survived the time-out";
        }
    }
}

TEST(ShellRun, WithoutTimeOutWaitsForADescendantToCloseOutput) {
    auto result = sh("(sleep 0.4; echo late) & echo early");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    // "late" is written only after the shell itself has exited.
    EXPECT_EQ(result->output, "early\nlate\n");
}

TEST(ShellRun, MissingExecutableGivesNoneAndLogsTheCode) {
    auto result = Shell::run("/nonexistent/lumetra-tool", {}, std::chrono::seconds(1));
    EXPECT_FALSE(result);
    EXPECT_EQ(AppLogger::shared().lastError(), "Shell.run failed (errno 2)");
}

TEST(ShellRun, ChildInheritsNoDescriptorBeyondTheStandardThree) {
    // A descriptor opened without close-on-exec elsewhere in the process must not leak into the child.
    int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    constexpr int leaky = 57;
    ASSERT_EQ(::dup2(opened, leaky), leaky);
    ::close(opened);
    auto result = sh("for fd in /proc/$$/fd/*; do echo ${fd##*/}; done", 5);
    ::close(leaky);
    ASSERT_TRUE(result);
    // The shell lists its own folder handle too; 0, 1 and 2 come first and the leaked number is absent.
    EXPECT_EQ(result->output.rfind("0\n1\n2\n", 0), 0u) << result->output;
    EXPECT_EQ(result->output.find("57"), std::string::npos) << result->output;
}

TEST(ShellRun, ConcurrentRunsDoNotHoldEachOthersPipes) {
    // While longer runs keep being spawned on other threads, no short run may wait for one of them: a
    // longer-lived child that inherited a short run's pipe would hold it open until that child ends, and
    // the short run would end by its own time-out (124) or only after a longer run ended. The longer runs
    // last until this test ends them, so each short run must end by itself while none of them has ended.
    std::atomic<bool> stop{false};
    std::atomic<int> longRunsEnded{0};
    std::atomic<int> spawnersDone{0};
    std::vector<std::thread> spawners;
    for (int i = 0; i < 4; ++i)
        spawners.emplace_back([&] {
            while (!stop) {
                sh("exec sleep 30", 60);
                ++longRunsEnded;
            }
            ++spawnersDone;
        });
    int runs = 0;
    auto start = Clock::now();
    while (secondsSince(start) < 1.5 || runs < 20) {
        auto result = sh("echo quick", 5);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 0) << "run " << runs;
        EXPECT_EQ(result->output, "quick\n");
        EXPECT_EQ(longRunsEnded.load(), 0) << "run " << runs << " ended only after a longer run";
        ++runs;
    }
    stop = true;
    // End the longer runs: kill this process's sleeping children until every spawner has stopped.
    while (spawnersDone < 4) {
        killChildrenNamed("sleep");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& t : spawners)
        t.join();
}
