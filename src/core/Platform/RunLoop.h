#pragma once

#include "core/Platform/Clock.h"

#include <cstdint>
#include <functional>

namespace lumetra {

// The main thread's loop: work posted from any thread, and timers that fire on the loop's thread.
// The desktop shell drives it from the Qt event loop, console modes from ConsoleRunLoop, tests from
// ManualRunLoop in virtual time.
class RunLoop : public Clock {
public:
    using TimerId = std::uint64_t;
    using Task = std::function<void()>;

    // Runs `task` on the loop's thread soon. Safe from any thread.
    virtual void post(Task task) = 0;
    // One-shot timer. The tolerance lets the loop fire a little late to batch wake-ups.
    virtual TimerId schedule(Seconds delay, Task task, Seconds tolerance = Seconds(0)) = 0;
    // Repeating timer; the first firing is one interval from now.
    virtual TimerId scheduleRepeating(Seconds interval, Task task, Seconds tolerance = Seconds(0)) = 0;
    // Cancelling an unknown, fired or already cancelled timer does nothing.
    virtual void cancel(TimerId id) = 0;
};

} // namespace lumetra
