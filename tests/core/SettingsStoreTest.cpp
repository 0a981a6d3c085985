/*
 * Drives a settings store with a manually stepped run loop, so that debounce, retry and flush
 * timing can be checked in virtual seconds. scheduleSave starts or restarts a half-second timer,
 * and the timer writes the latest value. A failed timed write is retried once, two seconds later.
 * flushPending writes at once and cancels the timer. load decodes the file at start and falls back
 * to defaults; it remembers an undecodable file so that the first later save keeps a backup of it.
 * Comparing inodes shows whether the file was written again.
 */
#include "Storage/SettingsStore.h"
#include "Platform/Files.h"
#include "Platform/ManualRunLoop.h"
#include "Utilities/AppLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumetra;
using lumetra::testing::logCount;
using lumetra::testing::readText;
using lumetra::testing::TempHome;

namespace {

// Exact log text counted by logCount. Every failed save, whether timed, retried or flushed, adds
// one line.
const char* const kSaveWarning = "Could not save Lumetra settings. Pending edits were retained.";

// Reads back and decodes the saved file. It gives nullopt when the file cannot be read, so a
// comparison with a value fails instead of throwing.
std::optional<AppSettings> onDisk(const SettingsStore& store) {
    auto file = Files::read(store.url());
    if (!file.ok())
        return std::nullopt;
    return AppSettings::decodeFile(file.data);
}

// Default settings that differ only in retentionDays, so each saved value can be told apart by
// that one number.
AppSettings withRetention(int days) {
    AppSettings s;
    s.retentionDays = days;
    return s;
}

// Stands in a directory where the file belongs, so every write fails until it is removed.
void blockWrites(const SettingsStore& store) {
    // The nested folder turns the settings path into a non-empty directory, which a file write
    // cannot replace.
    std::filesystem::create_directories(store.url() / "blocker");
}
void unblockWrites(const SettingsStore& store) {
    // remove_all drops the directory and its child, so the next write can create the file.
    std::filesystem::remove_all(store.url());
}

} // namespace

TEST(SettingsStore, DebouncesBurstsIntoOneWrite) {
    TempHome home;
    ManualRunLoop loop;
    SettingsStore store(loop);
    EXPECT_EQ(store.url(), home.dataFolder() / "settings.json");
    EXPECT_FALSE(Files::exists(store.url())) << "creating the store writes nothing";

    store.scheduleSave(withRetention(10));
    loop.advance(Seconds(0.2));
    // This second change at 0.2 s restarts the timer, so the deadline moves to 0.7 s. At 0.69 s
    // nothing is written; at 0.71 s only the later value 20 lands.
    store.scheduleSave(withRetention(20));
    loop.advance(Seconds(0.49));
    EXPECT_FALSE(Files::exists(store.url())) << "still within half a second of the last change";
    loop.advance(Seconds(0.02));
    ASSERT_EQ(onDisk(store), withRetention(20));
    const auto written = Files::stat(store.url());

    // Ten more seconds show that no earlier timer was left to fire a second write.
    loop.advance(Seconds(10));
    EXPECT_EQ(Files::stat(store.url())->inode, written->inode) << "one write only";
    EXPECT_TRUE(store.flushPending()) << "nothing pending";
    EXPECT_EQ(Files::stat(store.url())->inode, written->inode)
        << "a flush with nothing pending touches nothing";
}

TEST(SettingsStore, FlushWritesAtOnceAndCancelsTheDelayedWrite) {
    TempHome home;
    ManualRunLoop loop;
    SettingsStore store(loop);
    store.scheduleSave(withRetention(7));
    // Flushing at 0.1 s, before the 0.5 s deadline, writes at once; the later advance proves the
    // timer was cancelled.
    loop.advance(Seconds(0.1));
    EXPECT_TRUE(store.flushPending());
    EXPECT_EQ(onDisk(store), withRetention(7));
    const auto written = Files::stat(store.url());
    loop.advance(Seconds(5));
    EXPECT_EQ(Files::stat(store.url())->inode, written->inode) << "the delayed write no longer fires";
}

TEST(SettingsStore, FailedWriteIsRetriedOnceAfterTwoSeconds) {
    TempHome home;
    ManualRunLoop loop;
    SettingsStore store(loop);
    blockWrites(store);

    store.scheduleSave(withRetention(9));
    // Timeline: the first attempt is at 0.5 s and the retry is at 2.5 s. So 0.5 + 1.99 = 2.49
    // still shows one warning, and 2.5 shows the second.
    loop.advance(Seconds(0.5));
    EXPECT_EQ(logCount(home, kSaveWarning), 1) << "first attempt at 0.5 s";
    loop.advance(Seconds(1.99));
    EXPECT_EQ(logCount(home, kSaveWarning), 1);
    loop.advance(Seconds(0.01));
    EXPECT_EQ(logCount(home, kSaveWarning), 2) << "the retry at 2.5 s";
    loop.advance(Seconds(60));
    EXPECT_EQ(logCount(home, kSaveWarning), 2) << "no second retry";

    EXPECT_FALSE(store.flushPending()) << "the edits are still pending and the folder still refuses them";
    EXPECT_EQ(logCount(home, kSaveWarning), 3);
    loop.advance(Seconds(60));
    EXPECT_EQ(logCount(home, kSaveWarning), 3) << "a flush is never retried";

    // Once the path can be written again, a flush writes value 9, which was kept through two
    // failed timed writes and a failed flush.
    unblockWrites(store);
    EXPECT_TRUE(store.flushPending());
    EXPECT_EQ(onDisk(store), withRetention(9));
}

