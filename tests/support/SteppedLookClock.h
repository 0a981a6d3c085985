#pragma once

#include "core/Platform/WaitClock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumetra::testing {

// A wait clock for code that waits on something real (a child process, a socket) in short waits and looks
// at the clock between them: each look moves the time on by `step`, so a time-out of N seconds passes
// after N / step looks, however long the real waits take. Until `started` holds, and at the first look
// that finds it, the time stands still at the start (0 s), so that the count begins once what is waited on
// is really there (a hanging tool has written its pid, a silent server has the request); the waiting code
// takes its start at 0 s whichever comes first. A pause moves the time on by itself and takes no real time.
class SteppedLookClock final : public WaitClock {
public:
    SteppedLookClock(Duration step, std::function<bool()> started);

    TimePoint now() const override;
    void sleepFor(Duration pause) const override;

    // Called on the looking thread with the time of each look, in seconds since the clock's start.
    void onLook(std::function<void(double seconds)> hook);
    // How many looks read `seconds` or later: exactly 1 when the waiting code gave up at the first look
    // past a time-out of `seconds`, neither before it (0) nor some time after it (more).
    int looksFrom(double seconds) const;
    int looks() const;

private:
    const Duration m_step;
    const std::function<bool()> m_started;
    std::function<void(double)> m_onLook;
    mutable std::mutex m_mutex;
    mutable TimePoint m_now;
    mutable bool m_wasStarted = false;
    mutable std::vector<double> m_looks;
};

// The clock for a time-out on a tool that writes its pid to `pidFile` (with a line break) and then hangs:
// the time starts once the pid is there, and every look before `timeout` seconds expects the tool still
// running, that is not killed before its time-out.
std::unique_ptr<SteppedLookClock> hangingToolClock(std::filesystem::path pidFile, WaitClock::Duration step,
                                                   double timeout);

} // namespace lumetra::testing
