#include "core/Providers/ActivityConfigFile.h"
#include "core/Platform/Files.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
    return Files::stat(path)->mode;
}

} // namespace

TEST(ActivityConfigFile, WritesOnlyOverTheBytesTheCallerRead) {
    struct Case {
        const char* name;
        std::optional<std::string> onDisk; // none: absent
        std::optional<std::string> replacing;
        bool written;
    };
    const Case cases[] = {
        {"absent and expected absent", std::nullopt, std::nullopt, true},
        {"absent but expected present", std::nullopt, std::string("old"), false},
        {"present but expected absent", std::string("old"), std::nullopt, false},
        {"changed since it was read", std::string("changed"), std::string("old"), false},
        {"unchanged", std::string("old"), std::string("old"), true},
    };
    for (const auto& c : cases) {
        TempHome home;
        fs::path target = home.path() / ".codex" / "config.toml";
        if (c.onDisk)
            home.write(".codex/config.toml", *c.onDisk);
        EXPECT_EQ(ActivityConfigFile::write("new", target, c.replacing), c.written) << c.name;
        Files::ReadResult after = Files::read(target);
        if (c.written) {
            EXPECT_EQ(after.data, "new") << c.name;
        } else if (c.onDisk) {
            EXPECT_EQ(after.data, *c.onDisk) << c.name;
        } else {
            EXPECT_EQ(after.status, Files::ReadStatus::missing) << c.name;
            EXPECT_FALSE(fs::exists(target.parent_path())) << c.name;
        }
        // A backup only ever comes from a write over an existing file.
        EXPECT_EQ(fs::exists(ActivityConfigFile::backupPath(target)), c.written && c.onDisk.has_value())
            << c.name;
    }
}

TEST(ActivityConfigFile, BackupIsMadeOnceOwnerOnlyAndTheTargetKeepsItsMode) {
    TempHome home;
    fs::path target = home.write(".claude/settings.json", "{\"a\":1}");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);

    ASSERT_TRUE(ActivityConfigFile::write("{\"a\":2}", target, std::string("{\"a\":1}")));
    fs::path backup = ActivityConfigFile::backupPath(target);
    EXPECT_EQ(backup.filename(), "settings.json.lumetra-activity-backup");
    EXPECT_EQ(readText(backup), "{\"a\":1}");
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(modeOf(target), 0600u) << "an owner-only file stays owner-only";

    // Later writes leave the first backup alone, even though the file has changed since.
    ASSERT_TRUE(ActivityConfigFile::write("{\"a\":3}", target, std::string("{\"a\":2}")));
    EXPECT_EQ(readText(backup), "{\"a\":1}");
    EXPECT_EQ(readText(target), "{\"a\":3}");
}

TEST(ActivityConfigFile, ExistingBackupIsNeverReplaced) {
    TempHome home;
    fs::path target = home.write(".codex/config.toml", "notify = []\n");
    fs::path backup = home.write(".codex/config.toml.lumetra-activity-backup", "older\n");
    ASSERT_EQ(chmod(backup.c_str(), 0640), 0);
    ASSERT_TRUE(ActivityConfigFile::write("notify = [\"x\"]\n", target, std::string("notify = []\n")));
    EXPECT_EQ(readText(backup), "older\n");
    EXPECT_EQ(modeOf(backup), 0640u);
}
