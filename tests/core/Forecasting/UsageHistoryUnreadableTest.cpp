#include "core/Forecasting/UsageHistory.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/Shell.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

// Set for the copy of this binary that the outer test starts as an ordinary user.
constexpr const char* kChildFlag = "LUMETRA_UNREADABLE_LOGS_CHILD";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

const Date kEpoch = fromUnixSeconds(0);

} // namespace

// Runs inside the copy started by the test below, as an ordinary user who owns HOME and everything in it
// but cannot read what it closed to itself. Several scans in one process, as the application makes one
// every few minutes.
TEST(UnreadableLogsAsOrdinaryUser, LeftOutAsBeforeAndLoggedOncePerProcess) {
    if (!std::getenv(kChildFlag))
        GTEST_SKIP() << "runs as an ordinary user inside UsageHistoryUnreadable";
    const fs::path home = std::getenv("HOME");
    const fs::path projects = home / ".claude/projects";
    const fs::path days = home / ".codex/sessions/2026/01";
    const Date now = std::chrono::system_clock::now();
    const Date yesterday = fromUnixSeconds(std::floor(toUnixSeconds(now) / 86400) * 86400 - 86400 + 36000);
    write(projects / "open/a.jsonl", claudeLine("a", yesterday, 1000, 234));
    write(projects / "open/grows.jsonl", claudeLine("g", yesterday, 500, 0));
    write(projects / "open/closed.jsonl", claudeLine("c", yesterday, 300, 0));
    write(projects / "locked/b.jsonl", claudeLine("b", yesterday, 7000, 0));
    write(days / "01/r.jsonl", codexLine(yesterday, 1100, 1000, 800, 100));
    write(days / "02/s.jsonl", codexLine(yesterday, 2200, 2000, 0, 200));
    fs::create_directories(home / ".local/share/Lumetra/logs");
    ASSERT_EQ(::chmod((projects / "open/closed.jsonl").c_str(), 0), 0);
    ASSERT_EQ(::chmod((projects / "locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((days / "02").c_str(), 0), 0);
    ASSERT_NE(::access((days / "02").c_str(), R_OK), 0) << "the check must run as a user the mode applies to";

    UsageHistory::Options options;
    options.timeZone = [] { return std::string("UTC"); };
    auto history = std::make_shared<UsageHistory>(home / ".local/share/Lumetra", home, options);
    history->refreshSync({Provider::claude, Provider::codex});
    EXPECT_EQ(history->tokens(Provider::claude, kEpoch), 1734);
    EXPECT_EQ(history->tokens(Provider::codex, kEpoch), 1100);
    auto stats = history->lastScanStats();
    EXPECT_EQ(stats.unreadable, 3u);
    ASSERT_TRUE(stats.firstUnreadable);
    EXPECT_EQ(stats.firstUnreadable->path, (days / "02").string()) << "Codex is listed first";
    EXPECT_EQ(stats.firstUnreadable->reason, "Permission denied");
    EXPECT_TRUE(stats.firstUnreadable->folder);

    // A transcript that grew and was then closed keeps what it counted when last read.
    write(projects / "open/grows.jsonl", claudeLine("g2", yesterday, 90, 0));
    ASSERT_EQ(::chmod((projects / "open/grows.jsonl").c_str(), 0), 0);
    for (int scan = 0; scan < 3; ++scan) {
        history->refreshSync({Provider::claude, Provider::codex});
        EXPECT_EQ(history->tokens(Provider::claude, kEpoch), 1734);
        EXPECT_EQ(history->tokens(Provider::codex, kEpoch), 1100);
        EXPECT_EQ(history->lastScanStats().unreadable, 4u);
    }
    AppLogger::shared().flush();
}

// As an ordinary user (not root, who reads everything): a closed Claude project folder, a closed Codex day
// folder and closed transcripts are left out of the totals as before, but each is named in the log with
// its reason, once in the process however many scans meet it. They used to go unmentioned.
TEST(UsageHistoryUnreadable, LeftOutAsBeforeAndLoggedOncePerProcess) {
    const auto prefix = ordinaryUserPrefix();
    if (!prefix) {
        std::cout << "[ skipped  ] setpriv is missing: the check cannot run as an ordinary user\n";
        return;
    }
    TempHome home;
    if (ordinaryUserIsSomeoneElse()) {
        ASSERT_EQ(::chown(home.path().c_str(), kOrdinaryUid, kOrdinaryGid), 0);
    }
    home.setEnv(kChildFlag, "1");
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::vector<std::string> command = *prefix;
    command.emplace_back(self, static_cast<std::size_t>(length));
    command.push_back("--gtest_filter=UnreadableLogsAsOrdinaryUser.*");
    const std::string program = command.front();
    command.erase(command.begin());
    const auto run = Shell::run(program, command, std::chrono::seconds(120));
    ASSERT_TRUE(run) << "the copy as an ordinary user did not run";
    EXPECT_EQ(run->status, 0) << run->output << run->errorOutput;
    EXPECT_NE(run->output.find("[  PASSED  ] 1 test."), std::string::npos) << run->output;
    EXPECT_EQ(run->output.find("SKIPPED"), std::string::npos) << run->output;

    const std::string projects = (home.path() / ".claude/projects").string();
    const std::string days = (home.path() / ".codex/sessions/2026/01").string();
    for (const std::string& line :
         {"WARN Could not read the folder " + days +
              "/02 (Permission denied); the usage logs in it are not "
              "counted.",
          "WARN Could not read the folder " + projects +
              "/locked (Permission denied); the usage logs in it are not counted.",
          "WARN Could not read the usage log " + projects +
              "/open/closed.jsonl (Permission denied); its tokens are not counted.",
          "WARN Could not read the usage log " + projects +
              "/open/grows.jsonl (Permission denied); it is counted as when it was last read."})
        EXPECT_EQ(logCount(home, line), 1) << line;
    EXPECT_EQ(logCount(home, "WARN Could not read"), 4);
}
