/*
 * Runs tasks one at a time on a dedicated thread. async appends to a deque under the mutex and
 * wakes the thread. loop pops each task and runs it with the mutex released. The destructor sets
 * the stop flag and joins once the deque is drained.
 */
#include "core/Platform/SerialQueue.h"

#include <future>

#include <pthread.h>

namespace lumetra {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)) {
    m_thread = std::thread([this] { loop(); });
    // Linux thread names hold at most 15 characters plus the terminator, hence the cut.
    pthread_setname_np(m_thread.native_handle(), m_label.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::syncRun(Task task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::packaged_task<void()> packaged(std::move(task));
    auto future = packaged.get_future();
    // Capturing by reference is sound because future.get() blocks until the task has run.
    async([&packaged] { packaged(); });
    future.get();
}

void SerialQueue::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty() && m_stopping)
            return;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Unlocking while the task runs lets other threads, or the task itself, queue more work
        // without blocking.
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace lumetra
