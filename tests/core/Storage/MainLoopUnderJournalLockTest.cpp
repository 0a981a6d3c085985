#include "core/Storage/SettingsStore.h"
#include "core/Storage/SnapshotStore.h"
#include "support/FakeCodex.h"
#include "support/JournalLockHolder.h"
#include "support/ProvidersUnderLock.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lumetra;
using namespace lumetra::testing;

// While another process holds the journal's lock for 2 s, the providers and the settings store keep the
// loop's thread free: no task on it touches a file lock or waits for a store's queue (which may wait for
// the lock), and every reading is in the journal afterwards. How long the loop's tasks take is
// bench_loop_under_journal_lock's.
TEST(MainLoopUnderJournalLock, NoTaskWaitsAndNoReadingIsLost) {
    FakeCodex codex(ProvidersUnderLock::codexScript());
    TempHome& home = codex.home();
    // A first run, with the lock free, loads the code and the libraries it uses: the time the system takes
    // to page them in is no wait of the design's.
    MeasuredRunLoop warmUp;
    ASSERT_TRUE(ProvidersUnderLock::run(warmUp, home.path() / "warm-up", [] { return false; }).finished);

    const auto folder = home.dataFolder();
    std::filesystem::create_directories(folder);
    JournalLockHolder holder(folder / "snapshots.ndjson", 2.0);
    if (!holder.held())
        GTEST_SKIP() << "flock (util-linux) is not installed; the second process needs it";
    MeasuredRunLoop loop;
    const auto run = ProvidersUnderLock::run(loop, folder, [&holder] { return holder.holding(); });
    ASSERT_TRUE(run.finished) << "every provider reports once the lock is free";
    holder.waitForRelease();

    EXPECT_GT(run.lockCalls, 0) << "the stores' own locking is seen";
    EXPECT_EQ(run.lockCallsOnLoop, 0) << "the loop's thread touched a file lock";
    EXPECT_EQ(run.queueWaitsOnLoop, 0) << "the loop's thread waited for a store's queue";
    EXPECT_GE(run.beatsWhileLocked, 20) << "the loop kept turning while the lock was held";
    EXPECT_EQ(run.reportsWhileLocked, 0) << "the readings waited for the lock, not the loop";

    // Every reading landed once the lock was free.
    SnapshotStore journal(folder / "snapshots.ndjson");
    std::map<Provider, std::set<WindowKind>> windows;
    for (const auto& s : journal.all())
        windows[s.provider].insert(s.windowKind);
    EXPECT_EQ(windows, (std::map<Provider, std::set<WindowKind>>{
                           {Provider::claude, {WindowKind::fiveHour, WindowKind::sevenDay}},
                           {Provider::codex, {WindowKind::fiveHour, WindowKind::sevenDay}},
                           {Provider::grok, {WindowKind::sevenDay}},
                           {Provider::copilot, {WindowKind::monthly}},
                       }));
    EXPECT_EQ(journal.all().size(), 6u);
    EXPECT_EQ(logCount(home, "Snapshot lock busy"), 0);
    EXPECT_EQ(SettingsStore(loop, folder / "settings.json").load().retentionDays, 42);
}
