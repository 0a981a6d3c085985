// Other tools' settings that people keep as symbolic links into a dotfiles folder: every installer edits
// the link's target and keeps the link, or refuses and leaves both as they were. One made read-only,
// itself or at the link's end, is left as it is.
#include "core/Platform/Files.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Providers/Codex/CodexActivityHookInstaller.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;
using lumetra::testing::logCount;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

struct Editor {
    const char* name;
    const char* file; // below HOME
    const char* content;
    std::function<bool()> install;
    std::function<bool()> remove;
};

const Editor kEditors[] = {
    {"status-line bridge", ".claude/settings.json", "{\"theme\": \"dark\"}\n",
     [] {
         return ClaudeStatusLineBridgeInstaller::install().status.state != ClaudeBridgeStatus::State::error;
     },
     [] {
         return ClaudeStatusLineBridgeInstaller::uninstall().status.state != ClaudeBridgeStatus::State::error;
     }},
    {"Claude activity hooks", ".claude/settings.json", "{\"theme\": \"dark\"}\n",
     [] { return ClaudeActivityHookInstaller::setInstalled(true); },
     [] { return ClaudeActivityHookInstaller::setInstalled(false); }},
    {"Codex activity hook", ".codex/config.toml", "model = \"o3\"\n",
     [] { return CodexActivityHookInstaller::edit(true); },
     [] { return CodexActivityHookInstaller::edit(false); }},
};

struct Stat {
    mode_t mode;
    uid_t uid;
    gid_t gid;
};
Stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// The files in `folder`, so a stray temporary file shows.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(LinkedConfigFile, IsEditedAtTheEndOfTheLinkWithItsModeAndOwner) {
    for (const Editor& e : kEditors) {
        TempHome home;
        const fs::path dotfiles = home.path() / "dotfiles";
        const fs::path target = home.write("dotfiles/real", e.content);
        const fs::path link = home.path() / e.file;
        fs::create_directories(link.parent_path());
        // A chain: the tool's file names a link in the dotfiles folder, which names the file.
        fs::create_symlink(target, dotfiles / "linked");
        fs::create_symlink(dotfiles / "linked", link);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        }

        ASSERT_TRUE(e.install()) << e.name;

        EXPECT_TRUE(fs::is_symlink(link)) << e.name;
        EXPECT_EQ(fs::read_symlink(link), dotfiles / "linked") << e.name;
        EXPECT_EQ(fs::read_symlink(dotfiles / "linked"), target) << e.name;
        const std::string edited = readText(target);
        EXPECT_NE(edited, e.content) << e.name;
        EXPECT_NE(edited.find("lumetra"), std::string::npos) << e.name << ": " << edited;
        const Stat after = statOf(target);
        EXPECT_EQ(after.mode, 0640u) << e.name;
        if (asRoot) {
            EXPECT_EQ(after.uid, 65534u) << e.name;
            EXPECT_EQ(after.gid, 65534u) << e.name;
        }
        EXPECT_EQ(namesIn(dotfiles), (std::vector<std::string>{"linked", "real"})) << e.name;
    }
}

TEST(LinkedConfigFile, ALinkThatCannotBeWrittenThroughIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& target)> prepare; // the target exists when this is called
        const char* refusal; // in the log; none where the file cannot even be read
    } cases[] = {
        {"dangling", [](const fs::path& target) { fs::remove(target); }, "to a file that does not exist"},
        {"read-only target", [](const fs::path& target) { ::chmod(target.c_str(), 0444); }, "read-only"},
        {"folder target",
         [](const fs::path& target) {
             fs::remove(target);
             fs::create_directory(target);
         },
         nullptr},
    };
    for (const Editor& e : kEditors) {
        for (const Case& c : cases) {
            TempHome home;
            const fs::path target = home.write("dotfiles/real", e.content);
            const fs::path link = home.path() / e.file;
            fs::create_directories(link.parent_path());
            fs::create_symlink(target, link);
            c.prepare(target);
            const auto before = lumetra::testing::fileStates(home.path());

            EXPECT_FALSE(e.install()) << e.name << ", " << c.name;

            EXPECT_TRUE(fs::is_symlink(link)) << e.name << ", " << c.name;
            EXPECT_EQ(fs::read_symlink(link), target) << e.name << ", " << c.name;
            if (fs::is_regular_file(target)) {
                EXPECT_EQ(readText(target), e.content) << e.name << ", " << c.name;
            } else {
                EXPECT_EQ(fs::exists(target), std::string(c.name) != "dangling") << e.name << ", " << c.name;
            }
            // Nothing beside the link either: no backup of the other tool's file, no temporary file.
            for (const auto& [path, state] : lumetra::testing::fileStates(home.path())) {
                if (path.parent_path() == link.parent_path() || path.parent_path() == target.parent_path()) {
                    EXPECT_TRUE(before.count(path)) << e.name << ", " << c.name << ": " << path;
                }
            }
            if (c.refusal) {
                EXPECT_EQ(logCount(home, c.refusal), 1) << e.name << ", " << c.name;
            }
        }
    }
}

// A file whose owner may not write it was made so on purpose: no editor replaces it, whether it is to add
// our entry or to take it out again, though root (who runs this suite) could. The log names it once.
TEST(LinkedConfigFile, AReadOnlyFileIsLeftAsItIsAndTheEditFails) {
    for (const Editor& e : kEditors) {
        for (const bool installedBefore : {false, true}) {
            const std::string name = std::string(e.name) + (installedBefore ? ", removing" : ", installing");
            TempHome home;
            const fs::path file = home.write(e.file, e.content);
            if (installedBefore) {
                ASSERT_TRUE(e.install()) << name;
            }
            const std::string content = readText(file);
            ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
            const auto before = namesIn(file.parent_path());

            EXPECT_FALSE(installedBefore ? e.remove() : e.install()) << name;

            EXPECT_EQ(readText(file), content) << name;
            EXPECT_EQ(statOf(file).mode, 0444u) << name;
            EXPECT_EQ(namesIn(file.parent_path()), before) << name << ": no backup or temporary was left";
            EXPECT_EQ(logCount(home, file.string() + " is read-only; it was left as it is."), 1) << name;
        }
    }
}
