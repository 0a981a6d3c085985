/*
 * Tests the query side of UsageHistory: totals and cost since a moment, daily series and averages,
 * weekly totals, peak hour windows, zone-aware day keys, recency weighting, weekday factors and
 * the effective-days curve. Each test builds a History, which writes the given events into one
 * session log under a temporary home and scans it synchronously. The test then asks its questions
 * at a fixed "now" and compares the answers with worked numbers. Only the scan in the constructor
 * touches files; every later call is a query on what it built.
 */
#include "core/Forecasting/UsageHistory.h"
#include "core/Utilities/JSONLines.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

// Every caller passes a fixed, well-formed ISO 8601 literal, so the parsed result is taken
// directly.
Date utc(const std::string& text) {
    return *JSONLines::parseDate(text);
}

// A history over Codex session logs holding the given (time, tokens) events, in a chosen zone.
class History {
public:
    // All events go into a single file, so each History holds one provider's history; the other
    // provider scanned below finds nothing.
    explicit History(std::vector<std::pair<Date, std::int64_t>> events, std::string zone = "UTC",
                     Provider provider = Provider::codex)
        : m_zone(std::move(zone)) {
        std::string text;
        for (const auto& [at, tokens] : events)
            text +=
                provider == Provider::codex ? codexLine(at, tokens, tokens) : claudeLine("", at, tokens, 0);
        // Codex logs go under .codex/sessions and Claude transcripts under .claude/projects, the
        // trees the history lists for each provider.
        const fs::path file = provider == Provider::codex ? m_home.path() / ".codex/sessions/s.jsonl"
                                                          : m_home.path() / ".claude/projects/p/s.jsonl";
        fs::create_directories(file.parent_path());
        // Written in binary mode so the line bytes reach the scanner exactly as the helpers made
        // them.
        std::ofstream(file, std::ios::binary) << text;
        UsageHistory::Options options;
        // The lambda captures `this` and reads m_zone on each call, so a History must stay where
        // it was built for the zone to be found.
        options.timeZone = [this] { return m_zone; };
        history = std::make_shared<UsageHistory>(m_home.dataFolder(), m_home.path(), options);
        // Both providers are refreshed whatever was written, so queries for the provider without a
        // file must come back empty or zero.
        history->refreshSync({Provider::codex, Provider::claude});
    }
    // Lets tests write h->tokens(...) as if h were the history itself.
    UsageHistory* operator->() { return history.get(); }

    std::shared_ptr<UsageHistory> history;

private:
    TempHome m_home;
    std::string m_zone;
};

// One event of `tokens` at noon of each day `offset` days before (negative) or after `day`.
std::vector<std::pair<Date, std::int64_t>> daily(Date day,
                                                 const std::vector<std::pair<int, std::int64_t>>& days) {
    // Offsets are whole days of 86400 seconds from `day`: with `day` at noon, offset -2 lands at
    // noon two days earlier.
    std::vector<std::pair<Date, std::int64_t>> events;
    for (const auto& [offset, tokens] : days)
        events.emplace_back(addSeconds(day, offset * 86400.0), tokens);
    return events;
}

// Keeps only the token counts of a series, for tests that check the values but not the day keys.
std::vector<std::int64_t> tokensOf(const std::vector<UsageHistory::DayTokens>& series) {
    std::vector<std::int64_t> out;
    for (const auto& day : series)
        out.push_back(day.tokens);
    return out;
}

} // namespace

