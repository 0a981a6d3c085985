#pragma once

#include "core/Platform/ConsoleRunLoop.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace lumetra::testing {

// A real-time run loop that times every task it runs, posted work and timers alike. A task's time is
// its wall-clock time less what its thread spent waiting for a processor, where the kernel says so
// (/proc/thread-self/schedstat): a busy machine does not count against a task, while waiting for a lock,
// a file or a sleep does.
class MeasuredRunLoop final : public RunLoop {
public:
    Date now() const override { return m_loop.now(); }
    void post(Task task) override { m_loop.post(measured(std::move(task))); }
    TimerId schedule(Seconds delay, Task task, Seconds tolerance = Seconds(0)) override {
        return m_loop.schedule(delay, measured(std::move(task)), tolerance);
    }
    TimerId scheduleRepeating(Seconds interval, Task task, Seconds tolerance = Seconds(0)) override {
        return m_loop.scheduleRepeating(interval, measured(std::move(task)), tolerance);
    }
    void cancel(TimerId id) override { m_loop.cancel(id); }

    bool runUntil(const std::function<bool()>& done, Seconds timeout) {
        return m_loop.runUntil(done, timeout);
    }

    int tasks() const;
    // Tasks during which the thread gave up the processor of its own accord: it waited for a lock, a
    // mutex, another thread, the disk or a sleep. A busy machine taking the processor away counts not.
    int waitingTasks() const;
    std::chrono::nanoseconds longest() const;
    // What the longest task did besides running: page faults that read from disk, and the times it gave
    // up the processor to wait (for a lock, a mutex, the disk).
    std::string longestDetail() const;

private:
    Task measured(Task task);

    ConsoleRunLoop m_loop;
    mutable std::mutex m_mutex;
    int m_tasks = 0;
    std::chrono::nanoseconds m_longest{0};
    long m_longestFaults = 0;
    long m_longestWaits = 0;
    int m_waitingTasks = 0;
};

} // namespace lumetra::testing
