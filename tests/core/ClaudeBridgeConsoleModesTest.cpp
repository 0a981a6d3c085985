/*
 * Runs the built executable as a child process with one console flag and checks what it prints,
 * its exit status and what it leaves on disk. The install-bridge mode is fed several status-line
 * settings and, separately, settings paths that are not regular files; those must be refused
 * within the time limit and left as they were. The bundle-test mode must find the bridge script
 * only under share beside the executable's bin directory, never in the source tree.
 */
#include "Platform/Files.h"
#include "Utilities/Shell.h"
#include "support/SpecialFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// Runs the binary with one flag under a 30 s limit. An empty optional means Shell::run gave no
// result, which callers assert against.
std::optional<Shell::Result> runLumetra(const fs::path& binary, const std::string& flag) {
    return Shell::run(binary.string(), {flag}, std::chrono::seconds(30));
}

} // namespace

TEST(InstallClaudeBridgeMode, PrintsTheOutcomeAndFailsOnAnError) {
    struct Case {
        const char* name;
        std::optional<std::string> settings;
        std::string output;
        int status;
    };
    // Each case gives the settings content (none means no file is written), the exact stdout and
    // the exit status. Errors also go to stdout with status 1, while stderr must stay empty.
    const Case cases[] = {
        {"fresh", std::nullopt, "Installed Lumetra bridge as the Claude status line.\nstate: installed\n", 0},
        {"wrapping", std::string(R"({"statusLine":{"type":"command","command":"echo mine"}})"),
         "Installed Lumetra bridge wrapping your existing status line.\nstate: wrapping\n", 0},
        {"unsupported", std::string(R"({"statusLine":{"type":"text"}})"),
         "This Claude status-line format is not supported. No settings were changed.\n"
         "state: error(\"This Claude status-line format is not supported. No settings were changed.\")\n",
         1},
        {"not an object", std::string("[]"),
         "Claude settings could not be read as a JSON object. No settings were changed.\n"
         "state: error(\"Claude settings could not be read as a JSON object. No settings were changed.\")\n",
         1},
    };
    for (const auto& c : cases) {
        // A fresh TempHome per case keeps one case's installed script or settings from affecting
        // the next.
        TempHome home;
        if (c.settings)
            home.write(".claude/settings.json", *c.settings);
        auto result = runLumetra(LUMETRA_BINARY, "--install-claude-bridge");
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->output, c.output) << c.name;
        EXPECT_EQ(result->errorOutput, "") << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        // On success the bridge script must exist in the data folder. On failure the settings file
        // must still hold the exact text written, showing the refusal changed nothing.
        if (c.status == 0)
            EXPECT_TRUE(fs::exists(home.dataFolder() / "lumetra-claude-statusline-bridge.py")) << c.name;
        else
            EXPECT_EQ(readText(home.path() / ".claude/settings.json"), *c.settings) << c.name;
    }
}

TEST(InstallClaudeBridgeMode, SettingsThatAreNoFileEndPromptlyUnchanged) {
    using namespace lumetra::testing;
    const std::string refused =
        "Claude settings could not be read. No settings were changed.\n"
        "state: error(\"Claude settings could not be read. No settings were changed.\")\n";
    // kSpecialFiles lists kinds of path that are not regular files. Reading one could block, so
    // each run gets a shorter 10 s limit, and status 124 would mean it hung.
    for (SpecialFile kind : kSpecialFiles) {
        TempHome home;
        fs::path settings = home.path() / ".claude/settings.json";
        fs::create_directories(settings.parent_path());
        makeSpecialFile(kind, settings);
        // kindAt records what the path is before the run, so the check afterwards shows it is
        // still the same kind.
        const std::string before = kindAt(settings);
        auto result = Shell::run(LUMETRA_BINARY, {"--install-claude-bridge"}, std::chrono::seconds(10));
        ASSERT_TRUE(result) << name(kind);
        EXPECT_EQ(result->status, 1) << name(kind) << ": 124 is a hang";
        EXPECT_EQ(result->output, refused) << name(kind);
        EXPECT_EQ(kindAt(settings), before) << name(kind);
    }
}

TEST(BundleTestMode, LooksOnlyBesideTheExecutable) {
    TempHome home;
    // The build tree is laid out as an installation: bin/lumetra with share/lumetra beside it.
    fs::path built = fs::path(LUMETRA_BINARY).parent_path().parent_path() /
                     "share/lumetra/lumetra-claude-statusline-bridge.py";
    // From the build tree, the script is found under share/lumetra two levels above the binary.
    auto fromBuild = runLumetra(LUMETRA_BINARY, "--bundletest");
    ASSERT_TRUE(fromBuild);
    EXPECT_EQ(fromBuild->output, "Bundle.main bridge resource: " + built.string() + "\n");
    EXPECT_EQ(fromBuild->status, 0);

    // A copy of the executable without its resources finds none: the source tree does not count.
    fs::path prefix = home.path() / "prefix";
    fs::create_directories(prefix / "bin");
    // A copy of the binary in an empty prefix must report NOT FOUND with status 1, even though the
    // source tree still holds the script.
    fs::copy_file(LUMETRA_BINARY, prefix / "bin/lumetra");
    auto bare = runLumetra(prefix / "bin/lumetra", "--bundletest");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->output, "Bundle.main bridge resource: NOT FOUND\n");
    EXPECT_EQ(bare->status, 1);

    fs::create_directories(prefix / "share/lumetra");
    fs::path script = prefix / "share/lumetra/lumetra-claude-statusline-bridge.py";
    // The script is copied from the resources folder two levels above the fixtures path into the
    // place the copied binary looks. The same run must then find it.
    fs::copy_file(fs::path(LUMETRA_FIXTURES).parent_path().parent_path() / "resources" / script.filename(),
                  script);
    auto installed = runLumetra(prefix / "bin/lumetra", "--bundletest");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->output, "Bundle.main bridge resource: " + script.string() + "\n");
    EXPECT_EQ(installed->status, 0);
    // The check must create neither the settings folder nor the data folder.
    EXPECT_FALSE(fs::exists(home.path() / ".claude")) << "the check writes nothing";
    EXPECT_FALSE(fs::exists(home.dataFolder()));
}
