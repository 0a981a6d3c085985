/*
 * Pins down DemoProvider's synthetic data for a given now. This covers the fixed usage series each
 * provider's history returns, the per-day token tables, and the fixed answers of its provider
 * contract. Each SeriesCase row locates one window's readings by offset in the history. The loop
 * checks their values, their even spacing up to now and their shared reset instant. Further tests
 * check series counts, shared fields and distinct UUID ids, and that a later now shifts every
 * time. They also check that the lifecycle calls never deliver readings.
 */
#include "core/Providers/DemoProvider.h"

#include "core/Platform/Crypto.h"
#include "support/Readings.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

// One window's series within a provider history, with all times given in seconds relative to now.
struct SeriesCase {
    Provider provider;
    std::size_t offset; // index of the series' first reading in the history
    WindowKind window;
    double windowMinutes;
    double resetAfter;  // seconds after now
    double firstBefore; // seconds before now of the first reading
    std::vector<double> used;
    const char* limitId;
    const char* limitName;
};

// Builds count values rising from zero by step: steps(2.0, 10) gives 0, 2, …, 18.
std::vector<double> steps(double step, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(step * i);
    return out;
}

} // namespace

TEST(DemoProvider, HistoryTables) {
    // Codex and Claude histories hold their 13-point five-hour series first, so the seven-day
    // series starts at offset 13. That makes 13 + 10 = 23 readings in all.
    const SeriesCase cases[] = {
        {Provider::codex,
         0,
         WindowKind::fiveHour,
         300,
         12000,
         6000,
         {0.0, 3.2, 5.4, 7.5, 9.3, 11.1, 12.8, 14.4, 16.0, 17.6, 19.1, 20.6, 22.0},
         "codex-5h",
         "5-hour limit"},
        {Provider::codex,
         13,
         WindowKind::sevenDay,
         10080,
         328320,
         276480,
         {0.0, 3.8, 7.6, 11.3, 15.1, 18.9, 22.7, 26.4, 30.2, 34.0},
         "codex-sevenDay",
         "7-day range"},
        // The Claude window began 132 minutes ago; the series shows only the last 120.
        {Provider::claude,
         0,
         WindowKind::fiveHour,
         300,
         10080,
         7200,
         {0.0, 4.0, 6.9, 9.5, 11.9, 14.1, 16.3, 18.4, 20.4, 22.4, 24.3, 26.2, 28.0},
         "claude-5h",
         "5-hour limit"},
        {Provider::claude,
         13,
         WindowKind::sevenDay,
         10080,
         311040,
         293760,
         {0.0, 4.6, 9.1, 13.7, 18.2, 22.8, 27.3, 31.9, 36.4, 41.0},
         "claude-sevenDay",
         "7-day range"},
        {Provider::grok, 0, WindowKind::monthly, 43200, 2073600, 518400, steps(2.0, 10), "grok-monthly",
         "Monthly range"},
        {Provider::copilot,
         0,
         WindowKind::monthly,
         43200,
         1641600,
         950400,
         {0.0, 5.1, 10.2, 15.3, 20.4, 25.6, 30.7, 35.8, 40.9, 46.0},
         "copilot-monthly",
         "Monthly range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawString(c.provider) + " " + rawString(c.window));
        const auto history = DemoProvider::history(c.provider, kNow);
        // Guarantees every index read below lies inside the history.
        ASSERT_GE(history.size(), c.offset + c.used.size());
        const std::size_t n = c.used.size();
        for (std::size_t i = 0; i < n; ++i) {
            const UsageSnapshot& s = history[c.offset + i];
            SCOPED_TRACE(i);
            EXPECT_EQ(s.provider, c.provider);
            EXPECT_EQ(s.windowKind, c.window);
            EXPECT_DOUBLE_EQ(s.usedPercent, c.used[i]);
            EXPECT_DOUBLE_EQ(s.remainingPercent, 100 - c.used[i]);
            EXPECT_EQ(s.windowDurationMins, c.windowMinutes);
            // Every reading in a series shares one reset instant.
            EXPECT_EQ(s.resetAt, secondsFromNow(c.resetAfter));
            EXPECT_EQ(s.limitId, c.limitId);
            EXPECT_EQ(s.limitName, c.limitName);
            // Evenly spaced from the first point to now.
            const double expectedAt = -c.firstBefore * (1 - static_cast<double>(i) / (n - 1));
            EXPECT_NEAR(secondsBetween(kNow, s.timestamp), expectedAt, 1e-3);
        }
        // The last point must equal now exactly, not just within the tolerance above.
        EXPECT_EQ(history[c.offset + n - 1].timestamp, kNow);
    }
}

// Counts follow the series tables: 23 for Codex and Claude, and a single 10-point monthly series
// for Grok and Copilot.
TEST(DemoProvider, SeriesCountsAndReadingFields) {
    struct Case {
        Provider provider;
        std::size_t count;
        const char* modelId;
        const char* modelDisplayName;
        std::optional<std::string> effort;
        std::optional<bool> thinking;
        std::optional<std::string> speed;
        const char* plan;
    };
    const Case cases[] = {
        {Provider::codex, 23, "gpt-5.5", "GPT-5.5", "medium", std::nullopt, "standard", "Pro"},
        {Provider::claude, 23, "claude-opus-4-8", "Opus 4.8", "medium", true, std::nullopt, "Max"},
        // Present but empty model fields, not absent ones.
        {Provider::grok, 10, "", "", std::nullopt, std::nullopt, std::nullopt, "Credits"},
        {Provider::copilot, 10, "", "", std::nullopt, std::nullopt, std::nullopt, "Pro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawString(c.provider));
        const auto history = DemoProvider::history(c.provider, kNow);
        ASSERT_EQ(history.size(), c.count);
        std::set<std::string> ids;
        for (const auto& s : history) {
            EXPECT_TRUE(Crypto::parseUUID(s.id));
            // Each id must parse as a UUID, and the set-size check below proves the ids are
            // distinct within one history.
            ids.insert(s.id);
            EXPECT_EQ(s.modelId, c.modelId);
            EXPECT_EQ(s.modelDisplayName, c.modelDisplayName);
            EXPECT_EQ(s.effortLevel, c.effort);
            EXPECT_EQ(s.thinkingEnabled, c.thinking);
            EXPECT_EQ(s.speedMode, c.speed);
            EXPECT_EQ(s.planType, c.plan);
            EXPECT_EQ(s.source, "demo");
            EXPECT_EQ(s.sourceConfidence, SourceConfidence::high);
            // Fields that only live sources fill stay absent in demo readings.
            EXPECT_FALSE(s.accountKey || s.metadataSource || s.metadataAt || s.rateLimitReachedType ||
                         s.codexHasFiveHourLimit || s.claudeFiveHourLimitAbsent);
        }
        EXPECT_EQ(ids.size(), history.size());
    }
}

// Building the history five hours later must keep every percentage. It moves every timestamp and
// reset by 5 × 3600 seconds and issues new ids.
TEST(DemoProvider, LaterNowShiftsTheSameValuesWithFreshIdentifiers) {
    for (Provider provider : allCases<Provider>()) {
        SCOPED_TRACE(rawString(provider));
        const auto first = DemoProvider::history(provider, kNow);
        const auto later = DemoProvider::history(provider, hoursFromNow(5));
        ASSERT_EQ(first.size(), later.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_NE(first[i].id, later[i].id);
            EXPECT_EQ(first[i].usedPercent, later[i].usedPercent);
            EXPECT_NEAR(secondsBetween(first[i].timestamp, later[i].timestamp), 5 * 3600, 1e-3);
            // Dereferencing resetAt relies on every demo reading having a reset, which the series
            // tables above cover.
            EXPECT_NEAR(secondsBetween(*first[i].resetAt, *later[i].resetAt), 5 * 3600, 1e-3);
        }
    }
}

// Asking for fewer days returns the leading entries, so Grok with 3 gets "04" to "06". Asking for
// more than a table holds, as Claude with 10 does, returns only its seven entries. Zero or
// negative counts give an empty series.
TEST(DemoProvider, DailySeries) {
    using Day = UsageHistory::DayTokens;
    struct Case {
        Provider provider;
        int days;
        std::vector<Day> expected;
    };
    const Case cases[] = {
        {Provider::codex,
         7,
         {{"04", 9'000'000},
          {"05", 6'000'000},
          {"06", 14'000'000},
          {"07", 7'000'000},
          {"08", 12'000'000},
          {"09", 8'000'000},
          {"10", 5'000'000}}},
        {Provider::grok, 3, {{"04", 12'000'000}, {"05", 15'000'000}, {"06", 9'000'000}}},
        {Provider::claude,
         10,
         {{"04", 12'000'000},
          {"05", 15'000'000},
          {"06", 9'000'000},
          {"07", 18'000'000},
          {"08", 11'000'000},
          {"09", 14'000'000},
          {"10", 10'000'000}}},
        {Provider::copilot, 0, {}},
        {Provider::codex, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawString(c.provider) + " " + std::to_string(c.days));
        EXPECT_EQ(DemoProvider::dailySeries(c.provider, c.days), c.expected);
    }
    // The week's total is 9 + 6 + 14 + 7 + 12 + 8 + 5 = 61 million tokens.
    const auto week = DemoProvider::dailySeries(Provider::codex, 7);
    EXPECT_EQ(std::accumulate(week.begin(), week.end(), std::int64_t{0},
                              [](std::int64_t sum, const Day& d) { return sum + d.tokens; }),
              61'000'000);
}

// The demo provider is always available, has no quota reason, and treats every lifecycle call as a
// no-op.
TEST(DemoProvider, ContractAnswersAreFixed) {
    ManualClock clock(kNow);
    DemoProvider provider(Provider::grok, clock);
    EXPECT_EQ(provider.provider(), Provider::grok);
    EXPECT_TRUE(provider.isAvailable());
    EXPECT_EQ(provider.unavailableQuotaReason(), std::nullopt);
    int calls = 0;
    provider.start([&](std::vector<UsageSnapshot>) { ++calls; });
    provider.refreshAvailability();
    provider.prepareForHistoryReset();
    provider.refreshAfterHistoryReset();
    provider.stop();
    // The callback given to start is never invoked by any of these calls.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(provider.health(),
              (ProviderHealth{ProviderHealth::State::demo, "Synthetic data", kNow, std::nullopt}));
    // Advancing the manual clock shows that health reads the clock on each call.
    clock.advance(Seconds(90));
    EXPECT_EQ(provider.health().lastUpdate, secondsFromNow(90)); // taken at each call
}
