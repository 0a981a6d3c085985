/*
 * Works out how long a provider waits before its next quota fetch, from its count of failed
 * fetches, and whether that wait has passed. Callers record each attempt and outcome, and the next
 * interval is computed from those records.
 */
#include "core/Providers/MonthlyQuotaPollSchedule.h"

#include <algorithm>

namespace lumetra {

Seconds MonthlyQuotaPollSchedule::interval() const {
    int clamped = std::clamp(failures, 0, maxFailures);
    // Failure count n selects retryMinutes[n - 1]. For example, three failures wait 5 minutes.
    // Zero failures wait the normal 30 minutes.
    int minutes = clamped == 0 ? normalIntervalMinutes : retryMinutes[static_cast<std::size_t>(clamped - 1)];
    return Seconds(minutes * 60.0);
}

bool MonthlyQuotaPollSchedule::isDue(Date now, ProviderHealth::State state) const {
    if (state == ProviderHealth::State::unavailable || !lastAttempt)
        return true;
    return secondsBetween(*lastAttempt, now) >= interval().count();
}

void MonthlyQuotaPollSchedule::recordFailure() {
    failures = std::min(failures + 1, maxFailures);
}

} // namespace lumetra
