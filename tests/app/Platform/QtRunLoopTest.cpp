#include "app/Platform/QtRunLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>
#include <vector>

using namespace lumetra;

namespace {

void spinUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(QtRunLoop, PostsFromOtherThreadsRunOnTheLoopInOrder) {
    QtRunLoop loop;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            loop.post([&seen, i] { seen.push_back(i); });
    });
    worker.join();
    spinUntil([&] { return seen.size() == 5; });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(QtRunLoop, TimersFireAndCancelledOnesDoNot) {
    QtRunLoop loop;
    int once = 0, repeats = 0, cancelled = 0;
    loop.schedule(Seconds(0.01), [&] { ++once; });
    RunLoop::TimerId repeating = 0;
    repeating = loop.scheduleRepeating(Seconds(0.01), [&] {
        if (++repeats == 3)
            loop.cancel(repeating); // cancelling from inside its own task is safe
    });
    auto dropped = loop.schedule(Seconds(0.01), [&] { ++cancelled; });
    loop.cancel(dropped);
    loop.cancel(9999);
    spinUntil([&] { return once == 1 && repeats >= 3; });
    // Timers fire in the order they fall due: once a later one has fired, the cancelled ones had their
    // turn and let it pass.
    bool later = false;
    loop.schedule(Seconds(0.05), [&] { later = true; });
    spinUntil([&] { return later; });
    ASSERT_TRUE(later);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(cancelled, 0);
}
