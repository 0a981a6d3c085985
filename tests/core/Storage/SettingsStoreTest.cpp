/*
 * Tests the settings store with its file writes handed to a task queue, so the run loop only
 * schedules work and never touches the file. Stepped advances the loop and drains a manual queue
 * together, which lets debounce, retry and flush timing be checked in virtual seconds; one test
 * uses a serial queue with its own thread instead. Other tests cover loading with a fallback to
 * defaults and keeping one backup of an undecodable or unreadable file before the first save
 * replaces it. They also cover a file the process may not read, and the launch-flag adjustment.
 */
#include "core/Storage/SettingsStore.h"
#include "core/Platform/Files.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "core/Platform/SerialQueue.h"
#include "core/Utilities/AppLogger.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumetra;
using lumetra::testing::logCount;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// Exact warning text. Each timed attempt, retry and failed flush adds one line.
const char* const kSaveWarning = "Could not save Lumetra settings. Pending edits were retained.";

// Decodes what is on disk now, or gives nullopt if the file cannot be read, so a comparison fails
// instead of throwing.
std::optional<AppSettings> onDisk(const SettingsStore& store) {
    auto file = Files::read(store.url());
    if (!file.ok())
        return std::nullopt;
    return AppSettings::decodeFile(file.data);
}

// Defaults with only retentionDays changed, so each save is identified by that number.
AppSettings withRetention(int days) {
    AppSettings s;
    s.retentionDays = days;
    return s;
}

// The run loop and the store's write queue, stepped together in virtual time.
struct Stepped {
    // The loop holds the debounce and retry timers; the queue holds the writes those timers hand
    // over.
    ManualRunLoop loop;
    std::shared_ptr<ManualTaskQueue> queue = std::make_shared<ManualTaskQueue>();

    // The loop repeats until runAll runs nothing, because each finished write may schedule further
    // work on the loop that must also be drained.
    void advance(Seconds by) {
        loop.advance(by);
        // Whatever the queue reports back may start a timer that is already due.
        while (queue->runAll() > 0)
            loop.advance(Seconds(0));
    }
};

// Stands in a directory where the file belongs, so every write fails until it is removed.
void blockWrites(const SettingsStore& store) {
    // Makes the settings path a non-empty directory, which no file write can replace.
    std::filesystem::create_directories(store.url() / "blocker");
}
void unblockWrites(const SettingsStore& store) {
    // Clearing the directory lets the next write create the file.
    std::filesystem::remove_all(store.url());
}

} // namespace

TEST(SettingsStore, DebouncesBurstsIntoOneWrite) {
    TempHome home;
    Stepped steps;
    // Passing the manual queue means writes happen only when Stepped drains it. Advancing the loop
    // alone would never write the file.
    SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
    EXPECT_EQ(store.url(), home.dataFolder() / "settings.json");
    EXPECT_FALSE(Files::exists(store.url())) << "creating the store writes nothing";

    store.scheduleSave(withRetention(10));
    steps.advance(Seconds(0.2));
    // Restarting the timer at 0.2 s moves the deadline to 0.7 s: 0.69 s is short of it, 0.71 s
    // passes it, and only value 20 is written.
    store.scheduleSave(withRetention(20));
    steps.advance(Seconds(0.49));
    EXPECT_FALSE(Files::exists(store.url())) << "still within half a second of the last change";
    steps.advance(Seconds(0.02));
    ASSERT_EQ(onDisk(store), withRetention(20));
    const auto written = Files::stat(store.url());

    // Ten more seconds show that no second write was queued.
    steps.advance(Seconds(10));
    EXPECT_EQ(Files::stat(store.url())->inode, written->inode) << "one write only";
    EXPECT_TRUE(store.flushPending()) << "nothing pending";
    EXPECT_EQ(Files::stat(store.url())->inode, written->inode)
        << "a flush with nothing pending touches nothing";
}

