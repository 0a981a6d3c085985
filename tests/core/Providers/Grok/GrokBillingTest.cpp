/*
 * Checks how GrokBilling::snapshot reads a billing body's config member in either of two forms.
 * The monthly-limit form has limit and used values plus billing-period dates. The credit report
 * has a usage percentage plus a current period whose length picks a weekly or monthly window.
 * isCreditsReport decides the form, and a body judged a credit report that cannot be read yields
 * nothing rather than falling back. The token tests cover picking the sign-in key from JSON text
 * and from the auth file under a temporary home.
 */
#include "core/Providers/Grok/GrokBilling.h"

#include "core/Utilities/JSONLines.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;
using lumetra::testing::TempHome;

namespace {
// Fixed instant used as now, so reading timestamps compare exactly.
const Date kNow = fromUnixSeconds(1'780'000'000);
}

// Used percent is used / limit × 100, so June gives 92 / 4000 = 2.3%, and a zero limit counts as
// fully used. A readable period end sets the reset. The duration appears only when both dates are
// read: June's thirty days give 43200 minutes.
TEST(GrokBilling, MonthlyLimitReadings) {
    struct Case {
        const char* label;
        std::string config;
        std::optional<double> used; // none: no reading
        std::optional<Date> reset;
        std::optional<double> minutes;
    };
    // A negative, missing or text limit or used value gives no reading. So does an infinite use or
    // an infinite ratio.
    const Case cases[] = {
        {"June",
         R"({"monthlyLimit":{"val":4000},"used":{"val":92},"billingPeriodStart":"2026-06-01T00:00:00+00:00","billingPeriodEnd":"2026-07-01T00:00:00+00:00"})",
         2.3, fromUnixSeconds(1782864000), 43200},
        {"zero limit is exhausted",
         R"({"monthlyLimit":{"val":0},"used":{"val":10},"onDemandCap":{"val":0},"billingPeriodStart":"2026-09-01T00:00:00+00:00","billingPeriodEnd":"2026-10-01T00:00:00+00:00"})",
         100, fromUnixSeconds(1790812800), 43200},
        // Clamped to 0 ... 100 like every provider's readings.
        {"beyond the limit", R"({"monthlyLimit":{"val":100},"used":{"val":150}})", 100, std::nullopt,
         std::nullopt},
        {"negative use", R"({"monthlyLimit":{"val":100},"used":{"val":-10}})", 0, std::nullopt, std::nullopt},
        {"end without start",
         R"({"monthlyLimit":{"val":100},"used":{"val":10},"billingPeriodEnd":"2026-07-01T00:00:00Z"})", 10,
         fromUnixSeconds(1782864000), std::nullopt},
        {"unreadable end", R"({"monthlyLimit":{"val":100},"used":{"val":10},"billingPeriodEnd":"soon"})", 10,
         std::nullopt, std::nullopt},
        {"negative limit", R"({"monthlyLimit":{"val":-1},"used":{"val":10}})", std::nullopt, std::nullopt,
         std::nullopt},
        {"limit missing", R"({"used":{"val":10}})", std::nullopt, std::nullopt, std::nullopt},
        {"used missing", R"({"monthlyLimit":{"val":100}})", std::nullopt, std::nullopt, std::nullopt},
        {"used as text", R"({"monthlyLimit":{"val":100},"used":{"val":"10"}})", std::nullopt, std::nullopt,
         std::nullopt},
        {"overflowing use", R"({"monthlyLimit":{"val":100},"used":{"val":1e999}})", std::nullopt,
         std::nullopt, std::nullopt},
        {"overflowing ratio", R"({"monthlyLimit":{"val":1e-300},"used":{"val":1e300}})", std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto r = GrokBilling::snapshot(R"({"config":)" + c.config + "}", kNow);
        if (!c.used) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->provider, Provider::grok);
        EXPECT_EQ(r->windowKind, WindowKind::monthly);
        EXPECT_EQ(r->timestamp, kNow);
        EXPECT_NEAR(r->usedPercent, *c.used, 1e-9);
        // Remaining uses max(0, …) so the 150-of-100 case expects 0, not -50.
        EXPECT_NEAR(r->remainingPercent, std::max(0.0, 100 - *c.used), 1e-9);
        EXPECT_EQ(r->resetAt, c.reset);
        EXPECT_EQ(r->windowDurationMins, c.minutes);
        EXPECT_EQ(r->limitName, "Monthly credits");
        EXPECT_EQ(r->source, "grok.billing");
        EXPECT_EQ(r->sourceConfidence, SourceConfidence::high);
    }
}

TEST(GrokBilling, CreditReportReadings) {
    struct Case {
        const char* label;
        std::string percent; // the creditUsagePercent member, or empty for none
        std::string start, end;
        std::optional<WindowKind> window; // none: no reading
        double used = 0;
        double minutes = 0;
    };
    const Case cases[] = {
        {"week", "37.5", "2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z", WindowKind::sevenDay, 37.5, 10080},
        {"thirty days", "10", "2026-06-01T00:00:00Z", "2026-07-01T00:00:00Z", WindowKind::monthly, 10, 43200},
        {"lower weekly bound", "1", "2026-06-01T00:00:00Z", "2026-06-07T06:00:00Z", WindowKind::sevenDay, 1,
         9000},
        {"upper monthly bound", "1", "2026-06-01T00:00:00Z", "2026-07-01T06:00:00Z", WindowKind::monthly, 1,
         43560},
        {"capped at 100", "130", "2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z", WindowKind::sevenDay, 100,
         10080},
        {"negative zero", "-0.0", "2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z", WindowKind::sevenDay, 0,
         10080},
        {"five hours", "5", "2026-06-01T00:00:00Z", "2026-06-01T05:00:00Z", std::nullopt},
        {"two days", "5", "2026-06-01T00:00:00Z", "2026-06-03T00:00:00Z", std::nullopt},
        {"negative", "-1", "2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z", std::nullopt},
        {"text", "\"5\"", "2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z", std::nullopt},
        {"unreadable end", "5", "2026-06-01T00:00:00Z", "next week", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The percentage is inserted verbatim so text and negative zero arrive as written. There
        // is no period type, so only the dates decide the window.
        std::string config = "{\"creditUsagePercent\":" + c.percent + R"(,"currentPeriod":{"start":")" +
                             c.start + R"(","end":")" + c.end + "\"}}";
        auto r = GrokBilling::snapshot(R"({"config":)" + config + "}", kNow);
        if (!c.window) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->windowKind, *c.window);
        EXPECT_EQ(r->usedPercent, c.used);
        // Negative zero must come back as positive zero.
        EXPECT_FALSE(std::signbit(r->usedPercent));
        EXPECT_EQ(r->remainingPercent, 100 - c.used);
        EXPECT_EQ(r->windowDurationMins, c.minutes);
        // The reset is the period end, parsed the same way JSONLines::parseDate parses it.
        EXPECT_EQ(r->resetAt, JSONLines::parseDate(c.end));
        EXPECT_EQ(r->limitName, *c.window == WindowKind::sevenDay ? "Weekly credits" : "Monthly credits");
    }
}

