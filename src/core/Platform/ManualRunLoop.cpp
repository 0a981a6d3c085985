/*
 * Test run loop in virtual time. One mutex guards the clock, the posted queue, the post counter
 * and the timers. Every task runs with the mutex released, so it may post, schedule or cancel
 * without deadlock. advance drains the posted work, then takes due timers one at a time and drains
 * posted work again after each one.
 */
#include "core/Platform/ManualRunLoop.h"

#include <thread>

namespace lumetra {

Date ManualRunLoop::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualRunLoop::post(Task task) {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(task));
    ++m_postCount;
}

int ManualRunLoop::posted() const {
    std::lock_guard lock(m_mutex);
    return m_postCount;
}

// The tolerance is ignored. The due time counts from the virtual clock.
RunLoop::TimerId ManualRunLoop::schedule(Seconds delay, Task task, Seconds) {
    std::lock_guard lock(m_mutex);
    return m_timers.add(addSeconds(m_now, delay.count()), Seconds(0), std::move(task));
}

RunLoop::TimerId ManualRunLoop::scheduleRepeating(Seconds interval, Task task, Seconds) {
    std::lock_guard lock(m_mutex);
    // A zero or negative interval is raised to 1 ms.
    if (interval.count() <= 0)
        interval = Seconds(0.001);
    return m_timers.add(addSeconds(m_now, interval.count()), interval, std::move(task));
}

void ManualRunLoop::cancel(TimerId id) {
    std::lock_guard lock(m_mutex);
    m_timers.cancel(id);
}

// Tasks are taken one at a time, so work a task posts runs in this same call. It returns only when
// the queue is empty.
int ManualRunLoop::runPending() {
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty())
                return ran;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        task();
        ++ran;
    }
}

// Example: now=0, timers due at 3 and 7, advance(5). The end is 5, the first timer runs at now=3,
// the second is past the end and waits, and the clock ends at 5.
void ManualRunLoop::advance(Seconds by) {
    Date end;
    {
        std::lock_guard lock(m_mutex);
        end = addSeconds(m_now, by.count());
    }
    runPending();
    for (;;) {
        std::optional<Task> task;
        {
            std::lock_guard lock(m_mutex);
            auto due = m_timers.nextDue();
            if (!due || *due > end)
                break;
            // The clock never moves back: an overdue timer runs at the current time.
            if (*due > m_now)
                m_now = *due;
            task = m_timers.takeDue(m_now);
        }
        if (task)
            (*task)();
        // Work a timer posts runs before the next timer is looked at.
        runPending();
    }
    {
        std::lock_guard lock(m_mutex);
        // The clock reaches the end even when no timer fell due.
        if (end > m_now)
            m_now = end;
    }
    runPending();
}

// The deadline is in real time, and the virtual clock does not move. It polls every 2 ms for posts
// from other threads.
bool ManualRunLoop::runUntil(const std::function<bool()>& done, Seconds timeout) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    for (;;) {
        runPending();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace lumetra
