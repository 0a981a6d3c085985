/*
 * Exercises the console store-dump mode. The journal fixture is printed oldest first and left
 * unchanged, and a missing journal is created empty along with the logs and activity folders.
 * Flags that only resemble the mode fall through to the application, and out-of-range percentages
 * are printed clamped.
 */
#include "support/ConsoleModeRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::runConsoleMode;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// Replaces the first @JOURNAL@ marker, which is 9 characters long, with the journal path, because
// the expected text names the file's absolute location inside the temporary home. Text without the
// marker is returned unchanged.
std::string withJournal(std::string text, const fs::path& journal) {
    auto at = text.find("@JOURNAL@");
    return at == std::string::npos ? text : text.replace(at, 9, journal.string());
}

} // namespace

TEST(DumpStoreMode, PrintsTheJournalOldestFirst) {
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    fs::path fixtures = fs::path(LUMETRA_FIXTURES) / "dumpstore";
    // Written under the relative path that the data folder resolves to, so journal names this same
    // file.
    home.write(".local/share/Lumetra/snapshots.ndjson", readText(fixtures / "snapshots.ndjson"));
    std::string expected = withJournal(readText(fixtures / "expected.txt"), journal);

    struct Case {
        std::vector<std::string> args;
    };
    // Position and unrelated flags do not matter; a later console flag in the fixed order loses.
    const Case cases[] = {{{"--dumpstore"}}, {{"--preview", "--selftest", "--forecastdebug", "--dumpstore"}}};
    for (const auto& c : cases) {
        // Each flag list must print the identical dump and exit 0 with nothing on stderr.
        auto result = runConsoleMode(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, expected);
        EXPECT_EQ(result.errorOutput, "");
    }
    EXPECT_EQ(readText(journal), readText(fixtures / "snapshots.ndjson")); // the dump writes nothing
}

TEST(DumpStoreMode, MissingJournalIsCreatedEmpty) {
    TempHome home;
    fs::path journal = home.dataFolder() / "snapshots.ndjson";
    auto result = runConsoleMode({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    // An empty store still prints its count line with the full journal path.
    EXPECT_EQ(result.output, "Store: 0 snapshot(s) at " + journal.string() + "\n");
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "logs"));
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "activity"));
}

// A value suffix, different case or missing dashes must not select the mode. A missing status
// means the console mode did not run, and no journal gets created.
TEST(DumpStoreMode, NearMissesStartTheApplicationInstead) {
    TempHome home;
    for (const char* arg : {"--dumpstore=1", "--DUMPSTORE", "dumpstore"}) {
        auto result = runConsoleMode({arg});
        EXPECT_EQ(result.status, std::nullopt) << arg;
        EXPECT_EQ(result.output, "") << arg;
    }
    EXPECT_FALSE(fs::exists(home.dataFolder() / "snapshots.ndjson"));
}

TEST(DumpStoreMode, HugePercentagesPrintClamped) {
    TempHome home;
    // In time order, one reading per value; the decoder takes any finite number.
    const char* used[] = {"1e308", "-1e308", "9.3e18", "2.5", "-2.5"};
    std::string journal;
    // Builds five claude five-hour readings one second apart, each with its own id suffix and one
    // of the used values above.
    for (int i = 0; i < 5; ++i)
        journal += R"({"id":"8E1F3B0C-6D2A-4E57-9C1B-2A3F4D5E6F7)" + std::to_string(i) +
                   R"(","provider":"claude","timestamp":)" + std::to_string(1772352000 + i) +
                   R"(,"windowKind":"fiveHour","usedPercent":)" + used[i] +
                   R"(,"remainingPercent":0,"source":"claude.oauth","sourceConfidence":"high"})" + "\n";
    home.write(".local/share/Lumetra/snapshots.ndjson", journal);
    auto result = runConsoleMode({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> printed;
    // Collects the text between each used= and the space that follows it.
    for (size_t at = result.output.find("used="); at != std::string::npos;
         at = result.output.find("used=", at + 1))
        printed.push_back(result.output.substr(at + 5, result.output.find(' ', at) - at - 5));
    // Values beyond the 64-bit integer range print as its maximum or minimum, and 9.3e18 is just
    // above the maximum. Halves round away from zero, so 2.5 prints 3 and -2.5 prints -3.
    EXPECT_EQ(printed, (std::vector<std::string>{"9223372036854775807%", "-9223372036854775808%",
                                                 "9223372036854775807%", "3%", "-3%"}));
}
