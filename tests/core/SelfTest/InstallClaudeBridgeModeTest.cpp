/*
 * Runs the --install-claude-bridge console mode against a temporary home holding each kind of
 * Claude settings, and checks the printed outcome, the exit status and what is left on disk.
 */
#include "support/ConsoleModeRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::runConsoleMode;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

TEST(InstallClaudeBridgeMode, PrintsTheOutcomeAndFailsOnAnError) {
    struct Case {
        const char* name;
        std::optional<std::string> settings;
        std::string output;
        int status;
    };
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
        TempHome home;
        // The fresh case writes no settings file at all, so the mode must handle its absence.
        if (c.settings)
            home.write(".claude/settings.json", *c.settings);
        auto result = runConsoleMode({"--install-claude-bridge"});
        EXPECT_EQ(result.output, c.output) << c.name;
        // Error messages are expected on standard output, and standard error must stay empty even
        // when the status is 1.
        EXPECT_EQ(result.errorOutput, "") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        // A success must leave the bridge script in the data folder; a failure must leave the
        // settings byte-for-byte unchanged. Dereferencing c.settings is valid here because both
        // failing cases supply settings.
        if (c.status == 0)
            EXPECT_TRUE(fs::exists(home.dataFolder() / "lumetra-claude-statusline-bridge.py")) << c.name;
        else
            EXPECT_EQ(readText(home.path() / ".claude/settings.json"), *c.settings) << c.name;
    }
}
