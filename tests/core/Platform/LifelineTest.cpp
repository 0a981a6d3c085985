#include "core/Platform/Lifeline.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace lumetra;

TEST(Lifeline, PostsBackOnlyWhileTheOwnerLives) {
    ManualRunLoop loop;
    std::vector<std::string> ran;
    std::optional<Lifeline::Handle> handle;
    {
        Lifeline lifeline(loop);
        handle = lifeline.handle();
        EXPECT_TRUE(handle->alive());
        EXPECT_EQ(handle->now(), loop.now()) << "the loop's virtual time";

        // From another thread: it runs on the loop, not on the poster's thread.
        std::thread([h = *handle, &ran] { h.post([&ran] { ran.push_back("delivered"); }); }).join();
        EXPECT_TRUE(ran.empty());
        loop.runPending();
        EXPECT_EQ(ran, std::vector<std::string>{"delivered"});

        // Posted while alive, but the owner goes before the loop runs it.
        EXPECT_TRUE(handle->post([&ran] { ran.push_back("late"); }));
    }
    EXPECT_FALSE(handle->alive());
    EXPECT_FALSE(handle->post([&ran] { ran.push_back("after"); })) << "nothing is posted once cut";
    EXPECT_EQ(loop.runPending(), 1) << "the late task reaches the loop and does nothing";
    EXPECT_EQ(ran, std::vector<std::string>{"delivered"});
    EXPECT_GT(handle->now(), loop.now()) << "the system clock once the owner is gone";
}

// Timers on the owner's loop and answers other objects deliver: the guarded callback runs, with its
// arguments, until the owner is cut.
TEST(Lifeline, GuardedCallbacksStopWithTheOwner) {
    ManualRunLoop loop;
    std::vector<int> seen;
    auto lifeline = std::make_unique<Lifeline>(loop);
    std::function<void(int)> answer = lifeline->handle().guard([&seen](int value) { seen.push_back(value); });
    loop.scheduleRepeating(Seconds(1), lifeline->handle().guard([&seen] { seen.push_back(0); }));
    answer(7);
    loop.advance(Seconds(1));
    lifeline->cut();
    answer(8);
    loop.advance(Seconds(1));
    EXPECT_EQ(seen, (std::vector<int>{7, 0}));
}

TEST(Lifeline, OutlivesItsLoop) {
    auto loop = std::make_unique<ManualRunLoop>();
    auto lifeline = std::make_unique<Lifeline>(*loop);
    Lifeline::Handle handle = lifeline->handle();
    lifeline.reset();
    loop.reset();
    EXPECT_FALSE(handle.post([] { FAIL(); }));
}

TEST(WorkerThreads, RunSideBySideAndAreJoinedNotDetached) {
    std::promise<void> gate;
    auto open = gate.get_future().share();
    std::atomic<int> finished{0};
    std::optional<WorkerThreads> workers(std::in_place);
    for (int i = 0; i < 3; ++i)
        workers->start([open, &finished] {
            open.wait();
            ++finished;
        });
    EXPECT_EQ(workers->count(), 3u) << "a blocked worker does not hold up the next";
    std::thread release([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.set_value();
    });
    workers.reset(); // waits for all three
    EXPECT_EQ(finished, 3);
    release.join();

    // Finished workers are collected as new ones start.
    WorkerThreads reused;
    reused.start([] {});
    reused.joinAll();
    EXPECT_EQ(reused.count(), 0u);
    std::atomic<pid_t> quick{0};
    reused.start([&quick] { quick = ::gettid(); });
    // Once its thread has ended (its task is gone from /proc), the next start collects it.
    const auto task = [&] { return "/proc/self/task/" + std::to_string(quick.load()); };
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((quick == 0 || std::filesystem::exists(task())) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_NE(quick, 0);
    ASSERT_FALSE(std::filesystem::exists(task())) << "the quick worker's thread did not end";
    reused.start([] {});
    EXPECT_EQ(reused.count(), 1u);
}
