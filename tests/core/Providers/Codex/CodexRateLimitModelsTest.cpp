/*
 * Checks how CodexRateLimitsPayload decodes rate-limit JSON and how CodexParsing turns a bucket
 * into usage snapshots. Type errors in most members reject the whole payload, while a bad reset
 * time only drops that time. Bucket choice takes the main bucket or the map's "codex" entry.
 * hasFiveHourLimit answers only for a full account read whose windows leave no doubt. Each window
 * with a used value becomes one snapshot whose window kind comes from its length.
 */
#include "core/Providers/Codex/CodexRateLimitModels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;
using json = nlohmann::json;

namespace {
// Decodes the text and then sets isFullAccountRead, which the JSON does not carry. A payload that
// fails to decode passes through as nullopt.
std::optional<CodexRateLimitsPayload> decode(const char* text, bool fullRead = true) {
    auto payload = CodexRateLimitsPayload::decode(json::parse(text));
    if (payload)
        payload->isFullAccountRead = fullRead;
    return payload;
}
} // namespace

// Wrong types in limitId, usedPercent, windowDurationMins, primary or a map entry reject the whole
// payload. JSON nulls count as absent, and a boolean or object resetsAt is still accepted.
TEST(CodexRateLimitsPayload, DecodingIsStrictAboutTypesButNotResets) {
    struct Case {
        const char* name;
        const char* payload;
        bool decodes;
    };
    const Case cases[] = {
        {"empty object", R"({})", true},
        {"nulls are absent", R"({"rateLimits":{"limitId":null,"primary":null}})", true},
        {"number for limitId", R"({"rateLimits":{"limitId":7}})", false},
        {"string for usedPercent", R"({"rateLimits":{"primary":{"usedPercent":"12"}}})", false},
        {"string for windowDurationMins", R"({"rateLimits":{"primary":{"windowDurationMins":"300"}}})",
         false},
        {"array for primary", R"({"rateLimits":{"primary":[]}})", false},
        {"bad map entry", R"({"rateLimitsByLimitId":{"codex":3}})", false},
        {"true for resetsAt", R"({"rateLimits":{"primary":{"usedPercent":1,"resetsAt":true}}})", true},
        {"object for resetsAt", R"({"rateLimits":{"primary":{"usedPercent":1,"resetsAt":{}}}})", true},
        {"unknown members ignored", R"({"other":1,"rateLimits":{"credits":{"x":1}}})", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodexRateLimitsPayload::decode(json::parse(c.payload)).has_value(), c.decodes) << c.name;
    // A top-level array is not an object, so nothing decodes.
    EXPECT_FALSE(CodexRateLimitsPayload::decode(json::array()));
}

// A reset number above 5e9 is read as milliseconds, so 1'750'000'000'000 becomes 1.75e9 s, the
// same instant as the plain seconds case. 5e9 itself stays seconds. Text can be ISO time or
// digits, and anything non-finite or out of range gives no reset time.
TEST(CodexRateLimitsPayload, ResetTimes) {
    const Date instant = fromUnixSeconds(1'750'000'000);
    struct Case {
        const char* name;
        json value;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"seconds", 1'750'000'000, instant},
        {"milliseconds", 1'750'000'000'000LL, instant},
        {"exactly 5e9 is seconds", 5'000'000'000LL, fromUnixSeconds(5e9)},
        {"ISO text", "2025-06-15T15:06:40Z", instant},
        {"ISO text with fraction", "2025-06-15T15:06:40.000Z", instant},
        {"numeric text", "1750000000", instant},
        {"garbage text", "soon", std::nullopt},
        {"boolean", true, std::nullopt},
        {"huge milliseconds", 1e25, std::nullopt},
        {"huge numeric text", "1e300", std::nullopt},
        {"infinite number", std::numeric_limits<double>::infinity(), std::nullopt},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"beyond the clock range in ms", 9.5e12, std::nullopt},
    };
    for (const auto& c : cases) {
        // Wraps each value in a primary window with a used value, so the payload always decodes
        // and only resetAt varies.
        json payload = {{"rateLimits", {{"primary", {{"usedPercent", 1}, {"resetsAt", c.value}}}}}};
        auto decoded = CodexRateLimitsPayload::decode(payload);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->rateLimits->primary->resetAt, c.expected) << c.name;
    }
}

// The main bucket is chosen when its limitId is absent or exactly "codex", compared
// case-sensitively. Otherwise the map's "codex" entry is used, and other map keys are ignored. A
// bucket with no used value in any window counts as no bucket.
TEST(CodexRateLimitsPayload, BucketChoice) {
    struct Case {
        const char* name;
        const char* payload;
        std::optional<std::string> limitName; // of the chosen bucket; none for no bucket
    };
    const Case cases[] = {
        {"main bucket without limitId", R"({"rateLimits":{"limitName":"main","primary":{"usedPercent":3}}})",
         "main"},
        {"only the map's codex entry",
         R"({"rateLimitsByLimitId":{"codex":{"limitName":"map","secondary":{"usedPercent":3}}}})", "map"},
        {"main bucket of another limit, no map",
         R"({"rateLimits":{"limitId":"gpt","primary":{"usedPercent":3}}})", std::nullopt},
        {"limitId differs only in case", R"({"rateLimits":{"limitId":"Codex","primary":{"usedPercent":3}}})",
         std::nullopt},
        {"main bucket of another limit, usable map entry",
         R"({"rateLimits":{"limitId":"gpt","primary":{"usedPercent":3}},
             "rateLimitsByLimitId":{"codex":{"limitId":"codex","limitName":"map","primary":{"usedPercent":4}}}})",
         "map"},
        {"windows without used values",
         R"({"rateLimits":{"limitName":"main","primary":{"windowDurationMins":300,"resetsAt":1},
             "secondary":{"windowDurationMins":10080}}})",
         std::nullopt},
        {"other map entries never chosen",
         R"({"rateLimitsByLimitId":{"gpt":{"limitName":"other","primary":{"usedPercent":3}}}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto payload = decode(c.payload);
        ASSERT_TRUE(payload) << c.name;
        auto buckets = payload->allBuckets();
        ASSERT_EQ(buckets.size(), c.limitName ? 1u : 0u) << c.name;
        if (c.limitName) {
            EXPECT_EQ(buckets[0].limitName, c.limitName) << c.name;
            // The chosen bucket reports limitId "codex" even when the JSON gave none.
            EXPECT_EQ(buckets[0].limitId, "codex") << c.name;
        }
    }
}

