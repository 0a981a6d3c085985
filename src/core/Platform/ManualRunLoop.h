#pragma once

#include "core/Platform/RunLoop.h"
#include "core/Platform/TimerQueue.h"

#include <deque>
#include <mutex>

namespace lumetra {

// A run loop in virtual time for tests: nothing happens until the test calls advance() or
// runPending(). Work posted from other threads waits in a queue until then.
class ManualRunLoop final : public RunLoop {
public:
    explicit ManualRunLoop(Date start = fromUnixSeconds(1'700'000'000)) : m_now(start) {}

    Date now() const override;
    void post(Task task) override;
    TimerId schedule(Seconds delay, Task task, Seconds tolerance = Seconds(0)) override;
    TimerId scheduleRepeating(Seconds interval, Task task, Seconds tolerance = Seconds(0)) override;
    void cancel(TimerId id) override;

    // Runs posted work, then every timer that falls due up to now + by, in due order; the clock
    // stands at each timer's due time while it runs and at now + by afterwards.
    void advance(Seconds by);
    // Runs posted work (and what it posts) without moving the clock. Returns how many tasks ran.
    int runPending();
    // Waits in real time for work posted by other threads until `done` holds or `timeout` passes.
    bool runUntil(const std::function<bool()>& done, Seconds timeout = Seconds(5));
    // How many tasks have been posted so far, run or not: a test waits for a worker's post with it.
    int posted() const;

private:
    mutable std::mutex m_mutex;
    Date m_now;
    std::deque<Task> m_posted;
    int m_postCount = 0;
    TimerQueue m_timers;
};

} // namespace lumetra