TEST(GrokBilling, FormTestAndUnusableBodies) {
    using nlohmann::json;
    // A creditUsagePercent member, even a null one, or a weekly period type marks a credit report.
    // A monthly period type or monthly-limit members alone do not.
    EXPECT_TRUE(GrokBilling::isCreditsReport(json::parse(R"({"creditUsagePercent":null})")));
    EXPECT_TRUE(GrokBilling::isCreditsReport(
        json::parse(R"({"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY"}})")));
    EXPECT_FALSE(GrokBilling::isCreditsReport(
        json::parse(R"({"currentPeriod":{"type":"USAGE_PERIOD_TYPE_MONTHLY"}})")));
    EXPECT_FALSE(GrokBilling::isCreditsReport(json::parse(R"({"monthlyLimit":{"val":1},"used":{"val":0}})")));
    // A weekly period type without a percentage is a credit report that cannot be read.
    EXPECT_FALSE(GrokBilling::snapshot(
        R"({"config":{"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2026-06-01T00:00:00Z","end":"2026-06-08T00:00:00Z"},"monthlyLimit":{"val":1},"used":{"val":0}}})",
        kNow));
    // Empty or malformed text, a non-object body, an empty object and a non-object config all give
    // no reading.
    for (const char* body : {"", "{", "[]", "{}", R"({"config":[]})", R"({"config":"x"})"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(GrokBilling::snapshot(body, kNow));
    }
}

// token returns the first non-empty string key found, taking object members in ascending key
// order. With no argument it reads .grok/auth.json under the home directory, and a missing or
// malformed file gives none.
TEST(GrokBilling, SignInFileKeyInKeyOrder) {
    // "a" sorts first, but its empty key is skipped.
    EXPECT_EQ(GrokBilling::token(R"({"b":{"key":"second"},"a":{"key":""}})"), "second");
    EXPECT_EQ(GrokBilling::token(R"({"xai::api_key":{"key":"xai-1","auth_mode":"api_key"}})"), "xai-1");
    // Non-object members and non-string keys are passed over.
    EXPECT_EQ(GrokBilling::token(R"({"a":"x","b":{"key":5},"c":{"key":"k"}})"), "k");
    for (const char* bytes : {"", "{", "[]", "{}", R"({"a":{"key":""}})", R"({"a":{"token":"x"}})"}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(GrokBilling::token(bytes));
    }
    TempHome home;
    EXPECT_FALSE(GrokBilling::token());
    home.write(".grok/auth.json", "{not json");
    EXPECT_FALSE(GrokBilling::token());
    home.write(".grok/auth.json", R"({"session":{"key":"abc"}})");
    EXPECT_EQ(GrokBilling::token(), "abc");
}
