#pragma once

#include "core/Platform/Clock.h"
#include "core/Providers/ProviderHealth.h"

#include <array>
#include <optional>

namespace lumetra {

// When a provider that reads monthly quotas over the network fetches again: every 30 minutes while
// fetches succeed, sooner after failures so a transient outage clears quickly.
struct MonthlyQuotaPollSchedule {
    static constexpr std::array<int, 5> retryMinutes{1, 2, 5, 15, 30};
    static constexpr int normalIntervalMinutes = 30;
    static constexpr int maxFailures = static_cast<int>(retryMinutes.size());

    std::optional<Date> lastAttempt;
    int failures = 0;

    // The wait after the last attempt before the next fetch is due.
    Seconds interval() const;
    // The check on each tick of the provider's timer. An unavailable provider fetches every time.
    bool isDue(Date now, ProviderHealth::State state) const;

    void recordAttempt(Date now) { lastAttempt = now; }
    // A success, and a fetch that found no credential, both end the retry sequence.
    void recordSuccess() { failures = 0; }
    void recordFailure();
    void reset() { *this = MonthlyQuotaPollSchedule{}; }

    bool operator==(const MonthlyQuotaPollSchedule&) const = default;
};

} // namespace lumetra
