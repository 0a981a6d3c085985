/*
 * Starts each piece of work on its own thread and records it with a shared done flag, which the
 * thread sets when its work returns. Each start moves finished entries out and joins them. joinAll
 * joins the rest.
 */
#include "core/Platform/WorkerThreads.h"

#include <algorithm>

namespace lumetra {

void WorkerThreads::start(std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        work();
        done->store(true);
    });
    std::vector<Worker> finished;
    {
        std::lock_guard lock(m_mutex);
        // The stable partition keeps running workers first, in their start order. Joins happen
        // outside the lock, so count and other starts are not held up.
        auto split = std::stable_partition(m_workers.begin(), m_workers.end(),
                                           [](const Worker& worker) { return !worker.done->load(); });
        std::move(split, m_workers.end(), std::back_inserter(finished));
        m_workers.erase(split, m_workers.end());
        m_workers.push_back({std::move(thread), std::move(done)});
    }
    // Their work is over: joining only collects the thread.
    for (auto& worker : finished)
        worker.thread.join();
}

std::size_t WorkerThreads::count() const {
    std::lock_guard lock(m_mutex);
    return m_workers.size();
}

void WorkerThreads::joinAll() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        worker.thread.join();
}

} // namespace lumetra
