/*
 * Runs GrokBilling::fetch against a loopback HTTP server whose address is given through
 * LUMETRA_GROK_API_BASE. The tests fix the order of requests and the error text for each answer.
 * The server records whether each GET /v1/billing asked for format=credits or the plain form, plus
 * the Authorization header. fetch asks for the credit report first. It tries the plain endpoint
 * only when the credit answer is not a credit report, so an unreadable credit report or a failed
 * status ends the fetch.
 */
#include "core/Providers/Grok/GrokBilling.h"

#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::LoopbackServer;
using lumetra::testing::TempHome;

namespace {

// One canned HTTP status and body for the server to return.
struct Answer {
    int status;
    std::string body;
};

// kWeekly has the credit-report form; kMonthly has the monthly-limit form, which is not a credit
// report.
const std::string kWeekly =
    R"({"config":{"creditUsagePercent":37.5,"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2026-06-01T00:00:00Z","end":"2026-06-08T00:00:00Z"}}})";
const std::string kMonthly =
    R"({"config":{"monthlyLimit":{"val":4000},"used":{"val":92},"billingPeriodStart":"2026-06-01T00:00:00+00:00","billingPeriodEnd":"2026-07-01T00:00:00+00:00"}})";
// Expected message when either endpoint answers 401.
const std::string kSignIn = "Grok sign-in expired \u2014 run `grok` in a terminal to sign in again";

} // namespace

TEST(GrokBillingFetch, CreditReportFirstThenThePlainEndpoint) {
    struct Case {
        const char* label;
        Answer credits;
        std::optional<Answer> plain; // none: the plain endpoint must not be asked
        std::optional<WindowKind> window;
        std::string error;
    };
    // A credit report that cannot be read ends in an error without trying plain. Examples are a
    // missing percentage, a five-hour period or a far-future period. A "{}" or non-JSON credit
    // answer falls through to plain instead.
    const Case cases[] = {
        {"weekly credits", {200, kWeekly}, std::nullopt, WindowKind::sevenDay, ""},
        {"monthly limit after a plain credit answer",
         {200, kMonthly},
         Answer{200, kMonthly},
         WindowKind::monthly,
         ""},
        {"credit answer not JSON", {200, "<html>"}, Answer{200, kMonthly}, WindowKind::monthly, ""},
        {"incomplete credit report",
         {200,
          R"({"config":{"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2026-06-01T00:00:00Z","end":"2026-06-08T00:00:00Z"}}})"},
         std::nullopt,
         std::nullopt,
         "incomplete credit report"},
        {"five-hour credit period",
         {200,
          R"({"config":{"creditUsagePercent":5,"currentPeriod":{"start":"2026-06-01T00:00:00Z","end":"2026-06-01T05:00:00Z"}}})"},
         std::nullopt,
         std::nullopt,
         "incomplete credit report"},
        {"credit period ending centuries away",
         {200,
          R"({"config":{"creditUsagePercent":5,"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2400-06-01T00:00:00Z","end":"2400-06-08T00:00:00Z"}}})"},
         std::nullopt,
         std::nullopt,
         "incomplete credit report"},
        {"signed out on credits", {401, ""}, std::nullopt, std::nullopt, kSignIn},
        {"server error on credits", {500, "x"}, std::nullopt, std::nullopt, "HTTP 500"},
        {"signed out on plain", {200, "{}"}, Answer{401, ""}, std::nullopt, kSignIn},
        {"plain answer empty", {200, "{}"}, Answer{204, ""}, std::nullopt, "HTTP 204"},
        {"plain answer unusable",
         {200, "{}"},
         Answer{200, R"({"config":{"used":{"val":1}}})"},
         std::nullopt,
         "unexpected billing response"},
        {"plain answer truncated",
         {200, "{}"},
         Answer{200, kMonthly.substr(0, 30)},
         std::nullopt,
         "unexpected billing response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        LoopbackServer loopback;
        std::vector<std::string> asked;
        std::vector<std::string> auth;
        loopback.server().Get("/v1/billing", [&](const httplib::Request& req, httplib::Response& res) {
            bool credits = req.get_param_value("format") == "credits";
            asked.push_back(credits ? "credits" : "plain");
            auth.push_back(req.get_header_value("Authorization"));
            // An unasked-for plain request gets 418, and its entry in asked makes the order check
            // below fail.
            const Answer& a = credits ? c.credits : (c.plain ? *c.plain : Answer{418, ""});
            res.status = a.status;
            // An empty body is left unset, so a 204 or 401 carries no content.
            if (!a.body.empty())
                res.set_content(a.body, "application/json");
        });
        ASSERT_TRUE(loopback.start());
        // The base URL is set per case, so fetch talks only to this case's server.
        home.setEnv("LUMETRA_GROK_API_BASE", loopback.baseURL());

        auto result = GrokBilling::fetch("xai-key");
        if (c.window) {
            ASSERT_TRUE(std::holds_alternative<UsageSnapshot>(result));
            EXPECT_EQ(std::get<UsageSnapshot>(result).windowKind, *c.window);
        } else {
            ASSERT_TRUE(std::holds_alternative<GrokBilling::FetchError>(result));
            EXPECT_EQ(std::get<GrokBilling::FetchError>(result).message, c.error);
        }
        // Credits is always asked first; plain follows only in cases that supply a plain answer.
        std::vector<std::string> expected{"credits"};
        if (c.plain)
            expected.push_back("plain");
        EXPECT_EQ(asked, expected);
        // Every request, credits and plain alike, must carry the key as a bearer token.
        for (const auto& a : auth)
            EXPECT_EQ(a, "Bearer xai-key");
    }
}
