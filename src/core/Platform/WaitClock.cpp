/*
 * Supplies the process-wide real wait clock: one static steady-clock instance whose sleeps block
 * the calling thread.
 */
#include "core/Platform/WaitClock.h"

#include <thread>

namespace lumetra {

const WaitClock& WaitClock::real() {
    class Steady final : public WaitClock {
    public:
        TimePoint now() const override { return std::chrono::steady_clock::now(); }
        void sleepFor(Duration pause) const override { std::this_thread::sleep_for(pause); }
    };
    static const Steady clock;
    return clock;
}

} // namespace lumetra
