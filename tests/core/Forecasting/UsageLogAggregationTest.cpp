/*
 * Checks how usage-log lines become token and cost totals. Pricing::claudeRate picks a per-million
 * price set from the model text. aggregateClaude and aggregateCodex read newline-separated log
 * text and return token and cost maps keyed by day, hour and minute. For Claude lines they also
 * return a seen map of message identifiers; passing an earlier result's seen map into the next
 * call merges appended lines with messages already counted. The zone callback of the history
 * decides which day and hour a timestamp falls in.
 */
#include "core/Forecasting/Pricing.h"
#include "core/Forecasting/UsageHistory.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;
using namespace lumetra::testing;
using nlohmann::json;

namespace {

const Date kTen = fromUnixSeconds(1'767'261'600); // 2026-01-01T10:00:00Z
// Minute keys are whole minutes since the Unix epoch, so kTen's seconds divided by 60 name the
// bucket its tokens must land in.
const std::int64_t kTenMinute = 1'767'261'600 / 60;

// Pins the zone callback to UTC, so the day and hour keys expected for kTen are the UTC ones
// whatever the machine's zone.
std::shared_ptr<UsageHistory> utcHistory(const TempHome& home) {
    UsageHistory::Options options;
    options.timeZone = [] { return std::string("UTC"); };
    return std::make_shared<UsageHistory>(home.dataFolder(), home.path(), options);
}

std::int64_t sum(const std::unordered_map<std::int64_t, std::int64_t>& buckets) {
    std::int64_t total = 0;
    for (const auto& [key, value] : buckets)
        total += value;
    return total;
}

// Costs are sums of per-million fractions, so the tests compare these totals with a tolerance of
// 1e-12 rather than exactly.
double sum(const std::unordered_map<std::int64_t, double>& buckets) {
    double total = 0;
    for (const auto& [key, value] : buckets)
        total += value;
    return total;
}

} // namespace

TEST(Pricing, FamilyFromModelTextInAnyCase) {
    struct Case {
        std::optional<std::string> model;
        Pricing::Rate rate;
    };
    // Each Rate is input, output, cache read and cache write per million tokens. Matching ignores
    // case, and an absent model gets the same rate as the sonnet row.
    const Case cases[] = {
        {"claude-fable-1", {10, 50, 1, 12.5}},     {"claude-opus-4-1", {15, 75, 1.5, 18.75}},
        {"Claude-OPUS-x", {15, 75, 1.5, 18.75}},   {"claude-haiku-4-5", {0.8, 4, 0.08, 1}},
        {"claude-sonnet-4-5", {3, 15, 0.3, 3.75}}, {std::nullopt, {3, 15, 0.3, 3.75}},
        {"opus-haiku", {15, 75, 1.5, 18.75}}, // the first family in the table wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model.value_or("(none)"));
        auto rate = Pricing::claudeRate(c.model ? std::optional<std::string_view>(*c.model) : std::nullopt);
        EXPECT_EQ(rate.input, c.rate.input);
        EXPECT_EQ(rate.output, c.rate.output);
        EXPECT_EQ(rate.cacheRead, c.rate.cacheRead);
        EXPECT_EQ(rate.cacheWrite, c.rate.cacheWrite);
    }
}

TEST(UsageLogAggregation, ClaudeLinesCountOrAreSkipped) {
    TempHome home;
    auto history = utcHistory(home);
    const std::string ts = formatISO8601Fractional(kTen);
    struct Case {
        const char* name;
        std::string text;
        std::int64_t tokens;
        double cost;
    };
    // Worked example for the opus rows: tokens are 120 + 30 + 1000 + 0 = 1150, and cost is (120*15
    // + 30*75 + 1000*1.5)/1e6 = 0.00555. Rows with 0 tokens are lines dropped whole: a missing,
    // non-text or unparseable timestamp, a non-object line, or broken JSON. A malformed single
    // count only becomes 0, as the negative, text and 1e30 rows show, while counts whose sum
    // leaves 64 bits drop the line.
    const Case cases[] = {
        {"opus message", claudeMessage("m", kTen, claudeUsage(120, 30, 1000, 0), "claude-opus-x").dump(),
         1150, 0.00555},
        {"model in capitals", claudeMessage("m", kTen, claudeUsage(120, 30, 1000, 0), "Claude-OPUS-x").dump(),
         1150, 0.00555},
        {"no model: default prices", claudeMessage("m", kTen, claudeUsage(1000, 1000, 1000, 1000)).dump(),
         4000, (1000 * 3 + 1000 * 15 + 1000 * 0.3 + 1000 * 3.75) / 1e6},
        {"model on the line",
         R"({"timestamp":")" + ts +
             R"(","model":"claude-haiku-4","message":{"usage":{"input_tokens":1000}}})",
         1000, 0.0008},
        {"usage at the top level", R"({"timestamp":")" + ts + R"(","usage":{"output_tokens":10}})", 10,
         150e-6},
        {"message without usage, none on the line", R"({"timestamp":")" + ts + R"(","message":{"id":"x"}})",
         0, 0},
        {"all counts zero", claudeMessage("z", kTen, claudeUsage(0, 0)).dump(), 0, 0},
        {"negative count read as 0", claudeMessage("n", kTen, claudeUsage(-50, 7)).dump(), 7, 105e-6},
        {"fraction truncated", claudeMessage("f", kTen, json{{"input_tokens", 12.7}}).dump(), 12, 36e-6},
        {"count as text is 0",
         claudeMessage("t", kTen, json{{"input_tokens", "12"}, {"output_tokens", 1}}).dump(), 1, 15e-6},
        {"no timestamp", R"({"message":{"usage":{"input_tokens":5}}})", 0, 0},
        {"unparseable timestamp", R"({"timestamp":"yesterday","message":{"usage":{"input_tokens":5}}})", 0,
         0},
        {"timestamp not text", R"({"timestamp":1767261600,"message":{"usage":{"input_tokens":5}}})", 0, 0},
        {"array line", R"([{"timestamp":")" + ts + R"(","usage":{"input_tokens":5}}])", 0, 0},
        {"truncated line", claudeMessage("m", kTen, claudeUsage(5, 5)).dump().substr(0, 60), 0, 0},
        {"trailing garbage", claudeMessage("m", kTen, claudeUsage(5, 5)).dump() + "}", 0, 0},
        {"carriage return before the newline", claudeMessage("m", kTen, claudeUsage(5, 5)).dump() + "\r", 10,
         90e-6},
        {"invalid UTF-8 in a text member",
         R"({"timestamp":")" + ts + "\",\"note\":\"caf\xe9\",\"usage\":{\"input_tokens\":5}}", 5, 15e-6},
        {"absurd count outside 64 bits is 0",
         R"({"timestamp":")" + ts + R"(","usage":{"input_tokens":1e30,"output_tokens":2}})", 2, 30e-6},
        {"counts whose sum leaves 64 bits",
         claudeMessage("o", kTen, claudeUsage(INT64_MAX, INT64_MAX, 1, 1)).dump(), 0, 0},
        {"binary junk", std::string("\x00\x01\xff\"usage\"\x7f", 10), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is one line plus a newline, so the carriage-return row shows that a CRLF
        // ending still parses.
        auto result = history->aggregateClaude(c.text + "\n");
        EXPECT_EQ(sum(result.minute), c.tokens);
        EXPECT_NEAR(sum(result.minuteCost), c.cost, 1e-12);
        std::int64_t days = 0;
        for (const auto& [day, value] : result.day)
            days += value;
        EXPECT_EQ(days, c.tokens);
        // Keys are checked only when something was counted, because at() throws when a skipped
        // line left no key.
        if (c.tokens) {
            EXPECT_EQ(result.day.count(20260101), 1u);
            EXPECT_EQ(result.hour.at(10), c.tokens);
            EXPECT_EQ(result.minute.at(kTenMinute), c.tokens);
        }
    }
}

