/*
 * Rate-limits the implausible-reading warnings per provider and window, keeping the counts under a
 * mutex and writing the log line outside it.
 */
#include "core/Models/DroppedReadingWarnings.h"

#include "core/Utilities/AppLogger.h"

namespace lumetra {

DroppedReadingWarnings& DroppedReadingWarnings::shared() {
    static DroppedReadingWarnings warnings;
    return warnings;
}

void DroppedReadingWarnings::dropped(const UsageSnapshot& reading, const std::string& problem, Date now) {
    std::uint64_t untold = 0;
    {
        std::lock_guard lock(m_lock);
        auto [at, first] = m_windows.try_emplace({reading.provider, reading.windowKind}, Window{now, 0});
        Window& window = at->second;
        // A fresh entry always logs. Example: drops at 0 s, 10 s, 30 s and 70 s warn at 0 s and at
        // 70 s, the second adding "2 dropped since the last warning".
        if (!first && now >= window.toldAt && secondsBetween(window.toldAt, now) < kIntervalSeconds) {
            ++window.untold;
            return;
        }
        untold = std::exchange(window.untold, 0);
        window.toldAt = now;
    }
    std::string line = "Dropped an implausible " + rawString(reading.provider) + " " +
                       rawString(reading.windowKind) + " reading: " + problem;
    if (untold > 0)
        line += " (" + std::to_string(untold) + " dropped since the last warning)";
    AppLogger::shared().warn(line);
}

} // namespace lumetra
