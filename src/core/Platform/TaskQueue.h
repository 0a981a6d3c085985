#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumetra {

// A serial queue: tasks run one at a time in the order given. `SerialQueue` runs them on its own thread;
// `ManualTaskQueue` runs them only when a test says so, so queued work can be stepped in virtual time.
class TaskQueue {
public:
    using Task = std::function<void()>;
    virtual ~TaskQueue() = default;

    virtual void async(Task task) = 0;
    // Runs `task` on the queue and waits for it. Called from the queue itself it runs inline.
    virtual void syncRun(Task task) = 0;
    // Whether the caller is running as one of this queue's tasks.
    virtual bool isCurrent() const = 0;

    template <typename F> auto sync(F&& task) -> decltype(task()) {
        using Result = decltype(task());
        if constexpr (std::is_void_v<Result>) {
            syncRun([&task] { task(); });
        } else {
            std::optional<Result> result;
            syncRun([&task, &result] { result.emplace(task()); });
            return std::move(*result);
        }
    }
};

} // namespace lumetra