TEST(UsageLogAggregation, ClaudeMessageLoggedTwiceCountsOnceAtItsFirstLine) {
    TempHome home;
    auto history = utcHistory(home);
    // Three minutes later, so a second copy that was wrongly kept would show up at kTenMinute + 3.
    const Date later = addSeconds(kTen, 180);
    const std::string first = claudeLine("msg_a", kTen, 100, 5);
    const std::string second = claudeLine("msg_a", later, 100, 50, "claude-opus-4");

    // Read together, or the second line appended after the first was counted: the same result.
    auto together = history->aggregateClaude(first + second);
    // Reading in two parts must match reading both lines at once. part1 books 105 at kTenMinute,
    // and part2 adds only the difference, 45, at that same minute rather than at the later line's
    // minute.
    auto part1 = history->aggregateClaude(first);
    auto part2 = history->aggregateClaude(second, part1.seen);
    for (const auto* minute : {&together.minute}) {
        EXPECT_EQ(minute->at(kTenMinute), 150);
        EXPECT_EQ(minute->count(kTenMinute + 3), 0u);
    }
    EXPECT_EQ(part1.minute.at(kTenMinute) + part2.minute.at(kTenMinute), 150);
    EXPECT_EQ(part2.minute.count(kTenMinute + 3), 0u);
    // The record keeps the first line's date but takes the later output count and the model the
    // second line brought.
    ASSERT_EQ(together.seen.size(), 1u);
    const ClaudeUsage& record = together.seen.at("msg_a");
    EXPECT_EQ(record.date, kTen);
    EXPECT_EQ(record.output, 50);
    EXPECT_EQ(record.model, "claude-opus-4"); // the first line had none
    EXPECT_EQ(part2.seen.at("msg_a").output, 50);
    // Priced once, with the model learnt later.
    EXPECT_NEAR(sum(together.minuteCost), (100 * 15 + 50 * 75) / 1e6, 1e-12);
    // part1 priced its 105 tokens at the default rate, so part2's cost must make up the difference
    // to the opus-rate total of 0.00525.
    EXPECT_NEAR(sum(part1.minuteCost) + sum(part2.minuteCost), (100 * 15 + 50 * 75) / 1e6, 1e-12);

    // Without an identifier (or with an empty one) each line counts by itself.
    auto anonymous = history->aggregateClaude(claudeLine("", kTen, 100, 5) + claudeLine("", kTen, 100, 5));
    // Two anonymous lines of 105 tokens each add up to 210 and leave nothing in seen.
    EXPECT_EQ(anonymous.minute.at(kTenMinute), 210);
    EXPECT_TRUE(anonymous.seen.empty());
}