TEST(UsageHistoryQueries, ProviderWithoutHistory) {
    History h({});
    const Date now = utc("2026-06-30T12:00:00Z");
    EXPECT_EQ(h->tokens(Provider::claude, fromUnixSeconds(0)), 0);
    EXPECT_EQ(h->costUSD(Provider::grok, fromUnixSeconds(0)), 0);
    // Even with no tokens the series has one entry per asked day, ending on the day of `now`:
    // seven days back from June 30 start on June 24.
    EXPECT_EQ(h->recentSeries(Provider::claude, 7, now),
              (std::vector<UsageHistory::DayTokens>{{"2026-06-24", 0},
                                                    {"2026-06-25", 0},
                                                    {"2026-06-26", 0},
                                                    {"2026-06-27", 0},
                                                    {"2026-06-28", 0},
                                                    {"2026-06-29", 0},
                                                    {"2026-06-30", 0}}));
    EXPECT_EQ(h->averageDailyTokens(Provider::claude, 7, now), 0);
    EXPECT_EQ(h->weeklyTotals(Provider::copilot, 4, now), (std::vector<std::int64_t>{0, 0, 0, 0}));
    // An empty history has no peak hour at all, which is distinct from a window of zero width.
    EXPECT_EQ(h->peakWindow(4, {Provider::claude}), std::nullopt);
    EXPECT_TRUE(h->weekdayFactors(Provider::claude, now).empty());
    // Counts of zero (and below) ask for nothing.
    EXPECT_TRUE(h->recentSeries(Provider::claude, 0, now).empty());
    EXPECT_EQ(h->averageDailyTokens(Provider::claude, 0, now), 0);
    EXPECT_TRUE(h->weeklyTotals(Provider::claude, 0, now).empty());
    EXPECT_TRUE(h->recentSeries(Provider::claude, -3, now).empty());
}

// The single event lands in the 10:00 minute bucket, and the queries count whole buckets.
TEST(UsageHistoryQueries, TokensAndCostSinceAMinute) {
    // 100 tokens (all input, uncached) at 10:00:30: $0.000125.
    History h({{utc("2026-06-30T10:00:30Z"), 100}});
    struct Case {
        const char* since;
        std::int64_t tokens;
    };
    // A `since` inside 10:00 still counts the 10:00 bucket; from 10:01:00 on it is excluded.
    const Case cases[] = {
        {"2026-06-30T09:00:00Z", 100},     {"2026-06-30T10:00:00Z", 100},
        {"2026-06-30T10:00:59.900Z", 100}, // inside the bucket's minute: the whole bucket
        {"2026-06-30T10:01:00Z", 0},       {"2027-01-01T00:00:00Z", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        EXPECT_EQ(h->tokens(Provider::codex, utc(c.since)), c.tokens);
        // Cost at 1.25 dollars per million input tokens: 100 tokens give 0.000125.
        EXPECT_NEAR(h->costUSD(Provider::codex, utc(c.since)), c.tokens ? 100 * 1.25 / 1e6 : 0, 1e-15);
    }
}

TEST(UsageHistoryQueries, DailySeriesAverageAndWeeks) {
    const Date now = utc("2026-06-30T12:00:00Z");
    {
        // Days -3..0 hold 0, 100, 0 and 300 tokens.
        History h(daily(now, {{-3, 0}, {-2, 100}, {-1, 0}, {0, 300}}));
        EXPECT_EQ(tokensOf(h->recentSeries(Provider::codex, 4, now)),
                  (std::vector<std::int64_t>{0, 100, 0, 300}));
        // The average divides by active days only: (100 + 300) / 2 = 200. A seven-day window adds
        // only idle days, and a one-day window sees just today's 300.
        EXPECT_EQ(h->averageDailyTokens(Provider::codex, 4, now), 200); // two active days
        EXPECT_EQ(h->averageDailyTokens(Provider::codex, 7, now), 200);
        EXPECT_EQ(h->averageDailyTokens(Provider::codex, 1, now), 300);
    }
    {
        std::vector<std::pair<int, std::int64_t>> fortnight;
        // Days -13..0 hold 10 tokens each, so each of the two most recent weeks sums to 70.
        for (int i = -13; i <= 0; ++i)
            fortnight.emplace_back(i, 10);
        fortnight.emplace_back(-14, 1000); // before the two weeks
        History h(daily(now, fortnight));
        EXPECT_EQ(h->weeklyTotals(Provider::codex, 2, now), (std::vector<std::int64_t>{70, 70}));
        // The day at -14 falls just outside two weeks, so asking for three weeks puts its 1000 in
        // the oldest slot, listed first.
        EXPECT_EQ(h->weeklyTotals(Provider::codex, 3, now), (std::vector<std::int64_t>{1000, 70, 70}));
    }
}

// Windows are [start, end) local hours, no window runs past hour 24, and ties go to the earliest
// start.
TEST(UsageHistoryQueries, PeakWindow) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::int64_t>> events; // UTC time, tokens
        int blockHours;
        std::set<Provider> providers;
        std::optional<std::pair<int, int>> expected;
    };
    // Hours 1 and 22 tie at 50 each, so 0-4 wins over 19-23. Hours 21 and 22 together give 80, and
    // 19-23 is the earliest four-hour window holding both. A lone 23:30 with two hours gives
    // 22-24.
    const Case cases[] = {
        {"equal hours 1 and 22: the earliest best window",
         {{"01:10", 50}, {"22:10", 50}},
         4,
         {Provider::codex},
         std::make_pair(0, 4)},
        {"busiest late block",
         {{"01:10", 50}, {"21:10", 40}, {"22:10", 40}},
         4,
         {Provider::codex},
         std::make_pair(19, 23)},
        {"ends at midnight", {{"23:30", 5}}, 2, {Provider::codex}, std::make_pair(22, 24)},
        {"whole day", {{"13:00", 5}}, 24, {Provider::codex}, std::make_pair(0, 24)},
        {"no hours", {{"13:00", 5}}, 0, {Provider::codex}, std::make_pair(0, 0)},
        {"other providers add nothing", {{"13:00", 5}}, 4, {Provider::grok, Provider::copilot}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<Date, std::int64_t>> events;
        for (const auto& [time, tokens] : c.events)
            events.emplace_back(utc("2026-06-30T" + time + ":00Z"), tokens);
        History h(events);
        EXPECT_EQ(h->peakWindow(c.blockHours, c.providers), c.expected);
    }
}