// A partial read (fullRead false) always yields nullopt. On a full read, a 300-minute window means
// true, and only weekly or monthly windows mean false. A map window contradicting this, a window
// missing its length or used value, or any other length such as 1440 leaves the answer open.
TEST(CodexRateLimitsPayload, FiveHourLimitFlag) {
    struct Case {
        const char* name;
        const char* payload;
        bool fullRead;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"update never decides", R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":300}}})",
         false, std::nullopt},
        {"five-hour primary", R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":300},
             "secondary":{"usedPercent":1,"windowDurationMins":10080}}})",
         true, true},
        {"weekly only, no map", R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":10080}}})",
         true, false},
        {"weekly and monthly, map agrees",
         R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":10080},
             "secondary":{"usedPercent":1,"windowDurationMins":43200}},
             "rateLimitsByLimitId":{"codex":{"primary":{"windowDurationMins":10080}}}})",
         true, false},
        {"map contradicts with a five-hour window",
         R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":10080}},
             "rateLimitsByLimitId":{"codex":{"secondary":{"windowDurationMins":300}}}})",
         true, std::nullopt},
        {"window without length", R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":10080},
             "secondary":{"usedPercent":1}}})",
         true, std::nullopt},
        {"window without used value",
         R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":10080},
             "secondary":{"windowDurationMins":10080}}})",
         true, std::nullopt},
        {"odd length", R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1440}}})", true,
         std::nullopt},
        {"no usable bucket", R"({})", true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto payload = decode(c.payload, c.fullRead);
        ASSERT_TRUE(payload) << c.name;
        EXPECT_EQ(payload->hasFiveHourLimit(), c.expected) << c.name;
    }
}

