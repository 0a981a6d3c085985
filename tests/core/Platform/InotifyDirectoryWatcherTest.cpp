#include "core/Platform/InotifyDirectoryWatcher.h"
#include "core/App/ActivityMonitor.h"
#include "core/Platform/ManualPowerSource.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Codex/CodexActivityHookInstaller.h"
#include "support/FakeCodex.h"
#include "support/ScriptRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumetra;
using lumetra::testing::ScriptRun;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

TEST(InotifyDirectoryWatcher, ReportsChangesOnTheLoopAndNothingAfterStop) {
    TempHome home;
    fs::path folder = home.path() / "watched";
    ManualRunLoop loop;
    InotifyDirectoryWatcher watcher(loop);
    EXPECT_FALSE(watcher.start(folder, [] {})) << "a missing folder cannot be watched";

    fs::create_directories(folder);
    int changes = 0;
    auto loopThread = std::this_thread::get_id();
    bool onLoopThread = true;
    ASSERT_TRUE(watcher.start(folder, [&] {
        ++changes;
        onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
    }));
    home.write("watched/a.json", "{}");
    EXPECT_TRUE(loop.runUntil([&] { return changes > 0; }));
    EXPECT_TRUE(onLoopThread);

    // A change already read and posted is not delivered once the watch has stopped.
    int before = changes;
    int posted = loop.posted();
    home.write("watched/b.json", "{}");
    ASSERT_TRUE(lumetra::testing::waitFor([&] { return loop.posted() > posted; }));
    watcher.stop();
    loop.runPending();
    EXPECT_EQ(changes, before);
    // Nor is a change made after the stop, which another watch of the folder does see.
    InotifyDirectoryWatcher other(loop);
    int seen = 0;
    ASSERT_TRUE(other.start(folder, [&] { ++seen; }));
    home.write("watched/c.json", "{}");
    EXPECT_TRUE(loop.runUntil([&] { return seen > 0; }));
    EXPECT_EQ(changes, before);
}

// The real chain: the deployed hook scripts write their records, inotify sees them and the monitor
// recomputes from the folder event, well before its 5 s safety timer could.
TEST(InotifyDirectoryWatcher, MonitorSeesRecordsWrittenByTheDeployedHooks) {
    TempHome home;
    ASSERT_TRUE(ClaudeActivityHookInstaller::setInstalled(true));
    ASSERT_TRUE(CodexActivityHookInstaller::edit(true));
    auto codexNotify = CodexActivityHookInstaller::currentNotifyArgv();
    ASSERT_TRUE(codexNotify.has_value());

    ManualRunLoop loop(std::chrono::system_clock::now());
    Date start = loop.now();
    ManualTaskQueue scans; // never run: only the folder watch can bring the news
    ActivityMonitor monitor(home.dataFolder() / "activity", home.path(), loop, scans,
                            std::make_shared<ManualPowerSource>(),
                            std::make_unique<InotifyDirectoryWatcher>(loop));
    monitor.start();
    ASSERT_EQ(monitor.activity(), AgentActivity{});

    ScriptRun claude({"/bin/sh", "-c", ClaudeActivityHookInstaller::command("working")},
                     R"({"session_id":"abc","hook_event_name":"UserPromptSubmit"})");
    ASSERT_EQ(claude.wait().status, 0);
    auto argv = *codexNotify;
    argv.push_back(R"({"type":"agent-turn-complete","turn-id":"1"})");
    ScriptRun codex(argv, "");
    ASSERT_EQ(codex.wait().status, 0);

    auto seen = [&] {
        return monitor.claudeState() == ToolActivity::working && monitor.codexState() == ToolActivity::done;
    };
    for (int i = 0; i < 250 && !seen(); ++i) {
        loop.runUntil([] { return false; }, Seconds(0.02));
        loop.advance(Seconds(0.01));
    }
    EXPECT_TRUE(seen()) << "after " << secondsBetween(start, loop.now());
    EXPECT_EQ(monitor.claudeActive(), 1);
    EXPECT_LT(secondsBetween(start, loop.now()), 4) << "neither the safety timer nor a scan ran";
    monitor.stop();
}

} // namespace