// Bucket keys are text; only keys that parse as integers count, and "+101" and "-5" parse.
TEST(UsageHistoryQueries, MinuteBucketSumsReadOnlyIntegerKeys) {
    const std::unordered_map<std::string, std::int64_t> buckets{
        {"100", 1}, {"+101", 10}, {"x", 100}, {"", 1000}, {"102", 10000}, {"-5", 100000}, {"1O3", 7}};
    struct Case {
        std::int64_t since;
        std::int64_t total;
    };
    // Since 101 gives 10 ("+101") + 10000 ("102") = 10010. Since -10 adds the buckets at 100 and
    // -5: 110011. Since 103 gives 0.
    const Case cases[] = {{101, 10010}, {103, 0}, {-10, 110011}, {102, 10000}};
    for (const auto& c : cases)
        EXPECT_EQ(UsageHistory::tokenTotal(buckets, c.since), c.total) << c.since;
    EXPECT_EQ(UsageHistory::tokenTotal({{"100", 1}, {"+101", 10}, {"x", 100}, {"", 1000}}, 101), 10);
}

TEST(UsageHistoryQueries, DayKeys) {
    // New York is UTC-5 in winter, so 17:00Z on 2028-03-01 is noon that day. The three days reach
    // back over the leap day.
    History h({}, "America/New_York");
    EXPECT_EQ(h->lastDayKeys(3, utc("2028-03-01T17:00:00Z")),
              (std::vector<std::string>{"2028-02-28", "2028-02-29", "2028-03-01"}));
    // 03:00Z on March 1 is still 22:00 on February 29 in New York.
    EXPECT_EQ(h->lastDayKeys(1, utc("2028-03-01T03:00:00Z")), (std::vector<std::string>{"2028-02-29"}));
    EXPECT_TRUE(h->lastDayKeys(0, utc("2028-03-01T17:00:00Z")).empty());
    EXPECT_EQ(h->dayKey(utc("2026-01-01T04:59:59Z")), "2025-12-31");
}

// Weights are halved for each earlier active day, and idle days take no weight.
TEST(UsageHistoryTimeWeighting, RecencyWeightedDailyTokens) {
    const Date now = utc("2026-06-30T12:00:00Z");
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::int64_t>> days;
        double expected;
    };
    // 100 then 200 give (200 + 0.5 x 100) / (1 + 0.5). The three-day case gives weights 1, 0.5 and
    // 0.25, and a day nine days back lies outside the seven asked.
    const Case cases[] = {
        {"no active day", {}, 0},
        {"one active day", {{-3, 420}}, 420},
        {"older 100, newer 200, idle days between", {{-6, 100}, {-1, 200}}, (200 + 50) / 1.5},
        {"three days", {{-2, 100}, {-1, 100}, {0, 400}}, (400 + 50 + 25) / 1.75},
        {"outside the days asked", {{-9, 999}, {0, 10}}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        History h(daily(now, c.days));
        EXPECT_NEAR(h->recencyWeightedDailyTokens(Provider::codex, 7, 0.5, now), c.expected, 1e-9);
    }
}

