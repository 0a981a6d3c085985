#include "core/Models/ReadingPlausibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumetra::ReadingPlausibility {

namespace {

// A short, bounded form of a number for the log, however many digits it came with.
std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

} // namespace

bool plausibleReset(Date resetAt, Date now) {
    return std::fabs(secondsBetween(now, resetAt)) <= kResetSpanSeconds;
}

std::optional<std::string> problem(const UsageSnapshot& reading, Date now) {
    if (!std::isfinite(reading.usedPercent))
        return "used percent " + shortNumber(reading.usedPercent);
    if (!std::isfinite(reading.remainingPercent))
        return "remaining percent " + shortNumber(reading.remainingPercent);
    if (reading.resetAt && !plausibleReset(*reading.resetAt, now))
        return "reset time " + shortNumber(secondsBetween(now, *reading.resetAt) / 86400.0) +
               " days from now";
    return std::nullopt;
}

std::optional<UsageSnapshot> admitted(UsageSnapshot reading, Date now, DroppedReadingWarnings& warnings) {
    if (auto why = problem(reading, now)) {
        warnings.dropped(reading, *why, now);
        return std::nullopt;
    }
    if (reading.usedPercent < 0 || reading.usedPercent > 100) {
        reading.usedPercent = std::clamp(reading.usedPercent, 0.0, 100.0);
        reading.remainingPercent = 100.0 - reading.usedPercent;
    }
    reading.remainingPercent = std::clamp(reading.remainingPercent, 0.0, 100.0);
    return reading;
}

std::vector<UsageSnapshot> admitted(std::vector<UsageSnapshot> readings, Date now,
                                    DroppedReadingWarnings& warnings) {
    std::vector<UsageSnapshot> kept;
    kept.reserve(readings.size());
    for (auto& reading : readings)
        if (auto one = admitted(std::move(reading), now, warnings))
            kept.push_back(std::move(*one));
    return kept;
}

} // namespace lumetra::ReadingPlausibility
