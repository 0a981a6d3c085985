/*
 * Tests ActivityConfigFile::write, the guarded write the activity installers use on other
 * programs' config files. A write goes through only when the file on disk still matches the bytes
 * the caller read, with nullopt meaning the file must be absent. The first write over an existing
 * file leaves a backup beside it, and later writes never replace that backup. A size cap of
 * kMaxBytes makes every installer refuse an oversized file and log once, while a file of exactly
 * the cap is still edited.
 */
#include "core/Providers/ActivityConfigFile.h"
#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Providers/Codex/CodexActivityHookInstaller.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::fileStates;
using lumetra::testing::logCount;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
using lumetra::testing::writeLargeFile;
namespace fs = std::filesystem;

namespace {

using ActivityConfigFile::Written;

// Dereferences the stat result, so the path must exist.
mode_t modeOf(const fs::path& path) {
    return Files::stat(path)->mode;
}

} // namespace

// Each case pairs what is on disk with what the caller believes it read; only matching pairs may
// write.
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
        // write takes the new content, the target and the expected current content, and reports
        // Written::yes only on success.
        EXPECT_EQ(ActivityConfigFile::write("new", target, c.replacing) == Written::yes, c.written) << c.name;
        Files::ReadResult after = Files::read(target);
        if (c.written) {
            EXPECT_EQ(after.data, "new") << c.name;
        } else if (c.onDisk) {
            EXPECT_EQ(after.data, *c.onDisk) << c.name;
        } else {
            EXPECT_EQ(after.status, Files::ReadStatus::missing) << c.name;
            // A refused write over an absent file does not even create its parent folder.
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
    // Makes the target owner-only so the test can check that both backup and target keep that
    // mode.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);

    ASSERT_EQ(ActivityConfigFile::write("{\"a\":2}", target, std::string("{\"a\":1}")), Written::yes);
    fs::path backup = ActivityConfigFile::backupPath(target);
    // The backup name is the target's filename plus a fixed suffix, in the same folder.
    EXPECT_EQ(backup.filename(), "settings.json.lumetra-activity-backup");
    EXPECT_EQ(readText(backup), "{\"a\":1}");
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(modeOf(target), 0600u) << "an owner-only file stays owner-only";

    // Later writes leave the first backup alone, even though the file has changed since.
    ASSERT_EQ(ActivityConfigFile::write("{\"a\":3}", target, std::string("{\"a\":2}")), Written::yes);
    EXPECT_EQ(readText(backup), "{\"a\":1}");
    EXPECT_EQ(readText(target), "{\"a\":3}");
}

TEST(ActivityConfigFile, ExistingBackupIsNeverReplaced) {
    TempHome home;
    fs::path target = home.write(".codex/config.toml", "notify = []\n");
    // A backup already present, with its own mode, stands in for one left by an earlier run.
    fs::path backup = home.write(".codex/config.toml.lumetra-activity-backup", "older\n");
    ASSERT_EQ(chmod(backup.c_str(), 0640), 0);
    ASSERT_EQ(ActivityConfigFile::write("notify = [\"x\"]\n", target, std::string("notify = []\n")),
              Written::yes);
    EXPECT_EQ(readText(backup), "older\n");
    EXPECT_EQ(modeOf(backup), 0640u);
}

// Another program's file past the cap (a real 64 MB one) is refused by every reader that would edit it:
// nothing beside it is written (no backup, no rewrite, no temporary), no restoration record is kept, the
// edit is reported as failed and the reason logged once.
TEST(ActivityConfigFile, EveryEditOfAFilePastTheCapIsRefusedAndTouchesNothing) {
    // Each case names a file under HOME, the valid start written there, a filler that keeps the
    // content valid to the end, and the edit to attempt.
    struct Case {
        const char* name;
        const char* file; // below HOME
        const char* head; // the start of a file that would be edited if it were read
        char filler;      // keeps it valid all the way
        std::function<bool()> edit;
    };
    const Case cases[] = {
        {"status-line bridge", ".claude/settings.json", "{\"model\":\"opus\"}", ' ',
         [] {
             auto outcome = ClaudeStatusLineBridgeInstaller::install();
             EXPECT_EQ(outcome.message, "Claude settings could not be read: ~/.claude/settings.json (larger "
                                        "than 16777216 bytes). No settings were changed.");
             // The bridge reports success through its status, so anything but the error state
             // counts as an edit.
             return outcome.status.state != ClaudeBridgeStatus::State::error;
         }},
        {"Claude hooks", ".claude/settings.json", "{\"model\":\"opus\"}", ' ',
         [] { return ClaudeActivityHookInstaller::setInstalled(true); }},
        {"Codex notify", ".codex/config.toml", "model = \"o3\"\n#", 'x',
         [] { return CodexActivityHookInstaller::edit(true); }},
        {"guarded write", ".codex/config.toml", "model = \"o3\"\n#", 'x',
         [] {
             // Passes the file's own current contents as expected, so size is the only possible
             // reason to refuse.
             const fs::path path = Paths::home() / ".codex/config.toml";
             return ActivityConfigFile::write("model = \"o4\"\n", path, readText(path)) == Written::yes;
         }},
    };
    for (const auto& c : cases) {
        TempHome home;
        // Creates the app's own store folders first, so the absent record files below come from
        // the refusal and not from a missing folder.
        LocalFileStore::ensureDirectories();
        const fs::path file = home.path() / c.file;
        // 64 << 20 is 67108864 bytes, four times the 16777216-byte cap.
        writeLargeFile(file, c.head, c.filler, 64 << 20);
        // Snapshot of every file in the tool's folder, compared after the edit to show nothing was
        // added or changed.
        const auto tool = fileStates(file.parent_path());
        EXPECT_FALSE(c.edit()) << c.name;
        EXPECT_EQ(fileStates(file.parent_path()), tool) << c.name;
        EXPECT_FALSE(fs::exists(ClaudeStatusLineBridgeInstaller::restorationRecordPath())) << c.name;
        EXPECT_FALSE(fs::exists(CodexActivityHookInstaller::recordPath())) << c.name;
        // Exactly one warning per refused file, naming its full path.
        EXPECT_EQ(logCount(home, "WARN Refused to read " + file.string() +
                                     ": larger than 16777216 bytes. Nothing was changed."),
                  1)
            << c.name;
    }
}

// Up to the cap a file is still edited: the limit is on size alone.
TEST(ActivityConfigFile, AFileOfExactlyTheCapIsStillEdited) {
    TempHome home;
    const fs::path file = home.path() / ".codex/config.toml";
    // A file of exactly kMaxBytes is accepted, so the cap is inclusive.
    writeLargeFile(file, "model = \"o3\"\n#", 'x', ActivityConfigFile::kMaxBytes);
    const std::string original = readText(file);
    ASSERT_EQ(ActivityConfigFile::write("model = \"o4\"\n", file, original), Written::yes);
    EXPECT_EQ(readText(file), "model = \"o4\"\n");
    // The backup holds the full original, showing the large file was read and copied whole.
    EXPECT_EQ(readText(ActivityConfigFile::backupPath(file)), original);
}