TEST(UsageHistoryTimeWeighting, WeekdayFactors) {
    // Weekdays are numbered 1 to 7 with Sunday as 1, so this Monday is 2.
    const Date monday = utc("2026-06-29T12:00:00Z"); // "today": its tokens never count
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::int64_t>> days;
        std::map<int, double> expected; // weekday -> factor; unlisted weekdays are 1.0
    };
    std::vector<std::pair<int, std::int64_t>> heavyMondays{{0, 1'000'000}};
    // Over the thirty days before Monday, the 7th, 14th, 21st and 28th days back are Mondays with
    // 5000 tokens; the other days hold 100.
    for (int i = 1; i <= 30; ++i)
        heavyMondays.emplace_back(-i, i % 7 == 0 ? 5000 : 100);
    const double secondMean = (4 * 5000 + 26 * 100) / 30.0;
    // Each factor is shrunk toward 1 by n / (n + 2.5) for n samples of its weekday. Monday: (5000
    // / 753.3 - 1) x 4 / 6.5 + 1 = 4.47, which the limit holds at 2.2.
    auto factor = [&](double mean, int n) { return (mean / secondMean - 1) * n / (n + 2.5) + 1; };
    const Case cases[] = {
        // Four Mondays of 5000 give 4.47 before the limit.
        {"limited to 2.2",
         heavyMondays,
         {{2, 2.2},
          {1, factor(100, 5)}, // 30 days: Sundays and Saturdays come five times
          {3, factor(100, 4)},
          {4, factor(100, 4)},
          {5, factor(100, 4)},
          {6, factor(100, 4)},
          {7, factor(100, 5)}}},
        // Mondays 2000 twice, four days of 500: second mean 1000. A day below a tenth of the first mean
        // (here 10 < 0.1 x 857) is not a sample; Friday and Saturday have none.
        {"shrunk toward 1 by the sample count",
         {{-7, 2000}, {-14, 2000}, {-1, 500}, {-8, 500}, {-2, 500}, {-9, 500}, {-3, 10}},
         {{2, 1 + 1.0 * 2 / 4.5},
          {1, 1 - 0.5 * 2 / 4.5},
          {7, 1 - 0.5 * 2 / 4.5},
          {3, 1},
          {4, 1},
          {5, 1},
          {6, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        History h(daily(monday, c.days));
        auto factors = h->weekdayFactors(Provider::codex, monday);
        ASSERT_EQ(factors.size(), 7u);
        for (int weekday = 1; weekday <= 7; ++weekday) {
            const auto expected = c.expected.count(weekday) ? c.expected.at(weekday) : 1.0;
            EXPECT_NEAR(factors[weekday], expected, 1e-9) << "weekday " << weekday;
            // Whatever the data, every factor stays between 0.4 and 2.2.
            EXPECT_GE(factors[weekday], 0.4);
            EXPECT_LE(factors[weekday], 2.2);
        }
    }
    // Tokens only today: no sample, no factors.
    History todayOnly(daily(monday, {{0, 500}}));
    // Today never counts, so a history holding only today has no samples and gives no factors.
    EXPECT_TRUE(todayOnly->weekdayFactors(Provider::codex, monday).empty());
}

TEST(UsageHistoryTimeWeighting, EffectiveDaysCurve) {
    const Date midnight = utc("2026-06-30T00:00:00Z");
    {
        History h({});
        // A zero-length span yields one point, and so does a `to` before `from`, at zero days.
        EXPECT_EQ(h->effectiveDaysCurve(Provider::codex, midnight, midnight, false, 40).size(), 1u);
        auto single = h->effectiveDaysCurve(Provider::codex, midnight, addSeconds(midnight, -5), false, 4);
        ASSERT_EQ(single.size(), 1u);
        EXPECT_EQ(single[0].days, 0);
        // Without hour-of-day history: plain calendar days at even times.
        const Date twoDays = addSeconds(midnight, 2 * 86400.0);
        // Two days in 4 samples give 5 points 12 hours apart, each adding half a day.
        auto plain = h->effectiveDaysCurve(Provider::codex, midnight, twoDays, true, 4);
        ASSERT_EQ(plain.size(), 5u);
        for (int i = 0; i <= 4; ++i) {
            EXPECT_EQ(plain[i].date, addSeconds(midnight, i * 43200.0));
            EXPECT_DOUBLE_EQ(plain[i].days, i * 0.5);
        }
        // With 0 or 1 samples the curve still has two points, the start and the end.
        for (int samples : {0, 1})
            EXPECT_EQ(h->effectiveDaysCurve(Provider::codex, midnight, twoDays, false, samples).size(), 2u);
    }
    {
        // Every token at 10:00-11:00: the day passes between 10:00 and 11:00.
        History h({{utc("2026-06-01T10:20:00Z"), 500}});
        // All the weight sits in hour 10. Points every 30 minutes stay at 0 through 10:00 (i =
        // 20), reach 0.5 at 10:30 and 1 from 11:00.
        auto curve = h->effectiveDaysCurve(Provider::codex, midnight, addSeconds(midnight, 86400), false, 48);
        ASSERT_EQ(curve.size(), 49u);
        for (int i = 0; i <= 48; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(curve[i].date, addSeconds(midnight, i * 1800.0));
            const double expected = i <= 20 ? 0 : i == 21 ? 0.5 : 1;
            EXPECT_NEAR(curve[i].days, expected, 1e-9);
        }
        // More than 1440 hours: accumulation stops after the 1440th, the final point still lands on `to`.
        const Date far = addSeconds(midnight, 70 * 86400.0);
        auto capped = h->effectiveDaysCurve(Provider::codex, midnight, far, false, 1);
        EXPECT_EQ(capped.back().date, far);
        // 70 days are asked for, but accumulation ends after 1440 hours, which is 60 days.
        EXPECT_NEAR(capped.back().days, 60, 1e-9);
    }
    {
        // With weekday weighting a whole day adds that weekday's factor.
        const Date monday = utc("2026-06-29T00:00:00Z");
        std::vector<std::pair<int, std::int64_t>> days;
        // Over the four weeks before Monday, Mondays hold 400 and the other days 100, which pushes
        // Monday's factor above 1.3.
        for (int i = 1; i <= 28; ++i)
            days.emplace_back(-i, i % 7 == 0 ? 400 : 100);
        History h(daily(addSeconds(monday, 43200), days));
        const double factor = h->weekdayFactors(Provider::codex, monday).at(2);
        EXPECT_GT(factor, 1.3);
        auto curve = h->effectiveDaysCurve(Provider::codex, monday, addSeconds(monday, 86400), true, 1);
        EXPECT_NEAR(curve.back().days, factor, 1e-9);
        auto flat = h->effectiveDaysCurve(Provider::codex, monday, addSeconds(monday, 86400), false, 1);
        EXPECT_NEAR(flat.back().days, 1, 1e-9);
    }
    {
        // Clock changes: the calendar's hours count, so a skipped 01:00 adds nothing and a repeated one
        // twice.
        History h({{utc("2026-06-01T00:20:00Z"), 500}}, "Europe/London"); // 01:20 summer time
        struct Case {
            const char* from;
            const char* to;
            double days;
        };
        // On 2026-03-29, London skips 01:00, so a whole local day adds 0. On 2026-10-25 it repeats
        // 01:00, so the span to midnight on the 26th adds 2.
        const Case cases[] = {
            {"2026-03-29T00:00:00Z", "2026-03-29T23:00:00Z", 0}, // spring forward
            {"2026-10-24T23:00:00Z", "2026-10-26T00:00:00Z", 2}, // fall back
            {"2026-06-29T23:00:00Z", "2026-06-30T23:00:00Z", 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.from);
            auto curve = h->effectiveDaysCurve(Provider::codex, utc(c.from), utc(c.to), false, 3);
            EXPECT_NEAR(curve.back().days, c.days, 1e-9);
            // The curve never decreases from one point to the next.
            for (std::size_t i = 1; i < curve.size(); ++i)
                EXPECT_GE(curve[i].days, curve[i - 1].days);
        }
    }
}
