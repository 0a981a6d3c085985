/*
 * Implements the stepped look clock: now() moves the time on by one step per look, but only after
 * an earlier look already found the `started` test true, records every look's time under the
 * mutex, then calls the look hook. sleepFor adds the pause to the same time and takes no real
 * time. hangingToolClock builds a clock whose start is the tool's pid showing up in a file, with a
 * hook that checks the tool is still running on each look before the time-out.
 */
#include "support/SteppedLookClock.h"

#include "support/Processes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumetra::testing {

namespace {

// Seconds since a default TimePoint, which is also where m_now starts, so the clock's start reads
// as 0 s.
double secondsOf(WaitClock::TimePoint at) {
    return std::chrono::duration<double>(at - WaitClock::TimePoint()).count();
}

} // namespace

SteppedLookClock::SteppedLookClock(Duration step, std::function<bool()> started)
    : m_step(step), m_started(std::move(started)) {}

WaitClock::TimePoint SteppedLookClock::now() const {
    TimePoint at;
    {
        std::lock_guard lock(m_mutex);
        // The first look that finds it started still reads the start: the waiting code may have taken
        // its own start before that or at that look.
        bool started = !m_started || m_started();
        // With a step of 0.5 s, looks before `started` holds read 0 and the first look that finds
        // it also reads 0. The next looks read 0.5, 1.0 and so on. An empty `started` counts as
        // started from the first look on.
        if (started && m_wasStarted)
            m_now += m_step;
        m_wasStarted = started;
        at = m_now;
        m_looks.push_back(secondsOf(at));
    }
    // The hook runs after the lock is released, so it can call looks() or looksFrom(), which lock
    // the same non-recursive mutex.
    if (m_onLook)
        m_onLook(secondsOf(at));
    return at;
}

void SteppedLookClock::sleepFor(Duration pause) const {
    std::lock_guard lock(m_mutex);
    m_now += pause;
}

void SteppedLookClock::onLook(std::function<void(double seconds)> hook) {
    m_onLook = std::move(hook);
}

int SteppedLookClock::looksFrom(double seconds) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_looks.begin(), m_looks.end(), [&](double at) { return at >= seconds; }));
}

int SteppedLookClock::looks() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_looks.size());
}

std::unique_ptr<SteppedLookClock> hangingToolClock(std::filesystem::path pidFile, WaitClock::Duration step,
                                                   double timeout) {
    auto clock = std::make_unique<SteppedLookClock>(step, [pidFile] { return pidIn(pidFile).has_value(); });
    clock->onLook([pidFile, timeout](double at) {
        auto pid = pidIn(pidFile);
        // Looks at or past the time-out, or before any pid is readable, check nothing.
        if (at < timeout && pid) {
            EXPECT_TRUE(processRunning(*pid)) << "the tool was killed at " << at << " s, before its time-out";
        }
    });
    return clock;
}

} // namespace lumetra::testing
