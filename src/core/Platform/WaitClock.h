#pragma once

#include <chrono>

namespace lumetra {

// The monotonic time and the pause of a loop that waits for something outside the process (a file lock
// another process holds). Tests pass their own, so that they count the pauses and the time waited
// instead of measuring them.
class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    virtual ~WaitClock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleepFor(Duration pause) const = 0;
    // The steady clock and a real sleep.
    static const WaitClock& real();
};

} // namespace lumetra
