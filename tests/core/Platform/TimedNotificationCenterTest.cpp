/*
 * Drives TimedNotificationCenter on a ManualRunLoop, whose clock moves only when the test advances
 * it, and records what reaches the sink. It covers replacing a request by identifier, removal,
 * immediate delivery of a request with no interval, pending-request queries whose answers come on
 * a later turn, and delivery at each deadline.
 */
#include "core/Platform/TimedNotificationCenter.h"
#include "core/Platform/ManualRunLoop.h"
#include "support/RecordingNotificationSink.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::RecordingNotificationSink;

namespace {

// Builds a request that falls due inSeconds after it is added, with a body made from the title.
NotificationRequest timed(const std::string& id, const std::string& title, double inSeconds) {
    NotificationRequest r;
    r.identifier = id;
    r.title = title;
    r.body = title + " body";
    r.timeInterval = Seconds(inSeconds);
    return r;
}

} // namespace

TEST(TimedNotificationCenter, DeliversAtTheDeadlineWhatIsStillPending) {
    ManualRunLoop loop;
    const Date start = loop.now();
    RecordingNotificationSink sink(loop);
    TimedNotificationCenter center(loop, sink);

    center.add(timed("a", "first", 3 * 3600));
    center.add(timed("b", "dropped", 600));
    center.add(timed("c", "moved", 600));
    center.add(timed("c", "moved", 7200)); // the same identifier replaces the earlier request
    // Removing an identifier that was never added, here "unknown", is ignored, while "b" is still
    // dropped.
    center.removePendingNotificationRequests({"b", "unknown"});
    NotificationRequest now;
    now.title = "at once";
    center.add(now);
    EXPECT_EQ(sink.titles(), std::vector<std::string>{"at once"});

    std::vector<std::string> pending;
    center.pendingNotificationRequests([&](std::vector<NotificationRequest> requests) {
        for (const auto& r : requests)
            pending.push_back(r.identifier);
    });
    EXPECT_TRUE(pending.empty()) << "answers come on a later turn";
    loop.runPending();
    EXPECT_EQ(pending, (std::vector<std::string>{"a", "c"}));

    // One second short of three hours is past c's two-hour deadline but not a's, so only "moved"
    // is shown.
    loop.advance(Seconds(3 * 3600 - 1));
    EXPECT_EQ(sink.titles(), (std::vector<std::string>{"at once", "moved"}));
    loop.advance(Seconds(1));
    ASSERT_EQ(sink.titles(), (std::vector<std::string>{"at once", "moved", "first"}));
    EXPECT_EQ(sink.shown[1].at, addSeconds(start, 7200));
    EXPECT_EQ(sink.shown[2].at, addSeconds(start, 3 * 3600));

    bool answered = false;
    // The completion handler is also answered only once the loop runs its pending work.
    center.add(timed("d", "unseen", 60), [&](bool added) { answered = added; });
    loop.runPending();
    EXPECT_TRUE(answered);
}