// Lengths 240, 300 and 360 minutes count as five-hour, 10080 as seven-day and 43200 as monthly.
// Any other length, or none, is unknown. Remaining is 100 minus used, floored at 0 (used 105 gives
// 0) but not capped above (used -5 gives 105).
TEST(CodexParsing, SnapshotsPerWindow) {
    struct Case {
        std::optional<double> minutes;
        double used;
        WindowKind kind;
        double remaining;
    };
    const Case cases[] = {
        {300, 12, WindowKind::fiveHour, 88},        {240, 0, WindowKind::fiveHour, 100},
        {360, 50, WindowKind::fiveHour, 50},        {10080, 40, WindowKind::sevenDay, 60},
        {43200, 1, WindowKind::monthly, 99},        {200, 1, WindowKind::unknown, 99},
        {std::nullopt, 1, WindowKind::unknown, 99}, {300, 105, WindowKind::fiveHour, 0},
        {300, -5, WindowKind::fiveHour, 105},
    };
    const Date now = fromUnixSeconds(1'760'000'000);
    for (const auto& c : cases) {
        // Bucket fields in order: limitId, limitName, primary, secondary, planType,
        // rateLimitReachedType. Each window holds usedPercent, windowDurationMins and resetAt.
        CodexRateLimitBucket bucket{"codex",      "Codex", CodexRateLimitWindow{c.used, c.minutes, now},
                                    std::nullopt, "plus",  "primary"};
        auto snapshots = CodexParsing::snapshots(bucket, now);
        ASSERT_EQ(snapshots.size(), 1u);
        const auto& s = snapshots[0];
        EXPECT_EQ(s.windowKind, c.kind) << c.minutes.value_or(-1);
        EXPECT_EQ(s.remainingPercent, c.remaining) << c.used;
        EXPECT_EQ(s.usedPercent, c.used);
        EXPECT_EQ(s.windowDurationMins, c.minutes);
        EXPECT_EQ(s.source, "codex.app-server");
        EXPECT_EQ(s.sourceConfidence, SourceConfidence::high);
        EXPECT_EQ(s.provider, Provider::codex);
        EXPECT_EQ(s.timestamp, now);
        EXPECT_EQ(s.limitId, "codex");
        EXPECT_EQ(s.planType, "plus");
        EXPECT_EQ(s.rateLimitReachedType, "primary");
        // snapshots leaves account key, five-hour flag and model id unset.
        EXPECT_FALSE(s.accountKey || s.codexHasFiveHourLimit || s.modelId);
    }

    // The secondary window has a length but no used value, so it yields no snapshot until
    // usedPercent is set.
    CodexRateLimitBucket halfUsed{"codex",
                                  std::nullopt,
                                  CodexRateLimitWindow{5, 300, std::nullopt},
                                  CodexRateLimitWindow{std::nullopt, 10080, std::nullopt},
                                  std::nullopt,
                                  std::nullopt};
    EXPECT_EQ(CodexParsing::snapshots(halfUsed, now).size(), 1u);
    halfUsed.secondary->usedPercent = 9;
    auto both = CodexParsing::snapshots(halfUsed, now);
    // Primary comes before secondary, and the two snapshots get distinct ids.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].windowKind, WindowKind::fiveHour);
    EXPECT_EQ(both[1].windowKind, WindowKind::sevenDay);
    EXPECT_NE(both[0].id, both[1].id);
}
