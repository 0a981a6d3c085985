// The activity hook installers report only success to their caller; the log says which file stood in
// the way and why: the file actually used ($CLAUDE_CONFIG_DIR, $CODEX_HOME), the data folder, or the copy.
#include "core/Platform/ClaudePaths.h"
#include "core/Platform/CodexPaths.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Codex/CodexActivityHookInstaller.h"
#include "core/Utilities/AppLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

// Each case runs in a fresh home, tries to turn the hook on and expects that to fail. It then
// checks two things: the exact expected line was logged, or became the logger's last error for
// ERROR lines, and no file outside the data folder changed.
TEST(HookInstallerFailures, TheLogNamesTheFileInUseAndTheReason) {
    // Each case pairs a setup with the installer call to run and the exact line expected.
    struct Case {
        const char* name;
        std::function<void(TempHome&)> arrange; // may set $CLAUDE_CONFIG_DIR or $CODEX_HOME
        std::function<bool()> turnOn;
        // The expected line is built from the same temporary home the setup used, because it holds
        // absolute paths.
        std::function<std::string(const TempHome&)> line;
    };
    // Both calls ask to install, so every case is a failed attempt to turn a hook on, never one to
    // remove it.
    const auto claude = [] { return ClaudeActivityHookInstaller::setInstalled(true); };
    const auto codex = [] { return CodexActivityHookInstaller::edit(true); };
    const Case cases[] = {
        {"Claude settings in $CLAUDE_CONFIG_DIR that are no JSON object",
         [](TempHome& home) {
             // With CLAUDE_CONFIG_DIR pointing into the home, the message must name the settings
             // file there rather than the default under .claude.
             home.setEnv("CLAUDE_CONFIG_DIR", (home.path() / "claude-config").string());
             // "[]" parses as JSON but is an array, so only the object check can refuse it.
             home.write("claude-config/settings.json", "[]");
         },
         claude,
         [](const TempHome& home) {
             return "WARN Activity hooks: " + (home.path() / "claude-config/settings.json").string() +
                    " could not be read as a JSON object; nothing was changed.";
         }},
        {"Claude hooks of a form that cannot be edited",
         [](TempHome& home) { home.write(".claude/settings.json", R"({"hooks":{"Stop":[{}]}})"); }, claude,
         [](const TempHome& home) {
             // The settings are a JSON object; the refusal comes from the shape of the hooks
             // value, a Stop list holding an empty object. No variable is set, so the default
             // .claude path is expected.
             return "WARN Activity hooks: " + (home.path() / ".claude/settings.json").string() +
                    " holds hooks in a form that cannot be edited safely; nothing was changed.";
         }},
        {"Codex configuration in $CODEX_HOME that is not UTF-8",
         [](TempHome& home) {
             // CODEX_HOME moves the configuration as CLAUDE_CONFIG_DIR does for Claude, and the
             // expected path follows it.
             home.setEnv("CODEX_HOME", (home.path() / "codex-home").string());
             // The byte 0xff can never occur in valid UTF-8, so the file fails as text.
             home.write("codex-home/config.toml", "model = \"\xff\"\n");
         },
         codex,
         [](const TempHome& home) {
             return "WARN Codex notify hook: " + (home.path() / "codex-home/config.toml").string() +
                    " is not UTF-8 text; nothing was changed.";
         }},
        {"Codex notify entry spread over an unsafe section",
         [](TempHome& home) { home.write(".codex/config.toml", "notify.program = \"x\"\n"); }, codex,
         [](const TempHome& home) {
             // In TOML the dotted key notify.program makes notify a table rather than a plain
             // value, which is what the installer refuses.
             return "WARN Codex notify hook: " + (home.path() / ".codex/config.toml").string() +
                    " has a top-level section that cannot be edited safely; nothing was changed.";
         }},
        {"Claude script with a file in the data folder's place",
         [](TempHome& home) { home.write(".local/share/Lumetra", "notes"); }, claude,
         [](const TempHome& home) {
             // The setup writes a plain file where dataFolder() points, so the script cannot be
             // deployed. This is logged as ERROR and checked through lastError, since the log
             // itself lives in that unusable folder.
             return "ERROR Activity script deploy failed: The data folder " + home.dataFolder().string() +
                    " is a file, not a folder.";
         }},
        {"Codex script with a file in the data folder's place",
         [](TempHome& home) { home.write(".local/share/Lumetra", "notes"); }, codex,
         [](const TempHome& home) {
             return "ERROR Codex notify deploy failed: The data folder " + home.dataFolder().string() +
                    " is a file, not a folder.";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new TempHome per case keeps environment variables and files from leaking between
        // cases.
        TempHome home;
        c.arrange(home);
        // The folder is made only when the setup put nothing there, so in the blocked cases the
        // installer still meets the file.
        if (!fs::exists(home.dataFolder()))
            fs::create_directories(home.dataFolder() / "logs"); // as the application makes it
        // Other programs' files stay as they were; the data folder gets the log and the script.
        auto othersFiles = [&] {
            auto states = fileStates(home.path());
            std::erase_if(states, [&](const auto& entry) {
                // The trailing slash drops only entries inside the data folder, where the log and
                // script may appear. A file standing at the data folder path itself stays in the
                // snapshot and must not change.
                return entry.first.string().starts_with(home.dataFolder().string() + "/");
            });
            return states;
        };
        const auto before = othersFiles();
        EXPECT_FALSE(c.turnOn());
        // The log sits in the data folder; when that is unusable, the last error is where it shows.
        AppLogger::shared().flush();
        const std::string line = c.line(home);
        // The level prefix chooses the check: lastError holds the message without it, so the six
        // characters of "ERROR " are cut off before comparing.
        if (line.starts_with("ERROR ")) {
            ASSERT_TRUE(AppLogger::shared().lastError());
            EXPECT_EQ(*AppLogger::shared().lastError(), line.substr(6));
        } else {
            // A count of exactly one also fails when the warning is written twice.
            EXPECT_EQ(logCount(home, line), 1);
        }
        // A missing bundled script would also make the install fail, so this proves the failure
        // comes from the arranged file.
        EXPECT_EQ(logCount(home, "bundled script missing"), 0) << "the script is there";
        EXPECT_EQ(othersFiles(), before);
    }
}
