#include "program/ProgramRun.h"
#include "support/JournalLockHolder.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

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

// Another writer holding the journal for a while: the dump waits for it, as the store's writers do, and
// then reports the readings. (It used to report an empty journal at once.)
TEST(UnusualFilesProgram, JournalLockedForAWhileIsWaitedFor) {
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    home.write(".local/share/Lumetra/snapshots.ndjson",
               readText(fs::path(LUMETRA_FIXTURES) / "dumpstore/snapshots.ndjson"));
    JournalLockHolder holder(journal, 3);
    ASSERT_TRUE(holder.held()) << "the helper never took the lock";
    auto result = runProgram({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    std::string expected = readText(fs::path(LUMETRA_FIXTURES) / "dumpstore/expected.txt");
    expected.replace(expected.find("@JOURNAL@"), 9, journal.string());
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(logCount(home, "ERROR Snapshot lock busy or failed"), 0);
}

// Held past the wait: the dump says the journal is busy and fails, rather than print a count of 0 that
// reads as an empty journal.
TEST(UnusualFilesProgram, JournalLockedPastTheWaitIsReportedBusy) {
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    home.write(".local/share/Lumetra/snapshots.ndjson",
               readText(fs::path(LUMETRA_FIXTURES) / "dumpstore/snapshots.ndjson"));
    JournalLockHolder holder(journal, 120);
    ASSERT_TRUE(holder.held()) << "the helper never took the lock";
    auto result = runProgram({"--dumpstore"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "The snapshot journal at " + journal.string() +
                                 " is busy: another process held its lock for 10 s. Nothing was read; try "
                                 "again.\n");
    EXPECT_EQ(result.output.find("Store: 0"), std::string::npos);
    EXPECT_EQ(
        logCount(home, "ERROR Snapshot lock busy or failed; history preserved. Retry on the next refresh."),
        1);
    EXPECT_TRUE(holder.holding());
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
