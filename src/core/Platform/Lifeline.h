#pragma once

#include "core/Platform/RunLoop.h"

#include <memory>
#include <mutex>
#include <utility>

namespace lumetra {

// How work on another thread reports back to an owner on the run loop: the owner keeps the Lifeline,
// workers keep copies of its handle. Once the owner cuts it (or is destroyed), nothing more is posted
// and what was posted but has not run yet is dropped, so a late result never reaches an owner or a
// loop that is gone. The handle is also a clock: the loop's time while the owner lives, then the
// system's.
class Lifeline {
public:
    class Handle final : public Clock {
    public:
        // Runs `task` on the owner's loop unless the owner is gone, now or by the time it would run.
        // False when it was not posted.
        bool post(RunLoop::Task task) const;
        bool alive() const;
        Date now() const override;
        // `callback` as it is, except that it does nothing once the owner is gone: for timers on the
        // owner's loop and for answers that other objects deliver on it.
        template <typename Callback> auto guard(Callback callback) const {
            return [state = m_state, callback = std::move(callback)](auto&&... arguments) mutable {
                if (alive(*state))
                    callback(std::forward<decltype(arguments)>(arguments)...);
            };
        }

    private:
        friend class Lifeline;
        struct State {
            mutable std::mutex mutex;
            bool alive = true;
            RunLoop* loop = nullptr;
        };
        explicit Handle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        static bool alive(const State& state);
        std::shared_ptr<State> m_state;
    };

    // Call it, and destroy it, on the loop's thread.
    explicit Lifeline(RunLoop& loop);
    // For an owner whose workers report on queues the owner waits for, not on a loop: guard() and alive()
    // apply; nothing can be posted.
    Lifeline();
    ~Lifeline() { cut(); }
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;

    const Handle& handle() const { return m_handle; }
    // From now on nothing posted through a handle runs. Cannot be undone.
    void cut();

private:
    Handle m_handle;
};

} // namespace lumetra
