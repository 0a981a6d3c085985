#pragma once

#include "core/Platform/RunLoop.h"

#include <map>
#include <optional>
#include <tuple>

namespace lumetra {

// Bookkeeping shared by the run loops: pending timers ordered by due time, then by creation.
class TimerQueue {
public:
    RunLoop::TimerId add(Date due, Seconds interval, RunLoop::Task task);
    void cancel(RunLoop::TimerId id);
    std::optional<Date> nextDue() const;
    // Removes the earliest timer due at or before `now` and returns its task. A repeating timer is put
    // back one interval after its due time before the task is returned.
    std::optional<RunLoop::Task> takeDue(Date now);
    bool empty() const { return m_timers.empty(); }

private:
    struct Timer {
        Seconds interval;
        RunLoop::Task task;
    };
    using Key = std::tuple<Date, std::uint64_t, RunLoop::TimerId>;
    std::map<Key, Timer> m_timers;
    std::map<RunLoop::TimerId, Key> m_keys;
    RunLoop::TimerId m_nextId = 1;
    std::uint64_t m_sequence = 0;
};

} // namespace lumetra
