// "--install-claude-bridge" against a Claude settings file it must not or cannot change: the one line
// names the file as the user knows it and why, the run fails, and the file stays as it was.
#include "program/ProgramRun.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

const char* kSettings = ".claude/settings.json";

// The mode bits of `path` itself, not of what a link names.
mode_t modeAt(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// What stands in `folder` (links not followed: a loop among them), so that a backup or a temporary shows.
std::map<std::string, std::string> entriesIn(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.emplace(entry.path().filename().string(), kindAt(entry.path()));
    return entries;
}

// What the installer prints for a refusal, and the state line after it.
std::string refusal(const std::string& message) {
    return message + "\nstate: error(\"" + message + "\")\n";
}

} // namespace

TEST(ClaudeSettingsProgram, AnInstallOverSettingsThatCannotBeReadNamesTheFileAndTheReason) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& settings)> arrange;
        const char* reason;
        bool asOrdinaryUser = false; // root reads a file of mode 000
    };
    const Case cases[] = {
        {"mode 000",
         [](const fs::path& settings) {
             std::ofstream(settings) << "{\"model\":\"opus\"}";
             ASSERT_EQ(::chmod(settings.c_str(), 0), 0);
         },
         "Permission denied", true},
        {"a folder", [](const fs::path& settings) { makeSpecialFile(SpecialFile::folder, settings); },
         "a folder, not a file"},
        {"a symbolic link loop",
         [](const fs::path& settings) { makeSpecialFile(SpecialFile::symlinkLoop, settings); },
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::vector<std::string>> prefix = std::vector<std::string>{};
        if (c.asOrdinaryUser && !(prefix = ordinaryUserPrefix())) {
            std::cout << "[ skipped  ] " << c.name << ": setpriv is missing, and root reads any file\n";
            continue;
        }
        TempHome home;
        const fs::path settings = home.path() / kSettings;
        fs::create_directories(settings.parent_path());
        fs::create_directories(home.dataFolder() / "logs");
        c.arrange(settings);
        if (c.asOrdinaryUser) {
            ASSERT_EQ(handToOrdinaryUser(home.path()), "");
        }
        const auto before = entriesIn(settings.parent_path());
        const mode_t mode = modeAt(settings);

        const auto result = runProgramThrough(*prefix, {"--install-claude-bridge"});
        EXPECT_EQ(result.output, refusal("Claude settings could not be read: ~/.claude/settings.json (" +
                                         std::string(c.reason) + "). No settings were changed."));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(entriesIn(settings.parent_path()), before) << "nothing was written beside it";
        EXPECT_EQ(modeAt(settings), mode);
    }
}

// A settings file made read-only is the user's to change. Root, whom the system lets write it all the
// same, leaves it too; so does its owner, who could replace it since the folder is theirs.
TEST(ClaudeSettingsProgram, AnInstallLeavesReadOnlySettingsAsTheyAreAndFails) {
    for (const bool asOrdinaryUser : {false, true}) {
        SCOPED_TRACE(asOrdinaryUser ? "as an ordinary user" : "as whoever runs the tests");
        std::optional<std::vector<std::string>> prefix = std::vector<std::string>{};
        if (asOrdinaryUser && !(prefix = ordinaryUserPrefix())) {
            std::cout << "[ skipped  ] as an ordinary user: setpriv is missing\n";
            continue;
        }
        TempHome home;
        const std::string content = "{\"model\":\"opus\"}\n";
        const fs::path settings = home.write(kSettings, content);
        fs::create_directories(home.dataFolder() / "logs");
        ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
        if (asOrdinaryUser) {
            ASSERT_EQ(handToOrdinaryUser(home.path()), "");
        }
        const auto before = fileStates(settings.parent_path());

        const auto result = runProgramThrough(*prefix, {"--install-claude-bridge"});
        EXPECT_EQ(result.output, refusal("~/.claude/settings.json is read-only. No settings were changed."));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(readText(settings), content);
        EXPECT_EQ(modeAt(settings), 0444u);
        EXPECT_EQ(fileStates(settings.parent_path()), before) << "no backup, no temporary file";
        EXPECT_FALSE(fs::exists(home.dataFolder() / "claude-prev-statusline.json"));
        EXPECT_EQ(logCount(home, settings.string() + " is read-only; it was left as it is."), 1);
    }
}