TEST(SettingsStore, TheLoopNeverWritesTheFile) {
    TempHome home;
    Stepped steps;
    SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
    store.scheduleSave(withRetention(4));
    // Only the loop moves, not the queue, so the due timer leaves exactly one queued write that
    // has not run.
    steps.loop.advance(Seconds(1));
    EXPECT_FALSE(Files::exists(store.url())) << "the timer only hands the write to the queue";
    EXPECT_EQ(steps.queue->pending(), 1u);

    // A change made while that write waits: the flush saves the newest value, and the queued write then
    // finds nothing left to do.
    store.scheduleSave(withRetention(6));
    // The flush writes the newest value straight away, even while the older write is still queued.
    EXPECT_TRUE(store.flushPending());
    EXPECT_EQ(onDisk(store), withRetention(6));
    steps.advance(Seconds(5));
    EXPECT_EQ(onDisk(store), withRetention(6)) << "the older queued write found nothing left to do";

    // A real queue: a write lands from its own thread.
    SettingsStore threaded(steps.loop, home.dataFolder() / "threaded.json",
                           std::make_shared<SerialQueue>("lumetra.settings"));
    threaded.scheduleSave(withRetention(8));
    steps.loop.advance(Seconds(1));
    EXPECT_TRUE(threaded.flushPending());
    EXPECT_EQ(AppSettings::decodeFile(Files::read(threaded.url()).data), withRetention(8));
}

TEST(SettingsStore, FlushWritesAtOnceAndCancelsTheDelayedWrite) {
    TempHome home;
    Stepped steps;
    SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
    store.scheduleSave(withRetention(7));
    // Flushing at 0.1 s, before the 0.5 s deadline, writes at once and leaves no timer to fire
    // later.
    steps.advance(Seconds(0.1));
    EXPECT_TRUE(store.flushPending());
    EXPECT_EQ(onDisk(store), withRetention(7));
    const auto written = Files::stat(store.url());
    steps.advance(Seconds(5));
    EXPECT_EQ(Files::stat(store.url())->inode, written->inode) << "the delayed write no longer fires";
}

TEST(SettingsStore, FailedWriteIsRetriedOnceAfterTwoSeconds) {
    TempHome home;
    Stepped steps;
    SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
    blockWrites(store);

    store.scheduleSave(withRetention(9));
    // The first attempt is at 0.5 s and the only retry is two seconds later: 2.49 s still shows
    // one warning, and 2.5 s shows two.
    steps.advance(Seconds(0.5));
    EXPECT_EQ(logCount(home, kSaveWarning), 1) << "first attempt at 0.5 s";
    steps.advance(Seconds(1.99));
    EXPECT_EQ(logCount(home, kSaveWarning), 1);
    steps.advance(Seconds(0.01));
    EXPECT_EQ(logCount(home, kSaveWarning), 2) << "the retry at 2.5 s";
    steps.advance(Seconds(60));
    EXPECT_EQ(logCount(home, kSaveWarning), 2) << "no second retry";

    // A flush that fails logs a third warning, and no timer is set to retry it.
    EXPECT_FALSE(store.flushPending()) << "the edits are still pending and the folder still refuses them";
    EXPECT_EQ(logCount(home, kSaveWarning), 3);
    steps.advance(Seconds(60));
    EXPECT_EQ(logCount(home, kSaveWarning), 3) << "a flush is never retried";

    // After unblocking, the value 9 kept through every failure is what the flush writes.
    unblockWrites(store);
    EXPECT_TRUE(store.flushPending());
    EXPECT_EQ(onDisk(store), withRetention(9));
}

