#pragma once

#include "core/Models/UsageSnapshot.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace lumetra {

// The warnings for readings dropped as implausible. The first drop of a provider's window is told at
// once; later ones of that window at most once a minute, saying how many went untold since the last
// warning. A source that keeps sending damaged readings cannot fill the log, which is never rotated.
class DroppedReadingWarnings final {
public:
    static constexpr double kIntervalSeconds = 60;

    // The warnings of every source that keeps none of its own.
    static DroppedReadingWarnings& shared();

    // Notes that `reading` was dropped at `now` for `problem`, and writes the warning when one is due.
    // A `now` before the last warning (the clock was set back) makes one due.
    void dropped(const UsageSnapshot& reading, const std::string& problem, Date now);

private:
    struct Window {
        Date toldAt;
        std::uint64_t untold = 0;
    };
    std::mutex m_lock;
    std::map<std::pair<Provider, WindowKind>, Window> m_windows;
};

} // namespace lumetra
