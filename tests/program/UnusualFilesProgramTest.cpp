#include "core/Platform/Clock.h"
#include "program/ProgramRun.h"
#include "support/JournalLockHolder.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

// A FIFO, folder, symlink loop or device where a file belongs: each console mode ends promptly (a hang
// shows as status 124), says in one line that the journal could not be read and why, fails rather than
// report an empty journal, logs the reason, and leaves the thing alone.
TEST(UnusualFilesProgram, UnreadableJournalEndsPromptlyWithTheReasonLogged) {
    for (SpecialFile kind : kUnusualFiles) {
        TempHome home;
        fs::path journal = home.dataFolder() / "snapshots.ndjson";
        fs::create_directories(journal.parent_path());
        makeSpecialFile(kind, journal);
        const std::string before = kindAt(journal);
        const std::string start = "The snapshot journal at " + journal.string() + " could not be read (";
        const std::string end = "). Nothing was reported.\n";
        for (const char* flag : {"--dumpstore", "--forecastdebug", "--forecastbacktest"}) {
            auto result = runProgram({flag});
            EXPECT_EQ(result.status, 1) << name(kind) << " " << flag;
            EXPECT_TRUE(result.output.starts_with(start) && result.output.ends_with(end) &&
                        result.output.find('\n') == result.output.size() - 1)
                << name(kind) << " " << flag << ": " << result.output;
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

// Held past the wait by another process: each mode over the journal says it is busy and fails, rather
// than print a report of nothing (a count of 0, no completed window, no long-window snapshot) that reads
// as an empty journal.
TEST(UnusualFilesProgram, JournalLockedPastTheWaitIsReportedBusy) {
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    home.write(".local/share/Lumetra/snapshots.ndjson",
               readText(fs::path(LUMETRA_FIXTURES) / "dumpstore/snapshots.ndjson"));
    JournalLockHolder holder(journal, 600);
    ASSERT_TRUE(holder.held()) << "the helper never took the lock";
    const std::string busy =
        "The snapshot journal at " + journal.string() +
        " is busy: another process held its lock for 10 s. Nothing was read; try again.\n";
    const char* flags[] = {"--dumpstore", "--forecastbacktest", "--forecastdebug"};
    for (const char* flag : flags) {
        auto result = runProgram({flag});
        EXPECT_EQ(result.status, 1) << flag;
        EXPECT_EQ(result.output, busy) << flag;
        EXPECT_EQ(result.errorOutput, "") << flag;
    }
    EXPECT_EQ(
        logCount(home, "ERROR Snapshot lock busy or failed; history preserved. Retry on the next refresh."),
        int(std::size(flags)));
    EXPECT_TRUE(holder.holding());
}

// A file a mode reads that is there but cannot be read: the mode names it and fails, rather than show
// an empty ledger, a factor of 1.0 or a missing sign-in (and the probes send no request).
TEST(UnusualFilesProgram, UnreadableInputFilesAreReported) {
    struct Case {
        const char* flag;
        const char* file; // below the home folder
        const char* what;
    };
    const Case cases[] = {
        {"--forecastbacktest", ".local/share/Lumetra/forecast-ledger.json", "forecast ledger"},
        {"--forecastdebug", ".local/share/Lumetra/forecast-calibration.json", "forecast calibration"},
        {"--forecastdebug", ".local/share/Lumetra/forecast-accuracy.json", "forecast calibration"},
        {"--oauthtest", ".claude/.credentials.json", "Claude Code credential"},
        {"--copilotprobe", ".config/github-copilot/apps.json", "Copilot token file"},
        {"--copilotprobe", ".config/github-copilot/hosts.json", "Copilot token file"},
    };
    for (const auto& c : cases) {
        TempHome home;
        for (const char* variable : {"GH_TOKEN", "GITHUB_TOKEN", "GH_CONFIG_DIR", "CLAUDE_CONFIG_DIR"})
            home.setEnv(variable, std::nullopt);
        home.write(".local/share/Lumetra/snapshots.ndjson",
                   readText(fs::path(LUMETRA_FIXTURES) / "dumpstore/snapshots.ndjson"));
        const fs::path file = home.path() / c.file;
        fs::create_directories(file.parent_path());
        makeSpecialFile(SpecialFile::folder, file);
        auto result = runProgram({c.flag});
        EXPECT_EQ(result.output, "The " + std::string(c.what) + " at " + file.string() +
                                     " could not be read (a folder, not a file). Nothing was reported.\n")
            << c.file;
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_EQ(kindAt(file), "folder") << c.file;
    }
}

TEST(UnusualFilesProgram, ClaudeSettingsThatAreNoFileEndTheInstallPromptly) {
    for (SpecialFile kind : kUnusualFiles) {
        const std::string reason = kind == SpecialFile::folder        ? "a folder, not a file"
                                   : kind == SpecialFile::symlinkLoop ? "Too many levels of symbolic links"
                                                                      : "not a regular file";
        const std::string message = "Claude settings could not be read: ~/.claude/settings.json (" + reason +
                                    "). No settings were changed.";
        const std::string refused = message + "\nstate: error(\"" + message + "\")\n";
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

namespace {

// One Claude message of yesterday in the history, so that "--usagetest" has something to report.
void writeTranscript(const TempHome& home) {
    const Date now = std::chrono::system_clock::now();
    const Date yesterday = fromUnixSeconds(std::floor(toUnixSeconds(now) / 86400) * 86400 - 86400 + 36000);
    home.write(".claude/projects/p/s.jsonl", claudeLine("msg_1", yesterday, 1000, 234));
    fs::create_directories(home.dataFolder() / "logs"); // as the application makes it
}

} // namespace

// A FIFO where the history cache, its index or the log belongs: "--usagetest" used to wait in open()
// for a writer that never came, and so did the application's history thread for its whole run.
TEST(UnusualFilesProgram, FifoInPlaceOfTheHistoryCacheOrTheLogDoesNotHoldUpTheUsageTest) {
    const fs::path cache = "usage-history-cache.json";
    const fs::path index = "usage-history-cache.bin";
    const fs::path log = "logs/app.log";
    struct Case {
        fs::path fifo;
        bool cacheFirst; // a good cache and index written by an earlier run
    };
    for (const Case& c : {Case{cache, false}, Case{index, true}, Case{log, true}}) {
        TempHome home;
        writeTranscript(home);
        if (c.cacheFirst) {
            ASSERT_EQ(runProgram({"--usagetest"}).status, 0);
            ASSERT_TRUE(fs::exists(home.dataFolder() / index)) << "the first run wrote no index";
        }
        makeSpecialFile(SpecialFile::fifo, home.dataFolder() / c.fifo);
        if (c.fifo == log) // a damaged cache, so that the run has a line to log
            home.write(fs::relative(home.dataFolder() / cache, home.path()), "{\"version\":");
        auto result = runProgram({"--usagetest"});
        EXPECT_EQ(result.status, 0) << c.fifo << " (124: it never ended)";
        EXPECT_NE(result.output.find("(1234)"), std::string::npos) << c.fifo << "\n" << result.output;
        if (c.fifo == log) {
            EXPECT_EQ(kindAt(home.dataFolder() / log), "fifo");
        }
    }
}

// A write of the cache killed part-way (at logout, by the OOM killer) leaves its temporary; the next run
// that writes the cache removes it, and leaves alone what only looks like one.
TEST(UnusualFilesProgram, UsageTestRemovesTheTemporaryOfAKilledCacheWrite) {
    TempHome home;
    writeTranscript(home);
    const fs::path leftover = home.write(
        ".local/share/Lumetra/.usage-history-cache.json.3f9a0c1d2e4b5a67.tmp", std::string(4096, '{'));
    const fs::path lookalike =
        home.write(".local/share/Lumetra/.usage-history-cache.json.3f9a0c1d2e4b5a67.tmp.mine", "mine");
    auto result = runProgram({"--usagetest"});
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(readText(lookalike), "mine");
    EXPECT_NE(readText(home.dataFolder() / "usage-history-cache.json").find("s.jsonl"), std::string::npos);
}

// An oversized Claude settings file (a real 64 MB one) is refused as unreadable: not read, rewritten or
// backed up in full, the install reported as failed and the reason logged.
TEST(UnusualFilesProgram, ClaudeSettingsPastTheSizeCapAreRefusedUntouched) {
    TempHome home;
    const fs::path settings = home.path() / ".claude/settings.json";
    writeLargeFile(settings, "{\"model\":\"opus\"}", ' ', 64 << 20);
    const auto before = fileStates(home.path() / ".claude");
    auto result = runProgram({"--install-claude-bridge"});
    EXPECT_EQ(result.status, 1);
    const std::string message = "Claude settings could not be read: ~/.claude/settings.json (larger than "
                                "16777216 bytes). No settings were changed.";
    EXPECT_EQ(result.output, message + "\nstate: error(\"" + message + "\")\n");
    EXPECT_EQ(fileStates(home.path() / ".claude"), before) << "nothing written beside it either";
    EXPECT_EQ(logCount(home, "WARN Refused to read " + settings.string() +
                                 ": larger than 16777216 bytes. Nothing was changed."),
              1);
}
