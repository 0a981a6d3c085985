// Whole-program runs against files a user may really have: they are refused with a clear message and
// left as they were, and nothing crashes.
#include "program/ProgramRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::runProgram;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

const char* kSettings = ".claude/settings.json";
// Checked only as a prefix of the output, since more lines follow it.
const char* kRefused = "Claude settings could not be read as a JSON object. No settings were changed.\n";

// Builds depth copies of open followed by depth copies of close; with "[" and "]" and depth 3 that
// is "[[[]]]".
std::string nested(const char* open, const char* close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace

TEST(DamagedFilesProgram, DeeplyNestedClaudeSettingsAreRefusedAndLeftAlone) {
    // Each case nests 100,000 levels, one of arrays and one of objects.
    const std::string cases[] = {
        "{\"statusLine\": " + nested("[", "]", 100'000) + "}",
        "{\"a\": " + nested("{\"a\": ", "}", 100'000) + "1}",
    };
    for (const std::string& content : cases) {
        // A fresh home for each case, so one case's files never reach the next.
        TempHome home;
        const fs::path settings = home.write(kSettings, content);
        const auto result = runProgram({"--install-claude-bridge"});
        // The error output is printed on failure to show why the status differs.
        EXPECT_EQ(result.status, 1) << result.errorOutput;
        EXPECT_EQ(result.output.substr(0, std::string(kRefused).size()), kRefused);
        // The file must stay byte for byte as written, and no backup may appear beside it: a
        // refusal writes nothing.
        EXPECT_EQ(readText(settings), content);
        EXPECT_FALSE(fs::exists(home.path() / ".claude/settings.json.lumetra-backup"));
    }
}

TEST(DamagedFilesProgram, ACopiedExecutableUsesOnlyTheScriptsBesideIt) {
    TempHome home;
    const fs::path prefix = home.path() / "elsewhere";
    fs::create_directories(prefix / "bin");
    // Copied out of the build tree, so no share/lumetra folder lies beside the copy.
    fs::copy_file(lumetra::testing::lumetraBinary(), prefix / "bin/lumetra");
    const fs::path settings = home.write(kSettings, "{\"theme\": \"dark\"}");

    // Without share/lumetra beside it the bridge is missing, whatever folder it was built from.
    auto bare = runProgram({"--install-claude-bridge"}, prefix / "bin/lumetra");
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.output.substr(0, bare.output.find('\n')), "Could not locate the bundled bridge script.");
    EXPECT_EQ(readText(settings), "{\"theme\": \"dark\"}");
    // The failed install also deploys no bridge script into the data folder.
    EXPECT_FALSE(fs::exists(home.dataFolder() / "lumetra-claude-statusline-bridge.py"));

    // With it, exactly that script is the one deployed.
    const std::string script = "# the copy beside the executable\n";
    // A recognisable text under share/lumetra beside the copy, so the deployed file can be
    // compared with it.
    home.write("elsewhere/share/lumetra/lumetra-claude-statusline-bridge.py", script);
    auto installed = runProgram({"--install-claude-bridge"}, prefix / "bin/lumetra");
    EXPECT_EQ(installed.status, 0) << installed.output;
    EXPECT_EQ(readText(home.dataFolder() / "lumetra-claude-statusline-bridge.py"), script);
}
