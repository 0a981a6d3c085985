/*
 * Checks, through an app state harness, that NotificationSeams connects the activity monitor's
 * finished-task callback to the notification manager. With notifications and the activity display
 * both on at launch, the app asks for authorisation once and starts the monitor. A second
 * completion from the same provider inside the cooldown is dropped. After the activity display is
 * turned off, later completions show nothing. Time is virtual, so cooldowns are stepped with
 * advance() and queued deliveries run with runPending().
 */
#include "core/App/NotificationSeams.h"
#include "core/Platform/ManualDirectoryWatcher.h"
#include "core/Platform/ManualPowerSource.h"
#include "core/Platform/TimedNotificationCenter.h"
#include "support/AppStateHarness.h"
#include "support/RecordingNotificationSink.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::RecordingNotificationSink;

TEST(NotificationSeams, AFinishedTaskReachesTheAlertWhileActivityDisplayIsOn) {
    AppStateHarness h;
    AppSettings settings;
    settings.notificationsEnabled = true;
    settings.activityOrbEnabled = true;
    // The settings file is written before the state is made, so the state reads these values at
    // launch.
    h.home.write(".local/share/Lumetra/settings.json", *settings.encodeFile());

    RecordingNotificationSink sink(h.loop);
    TimedNotificationCenter center(h.loop, sink);
    NotificationManager manager(center, h.loop, "UTC");
    ManualTaskQueue scans;
    ActivityMonitor monitor(h.home.dataFolder() / "activity", h.home.path(), h.loop, scans,
                            std::make_shared<ManualPowerSource>(),
                            std::make_unique<ManualDirectoryWatcher>());
    auto options = h.options();
    // This has to run before make(), because make() takes the options by move.
    NotificationSeams::plug(options.seams, manager, monitor);
    auto& state = h.make(std::move(options));
    h.settle();
    EXPECT_EQ(sink.authorisationRequests, 1) << "asked at launch while notifications are on";
    EXPECT_TRUE(monitor.running()) << "watching agents from launch while activity display is on";

    ASSERT_TRUE(monitor.onDone);
    monitor.onDone(Provider::claude);
    h.loop.advance(Seconds(5));
    monitor.onDone(Provider::claude); // inside the 20 s cooldown
    // Codex fires at 35 s; Claude last alerted at 0 s and its 5 s repeat was inside the cooldown.
    h.loop.advance(Seconds(30));
    monitor.onDone(Provider::codex);
    h.loop.runPending();
    // Only two alerts are shown, in firing order, because the Claude repeat at 5 s was dropped.
    EXPECT_EQ(sink.titles(), (std::vector<std::string>{"Claude finished", "Codex finished"}));

    // The next Claude completion comes at 95 s, far past its 20 s cooldown. So the count staying
    // at 2 comes from this setting, not from the cooldown.
    state.updateSettings([](AppSettings& s) { s.activityOrbEnabled = false; });
    h.loop.advance(Seconds(60));
    monitor.onDone(Provider::claude);
    h.loop.runPending();
    EXPECT_EQ(sink.shown.size(), 2u);
}
