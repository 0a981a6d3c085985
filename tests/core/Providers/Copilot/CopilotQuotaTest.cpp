/*
 * Checks how CopilotQuota turns a Copilot user reply into one of three results: a monthly
 * premium-request gauge, a reason why no gauge applies, or nothing. It also checks how
 * CopilotQuota picks an OAuth token, both from JSON text and from the Copilot config files under
 * the home directory. Each test passes literal JSON and one fixed now to the static functions, so
 * timestamps can be compared exactly. The file-lookup cases use TempHome, so only files the test
 * writes are seen.
 */
#include "core/Providers/Copilot/CopilotQuota.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::TempHome;

namespace {
// Fixed instant passed as now, so every reading's timestamp must equal it exactly.
const Date kNow = fromUnixSeconds(1'780'000'000);
}

TEST(CopilotQuota, GaugeReadingFromTheUserReply) {
    auto quota = CopilotQuota::snapshot(
        R"({"copilot_plan":"individual","quota_reset_date":"2026-08-01","quota_snapshots":{"premium_interactions":)"
        R"({"entitlement":1500,"percent_remaining":88.504,"unlimited":false,"quota_id":"premium_interactions"}}})",
        kNow);
    // Both checks are needed before dereferencing reading() below, since a non-gauge result has no
    // reading.
    ASSERT_TRUE(quota && quota->isGauge());
    const UsageSnapshot& r = *quota->reading();
    EXPECT_EQ(r.provider, Provider::copilot);
    EXPECT_EQ(r.timestamp, kNow);
    EXPECT_EQ(r.windowKind, WindowKind::monthly);
    // Used is the complement of the reported remainder: 100 - 88.504 = 11.496.
    EXPECT_NEAR(r.usedPercent, 11.496, 1e-9);
    EXPECT_NEAR(r.remainingPercent, 88.504, 1e-9);
    // The date-only quota_reset_date string yields this reset instant.
    EXPECT_EQ(r.resetAt, fromUnixSeconds(1785542400));
    // The monthly window counts as 30 days: 30 × 1440 = 43200 minutes.
    EXPECT_EQ(r.windowDurationMins, 43200);
    EXPECT_EQ(r.limitName, "Premium requests");
    // The lower-case plan text comes back with its first letter capitalised.
    EXPECT_EQ(r.planType, "Individual");
    EXPECT_EQ(r.source, "copilot.user");
    EXPECT_EQ(r.sourceConfidence, SourceConfidence::high);
    // 36 characters is the length of a UUID in text form.
    EXPECT_EQ(r.id.size(), 36u);
    // Optional fields that the user reply has nothing for stay empty.
    EXPECT_FALSE(r.accountKey || r.limitId || r.modelId || r.rateLimitReachedType || r.metadataSource);
}

// The table fixes the order of the rules. unlimited true wins even without a percentage. A boolean
// has_quota decides next, overriding entitlement either way. Without has_quota, a positive
// entitlement gives a gauge and a zero one means token billed. A mistyped has_quota or an empty
// object also means token billed.
TEST(CopilotQuota, ReplyCases) {
    struct Case {
        const char* label;
        std::string pi;             // the premium_interactions member's value
        std::string top;            // extra top-level members
        const char* reason;         // no gauge; null for a gauge or none
        std::optional<double> used; // a gauge with this used percent; none and no reason: unusable
    };
    const Case cases[] = {
        {"unlimited",
         R"({"unlimited":true,"percent_remaining":100.0})",
         "",
         CopilotQuota::kUnlimitedReason,
         {}},
        {"unlimited needs no percentage", R"({"unlimited":true})", "", CopilotQuota::kUnlimitedReason, {}},
        {"token billed",
         R"({"unlimited":false,"has_quota":false,"entitlement":0,"percent_remaining":0.0})",
         R"("copilot_plan":"individual",)",
         CopilotQuota::kTokenBilledReason,
         {}},
        {"has_quota false beats entitlement",
         R"({"has_quota":false,"entitlement":1500,"percent_remaining":50})",
         "",
         CopilotQuota::kTokenBilledReason,
         {}},
        {"has_quota true beats zero entitlement",
         R"({"has_quota":true,"entitlement":0,"percent_remaining":50})", "", nullptr, 50.0},
        {"entitlement decides without has_quota", R"({"entitlement":1500,"percent_remaining":25})", "",
         nullptr, 75.0},
        {"zero entitlement",
         R"({"entitlement":0,"percent_remaining":25})",
         "",
         CopilotQuota::kTokenBilledReason,
         {}},
        {"has_quota of the wrong type",
         R"({"has_quota":"yes","percent_remaining":25})",
         "",
         CopilotQuota::kTokenBilledReason,
         {}},
        {"empty object", "{}", "", CopilotQuota::kTokenBilledReason, {}},
        {"more than all left", R"({"has_quota":true,"percent_remaining":120})", "", nullptr, 0.0},
        {"less than nothing left", R"({"has_quota":true,"percent_remaining":-5})", "", nullptr, 100.0},
        {"metered without percentage", R"({"has_quota":true})", "", nullptr, {}},
        {"percentage as text", R"({"has_quota":true,"percent_remaining":"50"})", "", nullptr, {}},
        {"not an object", "[]", "", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case is wrapped into a full reply, with the optional top-level members placed
        // before quota_snapshots.
        auto quota = CopilotQuota::snapshot(
            "{" + c.top + R"("quota_snapshots":{"premium_interactions":)" + c.pi + "}}", kNow);
        if (c.reason) {
            ASSERT_TRUE(quota);
            EXPECT_FALSE(quota->isGauge());
            EXPECT_EQ(quota->reason(), c.reason);
        } else if (c.used) {
            ASSERT_TRUE(quota && quota->isGauge());
            // percent_remaining is clamped to 0…100 first, so 120 gives used 0 and -5 gives used
            // 100.
            EXPECT_DOUBLE_EQ(quota->reading()->usedPercent, *c.used);
            EXPECT_DOUBLE_EQ(quota->reading()->remainingPercent, 100 - *c.used);
            // These bodies carry no copilot_plan or quota_reset_date, so the gauge has neither a
            // plan nor a reset.
            EXPECT_FALSE(quota->reading()->planType);
            EXPECT_FALSE(quota->reading()->resetAt);
        } else {
            EXPECT_FALSE(quota);
        }
    }
    // Text that is not JSON or not an object gives no result at all. So does a body without an
    // object under quota_snapshots holding premium_interactions, including one with
    // premium_interactions at the top level.
    for (const char* body : {"", "{", "[]", R"({"quota_snapshots":{}})", R"({"quota_snapshots":[]})",
                             R"({"premium_interactions":{"unlimited":true}})"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(CopilotQuota::snapshot(body, kNow));
    }
}

// Only a valid year-month-day string sets the reset: a full timestamp, a malformed date, an
// impossible day or a non-string leave it empty. Plan words split on any whitespace, including tab
// and newline. Each word gets an upper-case first letter and lower-case rest, and a non-ASCII
// first letter is kept.
TEST(CopilotQuota, ResetDateAndPlanText) {
    struct Case {
        std::string date;
        std::optional<Date> reset;
        std::string plan;
        std::string planType;
    };
    const Case cases[] = {
        {"\"2026-08-01\"", fromUnixSeconds(1785542400), "\"business\"", "Business"},
        {"\"2026-08-01T10:00:00Z\"", std::nullopt, "\"ENTERPRISE plus\"", "Enterprise Plus"},
        {"\"2026-8-1x\"", std::nullopt, "\"free\\tlimited\\nTIER\"", "Free\tLimited\nTier"},
        {"\"2026-02-30\"", std::nullopt, "\"\"", ""},
        {"20260801", std::nullopt, "\"ÉLITE\"", "Élite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        auto quota = CopilotQuota::snapshot(
            R"({"copilot_plan":)" + c.plan + R"(,"quota_reset_date":)" + c.date +
                R"(,"quota_snapshots":{"premium_interactions":{"has_quota":true,"percent_remaining":60}}})",
            kNow);
        // A bad date or plan blanks only that field; the reading is still a gauge.
        ASSERT_TRUE(quota && quota->isGauge());
        EXPECT_EQ(quota->reading()->resetAt, c.reset);
        EXPECT_EQ(quota->reading()->planType, c.planType);
    }
}

TEST(CopilotQuota, TokenFilesAppsThenHostsFirstMatchingHostWins) {
    // A host key matches when it is exactly github.com or github.com followed by a colon and any
    // suffix.
    EXPECT_EQ(CopilotQuota::fileToken(R"({"github.com":{"oauth_token":"gho_a"}})"), "gho_a");
    EXPECT_EQ(
        CopilotQuota::fileToken(R"({"github.com:Iv1.b507a08c87ecfe98":{"user":"x","oauth_token":"gho_b"}})"),
        "gho_b");
    // Keys in ascending order; empty, missing and mistyped tokens are passed over.
    EXPECT_EQ(
        CopilotQuota::fileToken(
            R"({"github.com:z":{"oauth_token":"gho_z"},"github.com":{"oauth_token":""},"github.com:a":{"oauth_token":7},"github.com:b":"x","github.com:c":{"oauth_token":"gho_c"}})"),
        "gho_c");
    // Another host and a look-alike prefix without the colon give no token. So do a lone empty
    // token, a non-object and malformed text.
    for (const char* bytes :
         {R"({"ghe.example.com":{"oauth_token":"x"}})", R"({"github.community":{"oauth_token":"x"}})",
          R"({"github.com":{"oauth_token":""}})", "[]", "", "{"}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(CopilotQuota::fileToken(bytes));
    }

    TempHome home;
    // With no files written in the temporary home there is no token.
    EXPECT_FALSE(CopilotQuota::copilotFileToken());
    home.write(".config/github-copilot/hosts.json", R"({"github.com":{"oauth_token":"from_hosts"}})");
    EXPECT_EQ(CopilotQuota::copilotFileToken(), "from_hosts");
    // apps.json is read before hosts.json, but one with no matching host falls through to
    // hosts.json.
    home.write(".config/github-copilot/apps.json", R"({"ghe.example.com":{"oauth_token":"other"}})");
    EXPECT_EQ(CopilotQuota::copilotFileToken(), "from_hosts");
    home.write(".config/github-copilot/apps.json", R"({"github.com:app":{"oauth_token":"from_apps"}})");
    EXPECT_EQ(CopilotQuota::copilotFileToken(), "from_apps");
}