TEST(SettingsStore, UnwritableValueKeepsTheOldFile) {
    TempHome home;
    ManualRunLoop loop;
    SettingsStore store(loop);
    store.scheduleSave(withRetention(3));
    ASSERT_TRUE(store.flushPending());

    AppSettings broken;
    // The store refuses to write a NaN field. Within three seconds the attempt at 0.5 s and its
    // retry at 2.5 s both fail, giving two warnings, and the file still holds the flushed value 3.
    broken.notificationCooldownMinutes = std::nan("");
    store.scheduleSave(broken);
    loop.advance(Seconds(3));
    EXPECT_EQ(logCount(home, kSaveWarning), 2);
    EXPECT_EQ(onDisk(store), withRetention(3));
}

TEST(SettingsStore, WriteAfterTheStoreIsGoneDoesNothing) {
    TempHome home;
    ManualRunLoop loop;
    {
        // The store is destroyed while its timer is still pending. Advancing the loop afterwards
        // must not write anything.
        SettingsStore store(loop);
        store.scheduleSave(withRetention(5));
    }
    loop.advance(Seconds(5));
    EXPECT_FALSE(Files::exists(home.dataFolder() / "settings.json"));
}

TEST(SettingsStore, LoadingAtStart) {
    // Each case runs in a fresh home, and warnings counts decode-failure lines. A wrong-typed
    // field alone does not fail the decode: that field takes its default and the valid fields are
    // kept.
    struct Case {
        const char* name;
        std::optional<std::string> file;
        AppSettings expected;
        int warnings;
    } cases[] = {
        {"missing", std::nullopt, AppSettings::defaults(), 0},
        {"array", "[1, 2]", AppSettings::defaults(), 1},
        {"not JSON", "{\"retentionDays\": 4", AppSettings::defaults(), 1},
        {"bad field kept apart", R"({"retentionDays": "x", "hasOnboarded": true})",
         [] {
             AppSettings s;
             s.hasOnboarded = true;
             return s;
         }(),
         0},
    };
    for (const auto& c : cases) {
        TempHome home;
        ManualRunLoop loop;
        SettingsStore store(loop);
        if (c.file)
            home.write(".local/share/Lumetra/settings.json", *c.file);
        EXPECT_EQ(store.load(), c.expected) << c.name;
        EXPECT_EQ(logCount(home, "Settings decode failed; using defaults"), c.warnings) << c.name;
    }
}

TEST(SettingsStore, UndecodableFileIsKeptOnceBeforeItIsReplaced) {
    TempHome home;
    ManualRunLoop loop;
    SettingsStore store(loop);
    // The missing closing brace makes this text undecodable.
    const std::string original = "{\"retentionDays\": 12, \"enabledProviders\": [\"grok\"]";
    home.write(".local/share/Lumetra/settings.json", original);
    const auto backup = home.dataFolder() / "settings.json.bak";

    EXPECT_EQ(store.load(), AppSettings::defaults());
    EXPECT_FALSE(Files::exists(backup)) << "loading alone changes nothing";

    // The first save after loading that file copies its bytes to the .bak file with owner-only
    // mode 0600, then writes the new value.
    store.scheduleSave(withRetention(40));
    loop.advance(Seconds(1));
    EXPECT_EQ(readText(backup), original);
    EXPECT_EQ(Files::stat(backup)->mode, 0600u);
    EXPECT_EQ(onDisk(store), withRetention(40));
    EXPECT_EQ(logCount(home, "Kept the undecodable settings file as settings.json.bak"), 1);

    // Later saves, and a later undecodable file, never replace the backup.
    home.write(".local/share/Lumetra/settings.json", "garbage");
    // A new store that loads a second undecodable file still leaves the existing backup alone, so
    // the first bad file is the one kept.
    SettingsStore again(loop);
    again.load();
    again.scheduleSave(withRetention(41));
    loop.advance(Seconds(1));
    EXPECT_EQ(readText(backup), original);
    EXPECT_EQ(onDisk(again), withRetention(41));
}

TEST(SettingsStore, DecodableFileIsNeverBackedUp) {
    TempHome home;
    ManualRunLoop loop;
    SettingsStore store(loop);
    // A file that decodes is simply overwritten, with no backup.
    home.write(".local/share/Lumetra/settings.json", "{\"retentionDays\": 12}");
    EXPECT_EQ(store.load(), withRetention(12));
    store.scheduleSave(withRetention(13));
    loop.advance(Seconds(1));
    EXPECT_FALSE(Files::exists(home.dataFolder() / "settings.json.bak"));
}

TEST(SettingsStore, LaunchFlags) {
    AppSettings stored = withRetention(9);
    stored.hasOnboarded = false;

    // With both flags set, the stored values are dropped for defaults with demoMode on. With only
    // the second flag, stored values stay and demoMode and hasOnboarded are turned on. With
    // neither flag, the stored settings come back unchanged.
    AppSettings preview = SettingsStore::adjustedForLaunch(stored, true, true);
    AppSettings expectedPreview;
    expectedPreview.demoMode = true;
    EXPECT_EQ(preview, expectedPreview);

    AppSettings demo = SettingsStore::adjustedForLaunch(stored, false, true);
    EXPECT_TRUE(demo.demoMode);
    EXPECT_TRUE(demo.hasOnboarded);
    EXPECT_EQ(demo.retentionDays, 9);

    EXPECT_EQ(SettingsStore::adjustedForLaunch(stored, false, false), stored);
}
