/*
 * Runs posted tasks and timers on the thread that calls run or runUntil; other threads post,
 * schedule, cancel and quit under one mutex and wake it through a condition variable. Each pass
 * takes a posted task before any due timer, runs it unlocked, then tests the done predicate.
 */
#include "core/Platform/ConsoleRunLoop.h"

namespace lumetra {

void ConsoleRunLoop::post(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(task));
    }
    m_wake.notify_all();
}

RunLoop::TimerId ConsoleRunLoop::schedule(Seconds delay, Task task, Seconds) {
    RunLoop::TimerId id;
    {
        std::lock_guard lock(m_mutex);
        // The tolerance is ignored; a one-shot timer is stored with a zero interval.
        id = m_timers.add(addSeconds(now(), delay.count()), Seconds(0), std::move(task));
    }
    m_wake.notify_all();
    return id;
}

RunLoop::TimerId ConsoleRunLoop::scheduleRepeating(Seconds interval, Task task, Seconds) {
    RunLoop::TimerId id;
    // A zero or negative interval is raised to one millisecond.
    if (interval.count() <= 0)
        interval = Seconds(0.001);
    {
        std::lock_guard lock(m_mutex);
        id = m_timers.add(addSeconds(now(), interval.count()), interval, std::move(task));
    }
    m_wake.notify_all();
    return id;
}

void ConsoleRunLoop::cancel(TimerId id) {
    std::lock_guard lock(m_mutex);
    m_timers.cancel(id);
}

void ConsoleRunLoop::quit() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
}

void ConsoleRunLoop::run() {
    runUntil([] { return false; }, Seconds(1e9));
}

bool ConsoleRunLoop::runUntil(const std::function<bool()>& done, Seconds timeout) {
    Date deadline = addSeconds(now(), timeout.count());
    if (done())
        return true;
    std::unique_lock lock(m_mutex);
    // A quit() made before this call is forgotten, so only a quit during this run ends it.
    m_quit = false;
    for (;;) {
        if (m_quit)
            return false;
        Task task;
        if (!m_posted.empty()) {
            task = std::move(m_posted.front());
            m_posted.pop_front();
        } else if (auto due = m_timers.takeDue(now())) {
            task = std::move(*due);
        }
        if (task) {
            // The lock is released while the task runs, so the task can post, schedule or cancel
            // without deadlocking on the mutex.
            lock.unlock();
            task();
            bool finished = done();
            lock.lock();
            if (finished)
                return true;
            continue;
        }
        Date current = now();
        if (current >= deadline)
            return false;
        Date wakeAt = deadline;
        if (auto next = m_timers.nextDue(); next && *next < wakeAt)
            wakeAt = *next;
        // Sleeps until the deadline or the next timer, whichever comes first; post, schedule and
        // quit notify to cut the wait short.
        m_wake.wait_until(lock, wakeAt);
    }
}

} // namespace lumetra