TEST(UsageLogAggregation, CodexTokenCountEvents) {
    TempHome home;
    auto history = utcHistory(home);
    const std::string ts = formatISO8601Fractional(kTen);
    struct Case {
        const char* name;
        std::string line;
        std::int64_t tokens;
        double cost;
    };
    // In the second row 1200 cached tokens exceed the 1000 input, and the expected cost holds only
    // 100 output at 10 and 1200 cached at 0.125 per million, so no negative uncached count is
    // charged.
    const Case cases[] = {
        {"priced event", codexLine(kTen, 1100, 1000, 800, 100), 1100, 0.00135},
        {"more cached than input", codexLine(kTen, 1100, 1000, 1200, 100), 1100,
         (100 * 10 + 1200 * 0.125) / 1e6},
        {"another event type",
         json{{"timestamp", ts},
              {"payload",
               {{"type", "agent_message"}, {"info", {{"last_token_usage", {{"total_tokens", 5}}}}}}}}
             .dump(),
         0, 0},
        {"info null",
         json{{"timestamp", ts}, {"payload", {{"type", "token_count"}, {"info", nullptr}}}}.dump(), 0, 0},
        {"only the running total",
         json{
             {"timestamp", ts},
             {"payload", {{"type", "token_count"}, {"info", {{"total_token_usage", {{"total_tokens", 9}}}}}}}}
             .dump(),
         0, 0},
        {"total 0", codexLine(kTen, 0, 10, 0, 10), 0, 0},
        {"timestamp of 9 characters", codexEvent("2026-01-0", {{"total_tokens", 5}}).dump(), 0, 0},
        {"timestamp the parser rejects", codexEvent("2026-01-01 junk", {{"total_tokens", 5}}).dump(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = history->aggregateCodex(c.line);
        EXPECT_EQ(sum(result.minute), c.tokens);
        EXPECT_NEAR(sum(result.minuteCost), c.cost, 1e-12);
        EXPECT_TRUE(result.seen.empty());
        if (c.tokens) {
            EXPECT_EQ(result.hour.at(10), c.tokens);
            EXPECT_EQ(result.day.at(20260101), c.tokens);
            EXPECT_NEAR(result.cost.at(20260101), c.cost, 1e-12);
        }
    }
}

TEST(UsageLogAggregation, KeysFollowTheHistoryZone) {
    TempHome home;
    std::string zone = "America/New_York";
    UsageHistory::Options options;
    // The lambda captures zone by reference and reads it again on each aggregation, so changing
    // zone between cases moves the keys without building a new history.
    options.timeZone = [&] { return zone; };
    auto history = std::make_shared<UsageHistory>(home.dataFolder(), home.path(), options);
    struct Case {
        const char* zone;
        const char* timestamp;
        DayKey day;
        int hour;
    };
    // New York is five hours behind UTC here, so 12:05Z falls in hour 7 and 03:00Z in hour 22 of
    // the previous day. The London rows straddle the clock changes: the skipped hour jumps from 0
    // to 2, and both copies of the repeated hour land in hour 1.
    const Case cases[] = {
        {"America/New_York", "2026-01-01T12:05:00Z", 20260101, 7},
        {"America/New_York", "2026-01-01T03:00:00Z", 20251231, 22},
        {"Asia/Kolkata", "2026-01-01T20:10:00Z", 20260102, 1},
        {"Europe/London", "2026-03-29T00:59:59Z", 20260329, 0}, // before the clocks go forward
        {"Europe/London", "2026-03-29T01:00:00Z", 20260329, 2},
        {"Europe/London", "2026-10-25T00:30:00Z", 20261025, 1}, // the repeated hour, both times
        {"Europe/London", "2026-10-25T01:30:00Z", 20261025, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.timestamp);
        zone = c.zone;
        auto result = history->aggregateCodex(codexEvent(c.timestamp, {{"total_tokens", 3}}).dump());
        EXPECT_EQ(result.day.at(c.day), 3);
        EXPECT_EQ(result.hour.at(c.hour), 3);
    }
}
