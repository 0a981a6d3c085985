/*
 * Checks the contracts of the provider model types: the due rule and retry table of the monthly
 * quota poll schedule, ProviderHealth equality and hashing, and the exact raw names and order of
 * its states. It also covers ProviderConnection equality and the defaults a UsageProvider subclass
 * inherits. The schedule is driven directly through its failures field and recordAttempt,
 * recordFailure, recordSuccess and reset. All times are measured from one fixed start date, so no
 * clock or run loop is involved.
 */
#include "core/Providers/MonthlyQuotaPollSchedule.h"
#include "core/Providers/ProviderConnection.h"
#include "core/Providers/ProviderHealth.h"
#include "core/Providers/UsageProvider.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace lumetra;
using State = ProviderHealth::State;

namespace {
// Any fixed instant serves; every case measures its seconds from this one.
const Date kStart = fromUnixSeconds(1'750'000'000);
}

// Each row gives the time since the last attempt, the failure count and the state, with whether a
// fetch is due. Boundaries sit one second before and exactly at each wait: one failure waits 60 s,
// so 59 s is not due and 60 s is.
TEST(MonthlyQuotaPollSchedule, DueTable) {
    struct Case {
        const char* name;
        // When absent, recordAttempt is never called, and the case is due even at kStart itself.
        std::optional<double> secondsSinceAttempt; // none: never attempted
        int failures;
        State state;
        bool due;
    };
    const Case cases[] = {
        {"never attempted", std::nullopt, 0, State::connected, true},
        {"29:59 after a success", 29 * 60 + 59, 0, State::connected, false},
        {"exactly 30 min after a success", 30 * 60, 0, State::connected, true},
        {"59 s after one failure", 59, 1, State::error, false},
        {"60 s after one failure", 60, 1, State::error, true},
        {"119 s after two failures", 119, 2, State::error, false},
        {"2 min after two failures", 120, 2, State::error, true},
        {"5 min after three failures", 300, 3, State::error, true},
        {"14:59 after four failures", 899, 4, State::error, false},
        {"29:59 after five failures", 1799, 5, State::error, false},
        {"30 min after five failures", 1800, 5, State::error, true},
        {"unavailable fetches at once", 1, 0, State::unavailable, true},
        {"unavailable ignores retries", 1, 5, State::unavailable, true},
        {"idle follows the schedule", 10, 0, State::idle, false},
    };
    for (const auto& c : cases) {
        MonthlyQuotaPollSchedule schedule;
        // Failures are set directly rather than through recordFailure, so the wait depends only on
        // the count.
        schedule.failures = c.failures;
        if (c.secondsSinceAttempt)
            schedule.recordAttempt(kStart);
        // The unavailable rows are due after one second whatever the failure count. The idle row
        // waits the normal 30 minutes like a connected one.
        Date now = addSeconds(kStart, c.secondsSinceAttempt.value_or(0));
        EXPECT_EQ(schedule.isDue(now, c.state), c.due) << c.name;
    }
}

TEST(MonthlyQuotaPollSchedule, FailuresClimbTheRetryTableAndResetOnSuccessOrStop) {
    MonthlyQuotaPollSchedule schedule;
    EXPECT_EQ(schedule.interval(), Seconds(30 * 60));
    // The waits for one to five failures are 1, 2, 5, 15 and 30 minutes; a sixth failure keeps the
    // count at five, so its wait stays 30.
    const int expectedMinutes[] = {1, 2, 5, 15, 30, 30};
    for (int i = 0; i < 6; ++i) {
        schedule.recordFailure();
        EXPECT_EQ(schedule.interval(), Seconds(expectedMinutes[i] * 60)) << "failure " << i + 1;
    }
    EXPECT_EQ(schedule.failures, 5) << "a sixth failure stays at five";

    // A success clears the count and brings back the normal 30-minute interval.
    schedule.recordSuccess();
    EXPECT_EQ(schedule.failures, 0);
    EXPECT_EQ(schedule.interval(), Seconds(30 * 60));

    schedule.recordAttempt(kStart);
    schedule.recordFailure();
    // Reset clears both the recorded attempt and the failures, so the schedule equals a default
    // one and is due at once.
    schedule.reset();
    EXPECT_EQ(schedule, MonthlyQuotaPollSchedule{});
    EXPECT_TRUE(schedule.isDue(kStart, State::connected)) << "a stopped schedule fetches at the next start";
}

// Each case changes one field of base; for equal cases the hashes must match too.
TEST(ProviderHealth, EqualityAndHashCoverEveryField) {
    const ProviderHealth base{State::connected, "Live", kStart, std::nullopt};
    struct Case {
        const char* name;
        ProviderHealth other;
        bool equal;
    };
    const Case cases[] = {
        {"same fields", {State::connected, "Live", kStart, std::nullopt}, true},
        {"state differs", {State::idle, "Live", kStart, std::nullopt}, false},
        {"detail differs", {State::connected, "live", kStart, std::nullopt}, false},
        {"lastUpdate absent on one side", {State::connected, "Live", std::nullopt, std::nullopt}, false},
        {"lastUpdate later", {State::connected, "Live", addSeconds(kStart, 1), std::nullopt}, false},
        {"lastError present on one side", {State::connected, "Live", kStart, std::string()}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << c.name;
        if (c.equal) {
            EXPECT_EQ(std::hash<ProviderHealth>{}(base), std::hash<ProviderHealth>{}(c.other)) << c.name;
        }
    }
    // The base and its equal copy collapse; every variant stays apart.
    std::unordered_set<ProviderHealth> set{base};
    for (const auto& c : cases)
        set.insert(c.other);
    // The set starts with base and gets six cases. The one equal case collapses into base, so a
    // size of six shows the five variants differ from base and from one another.
    EXPECT_EQ(set.size(), std::size(cases));
}

TEST(ProviderHealth, StateRawValuesAreExactAndOrdered) {
    // fromRaw must match exactly: other letter case, an empty string and a trailing space all give
    // no state.
    const std::pair<const char*, std::optional<State>> cases[] = {
        {"connected", State::connected}, {"idle", State::idle}, {"unavailable", State::unavailable},
        {"error", State::error},         {"demo", State::demo}, {"Connected", std::nullopt},
        {"ERROR", std::nullopt},         {"", std::nullopt},    {"connected ", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(fromRaw<State>(text), expected) << text;
    auto all = allCases<State>();
    // allCases yields the five states in declaration order, from connected to demo.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(rawValue(all.front()), "connected");
    EXPECT_EQ(rawValue(all.back()), "demo");
}

// Both fields count: a different flag or a message differing only in letter case makes the values
// unequal.
TEST(ProviderConnection, EqualityComparesBothFields) {
    EXPECT_EQ((ProviderConnection{true, "ok"}), (ProviderConnection{true, "ok"}));
    EXPECT_NE((ProviderConnection{true, "ok"}), (ProviderConnection{false, "ok"}));
    EXPECT_NE((ProviderConnection{true, "ok"}), (ProviderConnection{true, "OK"}));
}

namespace {
// A provider that supplies only what the contract requires, to check the defaults.
class MinimalProvider final : public UsageProvider {
public:
    Provider provider() const override { return Provider::grok; }
    bool isAvailable() const override { return true; }
    ProviderHealth health() const override { return {}; }
    void start(UpdateCallback) override {}
    void stop() override {}
    void refreshAfterHistoryReset() override {}
};
} // namespace

// unavailableQuotaReason defaults to no reason. The two hooks are only called, so the test passes
// as long as they return.
TEST(UsageProvider, DefaultsLeaveReasonAbsentAndHooksInert) {
    MinimalProvider provider;
    EXPECT_EQ(provider.unavailableQuotaReason(), std::nullopt);
    provider.refreshAvailability();
    provider.prepareForHistoryReset();
}
