#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumetra {

// Threads for blocking work (a credential read, a request) that run side by side and belong to their
// owner: never detached. Finished ones are joined as new ones start; destroying the set joins every
// thread still running, so the work must hold copies, never the owner, and must end in bounded time.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { joinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void start(std::function<void()> work);
    // Threads started and not yet joined.
    std::size_t count() const;
    void joinAll();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    mutable std::mutex m_mutex;
    std::vector<Worker> m_workers;
};

} // namespace lumetra