TEST(SettingsStore, UnwritableValueKeepsTheOldFile) {
    TempHome home;
    Stepped steps;
    SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
    store.scheduleSave(withRetention(3));
    ASSERT_TRUE(store.flushPending());

    AppSettings broken;
    // The store refuses to write NaN. The attempt at 0.5 s and the retry at 2.5 s both fail within
    // three seconds, and the earlier file stays.
    broken.notificationCooldownMinutes = std::nan("");
    store.scheduleSave(broken);
    steps.advance(Seconds(3));
    EXPECT_EQ(logCount(home, kSaveWarning), 2);
    EXPECT_EQ(onDisk(store), withRetention(3));
}

TEST(SettingsStore, WriteAfterTheStoreIsGoneDoesNothing) {
    TempHome home;
    Stepped steps;
    {
        // The store is destroyed with its timer pending. Draining the loop and queue later must
        // write nothing.
        SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
        store.scheduleSave(withRetention(5));
    }
    steps.advance(Seconds(5));
    EXPECT_FALSE(Files::exists(home.dataFolder() / "settings.json"));
}

TEST(SettingsStore, LoadingAtStart) {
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
        Stepped steps;
        SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
        if (c.file)
            home.write(".local/share/Lumetra/settings.json", *c.file);
        EXPECT_EQ(store.load(), c.expected) << c.name;
        EXPECT_EQ(logCount(home, "Settings decode failed; using defaults"), c.warnings) << c.name;
    }
}

TEST(SettingsStore, UndecodableFileIsKeptOnceBeforeItIsReplaced) {
    TempHome home;
    Stepped steps;
    SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
    // The missing closing brace makes the file undecodable.
    const std::string original = "{\"retentionDays\": 12, \"enabledProviders\": [\"grok\"]";
    home.write(".local/share/Lumetra/settings.json", original);
    const auto backup = home.dataFolder() / "settings.json.bak";

    EXPECT_EQ(store.load(), AppSettings::defaults());
    EXPECT_FALSE(Files::exists(backup)) << "loading alone changes nothing";

    // The first save copies the undecodable bytes to .bak, then writes value 40.
    store.scheduleSave(withRetention(40));
    steps.advance(Seconds(1));
    EXPECT_EQ(readText(backup), original);
    // The backup gets owner-only permissions.
    EXPECT_EQ(Files::stat(backup)->mode, 0600u);
    EXPECT_EQ(onDisk(store), withRetention(40));
    EXPECT_EQ(logCount(home, "Kept the undecodable settings file as settings.json.bak"), 1);

    // Later saves, and a later undecodable file, never replace the backup.
    home.write(".local/share/Lumetra/settings.json", "garbage");
    // A second store loading new garbage still leaves the first backup as it was.
    SettingsStore again(steps.loop, SettingsStore::defaultURL(), steps.queue);
    again.load();
    again.scheduleSave(withRetention(41));
    steps.advance(Seconds(1));
    EXPECT_EQ(readText(backup), original);
    EXPECT_EQ(onDisk(again), withRetention(41));
}

TEST(SettingsStore, UnreadableFileIsMovedAsideBeforeTheFirstSave) {
    using namespace lumetra::testing;
    // Each kind in kUnusualFiles is placed where the settings file belongs. kindAt records what
    // was there, so the backup can be shown to be that same kind of object.
    for (SpecialFile kind : kUnusualFiles) {
        TempHome home;
        ManualRunLoop loop;
        SettingsStore store(loop);
        makeSpecialFile(kind, store.url());
        const std::string before = kindAt(store.url());
        const auto backup = home.dataFolder() / "settings.json.bak";

        AppSettings loaded;
        // finishesWithin fails the case if the call does not return in time with this object at
        // the path.
        EXPECT_TRUE(finishesWithin([&] { loaded = store.load(); }, {store.url()})) << name(kind);
        EXPECT_EQ(loaded, AppSettings::defaults()) << name(kind);
        EXPECT_EQ(logCount(home, "WARN Settings read failed ("), 1) << name(kind);
        EXPECT_EQ(kindAt(backup), "nothing") << name(kind) << ": loading alone changes nothing";

        // The first save moves the object to .bak before writing, so the backup keeps the object's
        // kind and the settings path becomes a regular file.
        store.scheduleSave(withRetention(40));
        EXPECT_TRUE(finishesWithin([&] { loop.advance(Seconds(1)); }, {store.url()})) << name(kind);
        EXPECT_EQ(kindAt(backup), before) << name(kind);
        EXPECT_EQ(kindAt(store.url()), "file") << name(kind);
        EXPECT_EQ(onDisk(store), withRetention(40)) << name(kind);
        EXPECT_EQ(logCount(home, "Moved the unreadable settings file aside as settings.json.bak"), 1)
            << name(kind);
    }
}

