#pragma once

#include "core/Models/UsageSnapshot.h"

#include <span>
#include <vector>

namespace lumetra {

// The forecasting functions pass readings around by address: a working set holds tens of thousands of
// readings and each one carries several strings, so filtering and cutting series must not copy them.
using ReadingRefs = std::vector<const UsageSnapshot*>;
using ReadingView = std::span<const UsageSnapshot* const>;

inline ReadingRefs referencesTo(const std::vector<UsageSnapshot>& readings) {
    ReadingRefs refs;
    refs.reserve(readings.size());
    for (const auto& reading : readings)
        refs.push_back(&reading);
    return refs;
}

// Seconds from `from` to `to`, taken through doubles so that far-apart dates read from a damaged
// journal cannot overflow the nanosecond tick difference. Inline: it runs several times per reading.
inline double secondsFrom(Date from, Date to) {
    using DoubleSeconds = std::chrono::duration<double>;
    return DoubleSeconds(to.time_since_epoch()).count() - DoubleSeconds(from.time_since_epoch()).count();
}

} // namespace lumetra
