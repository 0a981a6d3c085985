#pragma once

#include "core/Platform/TaskQueue.h"

#include <cstddef>
#include <deque>

namespace lumetra {

// A queue for tests: async work waits until runNext()/runAll(); sync work runs at once, inline.
// Single-threaded: use it from the test's thread only.
class ManualTaskQueue final : public TaskQueue {
public:
    void async(Task task) override { m_tasks.push_back(std::move(task)); }
    void syncRun(Task task) override { run(task); }
    bool isCurrent() const override { return m_depth > 0; }

    std::size_t pending() const { return m_tasks.size(); }
    // Runs the oldest queued task; false when nothing was queued.
    bool runNext() {
        if (m_tasks.empty())
            return false;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        run(task);
        return true;
    }
    // Runs until the queue is empty, including work queued by the tasks themselves; returns how many ran.
    std::size_t runAll() {
        std::size_t count = 0;
        while (runNext())
            ++count;
        return count;
    }

private:
    void run(const Task& task) {
        ++m_depth;
        task();
        --m_depth;
    }

    std::deque<Task> m_tasks;
    int m_depth = 0;
};

} // namespace lumetra