TEST(SettingsStore, FileWithoutReadPermissionIsMovedAsideWithItsBytes) {
    // Permissions do not stop root: the store runs as an unprivileged user in a child process, which
    // only touches files and never waits for the logger (its thread stays behind in the parent).
    TempHome home;
    // This store is used only to create the data folder and, at the end, to read back what the
    // child wrote to the same path.
    ManualRunLoop loop;
    SettingsStore made(loop); // creates the data folder
    const std::string original = "{\"retentionDays\": 12}";
    fs::path settings = home.write(".local/share/Lumetra/settings.json", original);
    // Sets owner-only mode first, so that when running as root the file can be handed to an
    // ordinary user who is the only one able to read it.
    ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
    const bool asRoot = geteuid() == 0;
    // As root, the home and file are handed to an ordinary user, and the home's parent gets search
    // permission for others so that user can reach it. Without root, clearing the mode is enough
    // to make the file unreadable.
    if (asRoot) {
        ASSERT_EQ(lumetra::testing::handToOrdinaryUser(home.path(), settings), "");
        fs::permissions(home.path().parent_path(), fs::perms::others_exec, fs::perm_options::add);
    } else {
        ASSERT_EQ(::chmod(settings.c_str(), 0), 0);
    }
    // Runs in the child: load must give defaults because the file cannot be read, then one timed
    // save runs within the advanced second. Exit code 1 marks a wrong load.
    auto scenario = [&] {
        ManualRunLoop childLoop;
        SettingsStore store(childLoop);
        if (store.load() != AppSettings::defaults())
            return 1;
        store.scheduleSave(withRetention(40));
        childLoop.advance(Seconds(1));
        return 0;
    };
    // Forking keeps the identity change in the child, so the parent can still check the files
    // afterwards.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root, the child switches to group and user 65534 before the store runs, so the file's
        // permissions apply to it. Exit code 9 marks a failed switch.
        if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(9);
        _exit(scenario());
    }
    int status = 0;
    // The child must end normally with status 0, which means load gave defaults and the save ran.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const fs::path backup = home.dataFolder() / "settings.json.bak";
    ::chmod(backup.c_str(), 0600);
    EXPECT_EQ(readText(backup), original);
    // made reads the same default path, so it sees the value 40 that the child wrote.
    EXPECT_EQ(onDisk(made), withRetention(40));
}

TEST(SettingsStore, DecodableFileIsNeverBackedUp) {
    TempHome home;
    Stepped steps;
    SettingsStore store(steps.loop, SettingsStore::defaultURL(), steps.queue);
    // A file that decodes is overwritten without any backup.
    home.write(".local/share/Lumetra/settings.json", "{\"retentionDays\": 12}");
    EXPECT_EQ(store.load(), withRetention(12));
    store.scheduleSave(withRetention(13));
    steps.advance(Seconds(1));
    EXPECT_FALSE(Files::exists(home.dataFolder() / "settings.json.bak"));
}

TEST(SettingsStore, LaunchFlags) {
    AppSettings stored = withRetention(9);
    stored.hasOnboarded = false;

    // With both flags the stored values give way to defaults with demoMode on. With only the
    // second flag, stored values stay and demoMode and hasOnboarded are set. With neither flag,
    // the settings come back unchanged.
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
