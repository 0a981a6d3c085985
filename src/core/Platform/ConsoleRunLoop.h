#pragma once

#include "core/Platform/RunLoop.h"
#include "core/Platform/TimerQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace lumetra {

// A real-time run loop for console modes: run() serves posted work and timers on the calling thread
// until quit().
class ConsoleRunLoop final : public RunLoop {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    void post(Task task) override;
    TimerId schedule(Seconds delay, Task task, Seconds tolerance = Seconds(0)) override;
    TimerId scheduleRepeating(Seconds interval, Task task, Seconds tolerance = Seconds(0)) override;
    void cancel(TimerId id) override;

    void run();
    // Runs until `done` holds after some task, or until `timeout` passes. Returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, Seconds timeout);
    void quit();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_posted;
    TimerQueue m_timers;
    bool m_quit = false;
};

} // namespace lumetra
