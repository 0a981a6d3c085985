#include "program/ProgramRun.h"
#include "support/Readings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::Reading;
using lumetra::testing::readText;
using lumetra::testing::runProgram;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = LUMETRA_FIXTURES;

} // namespace

// The console modes through the real main(): the report on standard output, nothing on standard error,
// and the mode's status as the exit code.
TEST(ConsoleProgram, RunsTheModeAndExitsWithItsStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string journal;  // the data folder's journal before the run, when not empty
        std::string settings; // Claude's settings.json before the run, when not empty
        std::string output;   // "@JOURNAL@" stands for the journal's path
        int status;
    };
    const Case cases[] = {
        {"selftest", {"--preview", "--selftest"}, "", "", readText(kFixtures / "selftest/expected.txt"), 0},
        {"dumpstore",
         {"--dumpstore"},
         readText(kFixtures / "dumpstore/snapshots.ndjson"),
         "",
         readText(kFixtures / "dumpstore/expected.txt"),
         0},
        {"failed install",
         {"--install-claude-bridge"},
         "",
         "[]",
         "Claude settings could not be read as a JSON object. No settings were changed.\n"
         "state: error(\"Claude settings could not be read as a JSON object. No settings were changed.\")\n",
         1},
    };
    for (const auto& c : cases) {
        TempHome home;
        home.setEnv("LUMETRA_SELFTEST_NOW", "2026-03-01T08:00:00Z");
        const fs::path journal = home.dataFolder() / "snapshots.ndjson";
        if (!c.journal.empty())
            home.write(".local/share/Lumetra/snapshots.ndjson", c.journal);
        if (!c.settings.empty())
            home.write(".claude/settings.json", c.settings);
        std::string expected = c.output;
        if (auto at = expected.find("@JOURNAL@"); at != std::string::npos)
            expected.replace(at, 9, journal.string());

        auto result = runProgram(c.args);
        EXPECT_EQ(result.output, expected) << c.name;
        EXPECT_EQ(result.errorOutput, "") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
    }
}

TEST(BundleTestMode, LooksOnlyBesideTheExecutable) {
    TempHome home;
    // The build tree is laid out as an installation: bin/lumetra with share/lumetra beside it.
    fs::path built = lumetra::testing::lumetraBinary().parent_path().parent_path() /
                     "share/lumetra/lumetra-claude-statusline-bridge.py";
    auto fromBuild = runProgram({"--bundletest"});
    EXPECT_EQ(fromBuild.output, "Bundle.main bridge resource: " + built.string() + "\n");
    EXPECT_EQ(fromBuild.status, 0);

    // A copy of the executable without its resources finds none: the source tree does not count.
    fs::path prefix = home.path() / "prefix";
    fs::create_directories(prefix / "bin");
    fs::copy_file(lumetra::testing::lumetraBinary(), prefix / "bin/lumetra");
    auto bare = runProgram({"--bundletest"}, prefix / "bin/lumetra");
    EXPECT_EQ(bare.output, "Bundle.main bridge resource: NOT FOUND\n");
    EXPECT_EQ(bare.status, 1);

    fs::create_directories(prefix / "share/lumetra");
    fs::path script = prefix / "share/lumetra/lumetra-claude-statusline-bridge.py";
    fs::copy_file(kFixtures.parent_path().parent_path() / "resources" / script.filename(), script);
    auto installed = runProgram({"--bundletest"}, prefix / "bin/lumetra");
    EXPECT_EQ(installed.output, "Bundle.main bridge resource: " + script.string() + "\n");
    EXPECT_EQ(installed.status, 0);
    EXPECT_FALSE(fs::exists(home.path() / ".claude")) << "the check writes nothing";
    EXPECT_FALSE(fs::exists(home.dataFolder()));
}

// libcurl and the libraries it needs are about half of the start-up; a mode that makes no request never
// maps them.
TEST(ConsoleProgram, LeavesLibcurlUnloadedWithoutARequest) {
    TempHome home;
    home.setEnv("LD_DEBUG", "files");
    auto result = runProgram({"--dumpstore"});
    EXPECT_EQ(result.status, 0);
    // The loader's trace is there, so its silence about libcurl means something.
    EXPECT_NE(result.errorOutput.find("file=libc.so.6"), std::string::npos) << result.errorOutput;
    EXPECT_EQ(result.errorOutput.find("libcurl"), std::string::npos) << result.errorOutput;
}

// A journal line out of range, as a hand edit or another version may leave: forecast only as the
// plausibility rule admits it, and dumped as it is stored.
TEST(ConsoleProgram, ForecastsStoredReadingsAsTheRuleAdmitsThemAndDumpsThemAsStored) {
    TempHome home;
    home.setEnv("TZ", "UTC");
    const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    UsageSnapshot weekly = Reading(Provider::codex, WindowKind::sevenDay)
                               .at(addSeconds(now, -60))
                               .used(-20)
                               .resets(addSeconds(now, 3 * 86400))
                               .windowMinutes(10080)
                               .source("codex.app-server");
    UsageSnapshot farReset = Reading(Provider::claude, WindowKind::sevenDay)
                                 .at(addSeconds(now, -60))
                                 .used(30)
                                 .resets(addSeconds(now, 4000.0 * 86400))
                                 .windowMinutes(10080)
                                 .source("claude.oauth");
    const std::string journal = weekly.toJson().dump() + "\n" + farReset.toJson().dump() + "\n";
    home.write(".local/share/Lumetra/snapshots.ndjson", journal);

    auto debug = runProgram({"--forecastdebug"});
    EXPECT_EQ(debug.status, 0);
    EXPECT_EQ(debug.errorOutput, "");
    const auto codex = debug.output.find("=== Codex [sevenDay]");
    ASSERT_NE(codex, std::string::npos) << debug.output;
    EXPECT_EQ(debug.output.find("\n  used=", codex), debug.output.find("\n  used=0.000%", codex))
        << debug.output;
    EXPECT_NE(debug.output.find("=== Claude Code: no long-window snapshot ==="), std::string::npos)
        << debug.output;

    auto dump = runProgram({"--dumpstore"});
    EXPECT_EQ(dump.status, 0);
    EXPECT_NE(dump.output.find("  codex/sevenDay used=-20% "), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("  claude/sevenDay used=30% "), std::string::npos) << dump.output;
    EXPECT_EQ(readText(home.dataFolder() / "snapshots.ndjson"), journal);
}
