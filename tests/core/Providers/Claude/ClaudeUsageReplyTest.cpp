/*
 * Checks how ClaudeUsageReply turns a parsed usage reply into limit rows against the fixed clock
 * kNow, how it detects a session entry, and how it maps subscription and tier strings to labels
 * and pooled plans. Each test feeds literal JSON to the static functions and compares the
 * resulting fields. The first test finds rows by windowKind, so it does not depend on the order
 * parse returns them in.
 */
#include "core/Providers/Claude/ClaudeUsageReply.h"

#include <gtest/gtest.h>

using namespace lumetra;
using nlohmann::json;

namespace {
// Fixed "now" passed to every parse call, so the tests do not depend on the real clock.
const Date kNow = fromUnixSeconds(1'760'000'000);
}

TEST(ClaudeUsageReply, FiveHourAndSevenDayRows) {
    json reply = json::parse(R"({"five_hour":{"utilization":42.5,"resets_at":"2025-10-09T12:00:00Z"},
                                 "seven_day":{"utilization":10}})");
    auto rows = ClaudeUsageReply::parse(reply, kNow);
    ASSERT_EQ(rows.size(), 2u);
    // The two rows are located by windowKind, so either order of the returned vector passes.
    const auto& five = rows[0].windowKind == WindowKind::fiveHour ? rows[0] : rows[1];
    const auto& seven = rows[0].windowKind == WindowKind::fiveHour ? rows[1] : rows[0];
    EXPECT_EQ(five.usedPercent, 42.5);
    // remainingPercent is 100 minus usedPercent: 100 - 42.5 = 57.5.
    EXPECT_EQ(five.remainingPercent, 57.5);
    // The ISO text in resets_at is expected to become exactly this Unix second.
    EXPECT_EQ(five.resetAt, fromUnixSeconds(1'760'011'200));
    // Window lengths are in minutes: five hours is 5 * 60 = 300, and seven days is 7 * 24 * 60 =
    // 10080, checked below.
    EXPECT_EQ(five.windowDurationMins, 300);
    EXPECT_EQ(five.limitName, "fiveHour");
    EXPECT_EQ(five.source, "claude.oauth");
    EXPECT_EQ(five.sourceConfidence, SourceConfidence::high);
    // No account key is attached to rows built from this reply.
    EXPECT_FALSE(five.accountKey);
    EXPECT_EQ(seven.usedPercent, 10);
    // seven_day has no resets_at, so its row carries no reset time.
    EXPECT_FALSE(seven.resetAt);
    EXPECT_EQ(seven.windowDurationMins, 10080);
}

// Utilization outside 0..100 is clamped. A text value is skipped in favour of the next numeric
// member, and with no numeric member there is no row. Percentages are found one object level below
// the top but not two. A five_hour and a session entry with the same value give one row, and an
// empty reply gives none.
TEST(ClaudeUsageReply, ValueRules) {
    struct Case {
        const char* what;
        const char* reply;
        int rows;
        double used;
    } cases[] = {
        {"clamped high", R"({"five_hour":{"utilization":130}})", 1, 100},
        {"clamped low", R"({"five_hour":{"utilization":-5}})", 1, 0},
        {"text skipped for next member", R"({"five_hour":{"utilization":"42","percent":7}})", 1, 7},
        {"no percentage member", R"({"five_hour":{"utilization":"42"}})", 0, 0},
        {"nested one level", R"({"usage":{"session":{"used_pct":12}}})", 1, 12},
        {"nested two levels", R"({"a":{"b":{"session":{"used_pct":12}}}})", 0, 0},
        {"five_hour and session once", R"({"five_hour":{"percent":3},"session":{"percent":3}})", 1, 3},
        {"empty object", R"({})", 0, 0},
    };
    for (const auto& c : cases) {
        auto rows = ClaudeUsageReply::parse(json::parse(c.reply), kNow);
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << c.what;
        if (c.rows) {
            EXPECT_EQ(rows[0].usedPercent, c.used) << c.what;
            // For every case that yields a row, used and remaining must sum to 100 after any
            // clamping.
            EXPECT_EQ(rows[0].usedPercent + rows[0].remainingPercent, 100) << c.what;
        }
    }
}

// A numeric resets_at is accepted in milliseconds or in seconds: 1760011200000 / 1000 =
// 1760011200, so both rows must land on the same instant.
TEST(ClaudeUsageReply, ResetTimesInSecondsOrMilliseconds) {
    auto rows = ClaudeUsageReply::parse(
        json::parse(
            R"({"five_hour":{"percent":1,"resets_at":1760011200000},"seven_day":{"percent":1,"resets_at":1760011200}})"),
        kNow);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].resetAt, fromUnixSeconds(1'760'011'200));
    EXPECT_EQ(rows[1].resetAt, fromUnixSeconds(1'760'011'200));
}

// Of three limits entries, a single weekly row results, named after the Opus scope and carrying
// its 80 percent. Neither the unscoped entry nor the Sonnet entry produces a row.
TEST(ClaudeUsageReply, OneModelScopedWeeklyRow) {
    json reply = json::parse(R"({"limits":[{"percent":50},
        {"scope":{"model":{"display_name":"Opus"}},"percent":80},
        {"scope":{"model":{"display_name":"Sonnet"}},"percent":20}]})");
    auto rows = ClaudeUsageReply::parse(reply, kNow);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].windowKind, WindowKind::weekly);
    EXPECT_EQ(rows[0].limitName, "Opus");
    EXPECT_EQ(rows[0].usedPercent, 80);
}

// A session entry is a non-null five_hour, or a session key one level down whatever its value. A
// null value or a key two levels deep does not count.
TEST(ClaudeUsageReply, SessionEntry) {
    EXPECT_TRUE(ClaudeUsageReply::hasSessionEntry(json::parse(R"({"five_hour":{}})")));
    EXPECT_TRUE(ClaudeUsageReply::hasSessionEntry(json::parse(R"({"x":{"session":0}})")));
    EXPECT_FALSE(ClaudeUsageReply::hasSessionEntry(json::parse(R"({"five_hour":null})")));
    EXPECT_FALSE(ClaudeUsageReply::hasSessionEntry(json::parse(R"({"x":{"y":{"session":1}}})")));
}

// max_20x gives Max 20x, max gives Max, and tier_5x gives Limit 5x. A bare or empty tier gives
// nothing. A subscription value is trimmed and capitalised, as with the padded ULTRA, yet a
// subscription of pro yields no label.
TEST(ClaudeUsageReply, TierLabels) {
    using O = std::optional<std::string>;
    struct Case {
        O subscription, tier, label;
    } cases[] = {
        {{}, "default_claude_max_20x", "Max 20x"},
        {{}, "default_claude_max", "Max"},
        {{}, "claude_pro", "Pro"},
        {{}, "tier_5x", "Limit 5x"},
        {{}, "tier", {}},
        {{}, "", {}},
        {"  ULTRA \n", {}, "Ultra"},
        {{}, "default-ultra-tier", "Ultra"},
        {"pro", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeUsageReply::tierLabel(c.subscription, c.tier), c.label) << c.tier.value_or("-");
    // Team and enterprise count as pooled in either letter case shown; max and a missing value do
    // not.
    EXPECT_TRUE(ClaudeUsageReply::isPooled("Team"));
    EXPECT_TRUE(ClaudeUsageReply::isPooled("enterprise"));
    EXPECT_FALSE(ClaudeUsageReply::isPooled("max"));
    EXPECT_FALSE(ClaudeUsageReply::isPooled(std::nullopt));
}
