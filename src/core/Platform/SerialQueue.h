#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace lumetra {

// A named serial queue on its own thread: tasks run one at a time in the order given.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue(); // runs what is queued, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    void async(std::function<void()> task);
    // Runs `task` on the queue and waits for it. Called from the queue itself it runs inline.
    template <typename F> auto sync(F&& task) -> decltype(task()) {
        if (isCurrent())
            return task();
        std::packaged_task<decltype(task())()> packaged(std::forward<F>(task));
        auto future = packaged.get_future();
        async([&packaged] { packaged(); });
        return future.get();
    }
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void loop();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace lumetra
