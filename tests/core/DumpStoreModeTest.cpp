/*
 * Runs the executable's dumpstore mode against a temporary home and checks its output, exit
 * status, log and files; for special files the forecast modes are run too. runLumetra records a
 * failed launch as a test failure and returns status -1, so the remaining checks still run. Cases
 * cover the fixture journal, a missing journal, arguments that only look like the flag,
 * out-of-range percentages, a journal path that is not a regular file, and a journal lock held by
 * a second process.
 */
#include "Utilities/Shell.h"
#include "support/SpecialFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

Shell::Result runLumetra(const std::vector<std::string>& args) {
    auto result = Shell::run(LUMETRA_BINARY, args, std::chrono::seconds(20));
    EXPECT_TRUE(result);
    // A missing result has already failed the EXPECT above; the fallback keeps callers from
    // dereferencing an empty optional.
    return result.value_or(Shell::Result{-1, "", ""});
}

// Replaces only the first @JOURNAL@ placeholder, whose length is 9. Text without the placeholder
// comes back unchanged.
std::string withJournal(std::string text, const fs::path& journal) {
    auto at = text.find("@JOURNAL@");
    return at == std::string::npos ? text : text.replace(at, 9, journal.string());
}

} // namespace

TEST(DumpStoreMode, PrintsTheJournalOldestFirst) {
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    fs::path fixtures = fs::path(LUMETRA_FIXTURES) / "dumpstore";
    // The relative path written here is the same file as journal above, inside the data folder.
    home.write(".local/share/Lumetra/snapshots.ndjson", readText(fixtures / "snapshots.ndjson"));
    std::string expected = withJournal(readText(fixtures / "expected.txt"), journal);

    struct Case {
        std::vector<std::string> args;
    };
    // Position and unrelated flags do not matter; a later console flag in the fixed order loses.
    const Case cases[] = {{{"--dumpstore"}}, {{"--preview", "--selftest", "--forecastdebug", "--dumpstore"}}};
    for (const auto& c : cases) {
        auto result = runLumetra(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, expected);
        EXPECT_EQ(result.errorOutput, "");
    }
    EXPECT_EQ(readText(journal), readText(fixtures / "snapshots.ndjson")); // the dump writes nothing
}

TEST(DumpStoreMode, MissingJournalIsCreatedEmpty) {
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    auto result = runLumetra({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    // With no journal the mode still exits 0 and reports zero snapshots. It also creates the
    // journal and the logs and activity folders.
    EXPECT_EQ(result.output, "Store: 0 snapshot(s) at " + journal.string() + "\n");
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "logs"));
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "activity"));
}

TEST(DumpStoreMode, NearMissesStartTheApplicationInstead) {
    TempHome home;
    // A value after the flag, a different letter case or missing dashes do not count as the flag.
    // rfind at 0 checks that output does not start with Store:, and no journal may be created.
    for (const char* arg : {"--dumpstore=1", "--DUMPSTORE", "dumpstore"}) {
        auto result = runLumetra({arg});
        EXPECT_EQ(result.output.rfind("Store:", 0), std::string::npos) << arg;
    }
    EXPECT_FALSE(fs::exists(home.dataFolder() / "snapshots.ndjson"));
}

TEST(DumpStoreMode, HugePercentagesPrintClamped) {
    TempHome home;
    // In time order, one reading per value; the decoder takes any finite number.
    const char* used[] = {"1e308", "-1e308", "9.3e18", "2.5", "-2.5"};
    std::string journal;
    // Builds five journal lines one second apart, so timestamp order matches the order of used.
    // The ids differ only in their final digit.
    for (int i = 0; i < 5; ++i)
        journal += R"({"id":"8E1F3B0C-6D2A-4E57-9C1B-2A3F4D5E6F7)" + std::to_string(i) +
                   R"(","provider":"claude","timestamp":)" + std::to_string(1772352000 + i) +
                   R"(,"windowKind":"fiveHour","usedPercent":)" + used[i] +
                   R"(,"remainingPercent":0,"source":"claude.oauth","sourceConfidence":"high"})" + "\n";
    home.write(".local/share/Lumetra/snapshots.ndjson", journal);
    auto result = runLumetra({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> printed;
    // Collects the text between each used= and the following space, so each entry keeps its
    // percent sign.
    for (size_t at = result.output.find("used="); at != std::string::npos;
         at = result.output.find("used=", at + 1))
        printed.push_back(result.output.substr(at + 5, result.output.find(' ', at) - at - 5));
    // Values beyond the 64-bit signed range print as its maximum or minimum, and 9.3e18 already
    // exceeds that maximum. 2.5 and -2.5 print as 3 and -3, rounding halves away from zero.
    EXPECT_EQ(printed, (std::vector<std::string>{"9223372036854775807%", "-9223372036854775808%",
                                                 "9223372036854775807%", "3%", "-3%"}));
}

TEST(DumpStoreMode, UnreadableJournalEndsPromptlyWithTheReasonLogged) {
    using namespace lumetra::testing;
    for (SpecialFile kind : kSpecialFiles) {
        TempHome home;
        fs::path journal = home.dataFolder() / "snapshots.ndjson";
        fs::create_directories(journal.parent_path());
        makeSpecialFile(kind, journal);
        const std::string before = kindAt(journal);
        // Each of the three modes must exit 0 within 10 s on an unreadable journal; 124 would mean
        // a hang.
        for (const char* flag : {"--dumpstore", "--forecastdebug", "--forecastbacktest"}) {
            auto result = Shell::run(LUMETRA_BINARY, {flag}, std::chrono::seconds(10));
            ASSERT_TRUE(result) << name(kind) << " " << flag;
            EXPECT_EQ(result->status, 0) << name(kind) << " " << flag << ": 124 is a hang";
        }
        EXPECT_EQ(kindAt(journal), before) << name(kind);
        // The reason goes to app.log under the data folder's logs, not to the console output.
        const std::string log = readText(home.dataFolder() / "logs/app.log");
        EXPECT_NE(log.find("WARN Snapshot journal could not be read ("), std::string::npos)
            << name(kind) << "\n"
            << log;
    }
}

TEST(DumpStoreMode, JournalLockedByAnotherWriterIsLogged) {
    // The lock must be held by a different process, so without python3 the test is skipped.
    auto python3 = Shell::which("python3");
    if (!python3)
        GTEST_SKIP() << "python3 holds the lock from a second process";
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    home.write(".local/share/Lumetra/snapshots.ndjson",
               readText(fs::path(LUMETRA_FIXTURES) / "dumpstore/snapshots.ndjson"));
    fs::path held = home.path() / "held";
    // The helper takes an exclusive flock on the journal path with .lock appended, creates the
    // held file as a signal, then keeps the lock for 3 s.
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
    // Polls for up to 5 s for the signal file, so dumpstore runs only while the lock is held.
    for (int i = 0; i < 500 && !fs::exists(held); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(held)) << "the helper never took the lock";
    auto result = runLumetra({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    // With the lock busy, the mode reports zero snapshots and exits 0 even though the journal has
    // content, and it logs an error line.
    EXPECT_EQ(result.output, "Store: 0 snapshot(s) at " + journal.string() + "\n");
    EXPECT_NE(readText(home.dataFolder() / "logs/app.log")
                  .find("ERROR Snapshot lock busy or failed; history preserved. Retry on the next refresh."),
              std::string::npos);
    // Waiting on the helper makes sure it exited cleanly before the temporary home is removed.
    auto finished = holder.get();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 0);
}
