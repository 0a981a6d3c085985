#include "core/Platform/Clock.h"
#include "program/ProgramRun.h"
#include "support/FullFileSystem.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

Date yesterdayTen() {
    const Date now = std::chrono::system_clock::now();
    return fromUnixSeconds(std::floor(toUnixSeconds(now) / 86400) * 86400 - 86400 + 36000);
}

// Every name below `folder` opened (as a file, not listed as a folder) since the watch began: inotify
// tells without tracing the process.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_watch >= 0; }
    std::vector<std::string> opened() const {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[16384];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd;
    int m_watch = -1;
};

} // namespace

// File names on Linux are bytes: a transcript named with a line feed used to stop the history index from
// being written (every start then read the whole cache text), and one named with invalid UTF-8 was
// stored under another name and read again at every start. Now the index is written, a warm run reports
// what the cold run did and opens no transcript that did not change.
TEST(UsageLogsProgram, OddTranscriptNamesKeepTheIndexAndAreNotReadAgain) {
    TempHome home;
    const fs::path project = home.path() / ".claude/projects/p";
    const Date at = yesterdayTen();
    home.write(".claude/projects/p/line\nfeed.jsonl", claudeLine("m1", at, 1000, 0));
    home.write(".claude/projects/p/bad-\xff\xfe.jsonl", claudeLine("m2", at, 200, 0));
    home.write(".claude/projects/p/plain.jsonl", claudeLine("m3", at, 30, 4));
    fs::create_directories(home.dataFolder() / "logs");

    const auto cold = runProgram({"--usagetest"});
    ASSERT_EQ(cold.status, 0);
    EXPECT_NE(cold.output.find("(1234)"), std::string::npos) << cold.output;
    EXPECT_TRUE(fs::exists(home.dataFolder() / "usage-history-cache.bin")) << "no index was written";

    OpenWatch watch(project);
    ASSERT_TRUE(watch.watching());
    const auto warm = runProgram({"--usagetest"});
    EXPECT_EQ(warm.status, 0);
    EXPECT_EQ(warm.output, cold.output);
    EXPECT_EQ(watch.opened(), std::vector<std::string>()) << "the warm run read unchanged transcripts";
}

// As an ordinary user: a closed Codex day folder, a closed Claude project folder and a closed transcript
// are left out as before; the report ends with how many could not be read and the first of them, and
// the log names each once.
TEST(UsageLogsProgram, UsageTestEndsWithWhatCouldNotBeRead) {
    const auto prefix = ordinaryUserPrefix();
    if (!prefix) {
        std::cout << "[ skipped  ] setpriv is missing: the check cannot run as an ordinary user\n";
        return;
    }
    TempHome home;
    const Date at = yesterdayTen();
    home.write(".claude/projects/open/a.jsonl", claudeLine("a", at, 1000, 234));
    home.write(".claude/projects/open/closed.jsonl", claudeLine("c", at, 300, 0));
    home.write(".claude/projects/locked/b.jsonl", claudeLine("b", at, 7000, 0));
    home.write(".codex/sessions/2026/01/01/r.jsonl", codexLine(at, 1100, 1000, 800, 100));
    home.write(".codex/sessions/2026/01/02/s.jsonl", codexLine(at, 2200, 2000, 0, 200));
    fs::create_directories(home.dataFolder() / "logs");
    ASSERT_EQ(handToOrdinaryUser(home.path()), "");
    const fs::path day = home.path() / ".codex/sessions/2026/01/02";
    const fs::path locked = home.path() / ".claude/projects/locked";
    const fs::path closed = home.path() / ".claude/projects/open/closed.jsonl";
    for (const fs::path& path : {day, locked, closed})
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);

    const auto result = runProgramThrough(*prefix, {"--usagetest"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("(1234)"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("(1100)"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("(8234)"), std::string::npos) << result.output;
    const std::string ending =
        "\n\nCould not read 3 usage logs or folders; the first: " + day.string() + " (Permission denied)\n";
    ASSERT_GE(result.output.size(), ending.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - ending.size()), ending) << result.output;
    for (const fs::path& path : {day, locked, closed})
        EXPECT_EQ(logCount(home, "Could not read the " +
                                     std::string(path == closed ? "usage log " : "folder ") + path.string() +
                                     " (Permission denied)"),
                  1)
            << path;
}

// The history cache on a full disk: the report is still printed, since the history was read, but the run
// ends with the one line that names the file and the reason, and fails. Once there is room it passes.
TEST(UsageLogsProgram, UsageTestFailsAndSaysSoWhenTheCacheCannotBeWritten) {
    TempHome home;
    home.write(".claude/projects/p/s.jsonl", claudeLine("m1", yesterdayTen(), 1000, 234));
    FullFileSystem disk(home.dataFolder(), 256 * 1024);
    if (!disk.failure().empty())
        GTEST_SKIP() << disk.failure() << ": no full disk to test on";
    // What the mode makes before it starts, made while there is room: only the cache is left to fail.
    fs::create_directories(home.dataFolder() / "logs");
    fs::create_directories(home.dataFolder() / "activity");
    home.write(".local/share/Lumetra/snapshots.ndjson", "");
    ASSERT_TRUE(disk.fill());
    const fs::path cache = home.dataFolder() / "usage-history-cache.json";

    const auto full = runProgram({"--usagetest"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("(1234)"), std::string::npos) << full.output;
    const std::string ending =
        "\n\nThe usage history cache " + cache.string() + " could not be written: the disk is full.\n";
    ASSERT_GE(full.output.size(), ending.size()) << full.output;
    EXPECT_EQ(full.output.substr(full.output.size() - ending.size()), ending) << full.output;
    EXPECT_FALSE(fs::exists(cache));

    disk.free();
    const auto freed = runProgram({"--usagetest"});
    EXPECT_EQ(freed.status, 0);
    EXPECT_EQ(freed.output, full.output.substr(0, full.output.size() - ending.size() + 2));
    EXPECT_TRUE(fs::exists(cache));
}
