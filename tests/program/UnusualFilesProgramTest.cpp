#include "program/ProgramRun.h"
#include "support/UnusualFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

// A FIFO, folder, symlink loop or device where a file belongs: each console mode ends promptly (a hang
// shows as status 124), says why in the log before the process exits, and leaves the thing alone.
TEST(UnusualFilesProgram, UnreadableJournalEndsPromptlyWithTheReasonLogged) {
    for (SpecialFile kind : kUnusualFiles) {
        TempHome home;
        fs::path journal = home.dataFolder() / "snapshots.ndjson";
        fs::create_directories(journal.parent_path());
        makeSpecialFile(kind, journal);
        const std::string before = kindAt(journal);
        for (const char* flag : {"--dumpstore", "--forecastdebug", "--forecastbacktest"}) {
            auto result = runProgram({flag});
            EXPECT_EQ(result.status, 0) << name(kind) << " " << flag;
        }
        EXPECT_EQ(kindAt(journal), before) << name(kind);
        EXPECT_GE(logCount(home, "WARN Snapshot journal could not be read ("), 1) << name(kind);
    }
}

TEST(UnusualFilesProgram, JournalLockedByAnotherWriterIsLogged) {
    auto python3 = Shell::which("python3");
    if (!python3)
        GTEST_SKIP() << "python3 holds the lock from a second process";
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    home.write(".local/share/Lumetra/snapshots.ndjson",
               readText(fs::path(LUMETRA_FIXTURES) / "dumpstore/snapshots.ndjson"));
    fs::path held = home.path() / "held";
    const char* holdLock = R"(
import fcntl, os, sys, time
fd = os.open(sys.argv[1] + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(3)
)";
    auto holder = std::async(std::launch::async, [&] {
        return Shell::run(*python3, {"-c", holdLock, journal.string(), held.string()},
                          std::chrono::seconds(20));
    });
    for (int i = 0; i < 500 && !fs::exists(held); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(held)) << "the helper never took the lock";
    auto result = runProgram({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "Store: 0 snapshot(s) at " + journal.string() + "\n");
    EXPECT_EQ(
        logCount(home, "ERROR Snapshot lock busy or failed; history preserved. Retry on the next refresh."),
        1);
    auto finished = holder.get();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 0);
}

TEST(UnusualFilesProgram, ClaudeSettingsThatAreNoFileEndTheInstallPromptly) {
    const std::string refused =
        "Claude settings could not be read. No settings were changed.\n"
        "state: error(\"Claude settings could not be read. No settings were changed.\")\n";
    for (SpecialFile kind : kUnusualFiles) {
        TempHome home;
        fs::path settings = home.path() / ".claude/settings.json";
        fs::create_directories(settings.parent_path());
        makeSpecialFile(kind, settings);
        const std::string before = kindAt(settings);
        auto result = runProgram({"--install-claude-bridge"});
        EXPECT_EQ(result.status, 1) << name(kind);
        EXPECT_EQ(result.output, refused) << name(kind);
        EXPECT_EQ(kindAt(settings), before) << name(kind);
    }
}
