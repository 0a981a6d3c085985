/*
 * Checks CopilotQuota against a loopback server that LUMETRA_GITHUB_API_BASE points it to. Each
 * answer maps to a quota or to an error message, and every request carries the expected headers.
 * ghCliToken runs a fake or the real gh found on PATH; stepped clocks with pid files show that
 * hung or flooding tools are killed at their limits. The last test shows CopilotQuota and
 * GrokBilling both give up on a silent server after twenty seconds.
 */
#include "core/Providers/Copilot/CopilotQuota.h"
#include "core/Providers/Grok/GrokBilling.h"
#include "core/Utilities/Shell.h"

#include "support/FakeTool.h"
#include "support/LoopbackServer.h"
#include "support/Processes.h"
#include "support/SteppedLookClock.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace lumetra;
using lumetra::testing::hangingToolClock;
using lumetra::testing::LoopbackServer;
using lumetra::testing::readText;
using lumetra::testing::SteppedLookClock;
using lumetra::testing::TempHome;
using lumetra::testing::writeTool;

namespace {

// A metered premium gauge with 40 percent remaining: a reply that decodes.
const std::string kGaugeReply =
    R"({"copilot_plan":"business","quota_reset_date":"2026-08-01","quota_snapshots":{"premium_interactions":{"has_quota":true,"percent_remaining":40}}})";

} // namespace

TEST(CopilotQuotaFetch, SendsTheTokenAndReadsEachAnswer) {
    struct Case {
        const char* label;
        int status;
        std::string body;
        std::string expectedError; // empty: a quota
    };
    // Any non-2xx status, 204 included, becomes "HTTP <status>". Unreadable JSON, a missing
    // premium entry, a reset too far away or a gauge without a percentage all become "unexpected
    // user response".
    const Case cases[] = {
        {"gauge", 200, kGaugeReply, ""},
        {"unlimited", 200, R"({"quota_snapshots":{"premium_interactions":{"unlimited":true}}})", ""},
        {"signed out", 401, R"({"message":"Bad credentials"})", "HTTP 401"},
        {"server error", 500, "oops", "HTTP 500"},
        {"empty answer", 204, "", "HTTP 204"},
        {"not JSON", 200, "<html>", "unexpected user response"},
        {"truncated", 200, kGaugeReply.substr(0, 60), "unexpected user response"},
        {"no premium member", 200, R"({"quota_snapshots":{}})", "unexpected user response"},
        {"reset centuries away", 200,
         R"({"quota_reset_date":"2400-08-01","quota_snapshots":{"premium_interactions":{"has_quota":true,"percent_remaining":40}}})",
         "unexpected user response"},
        {"metered without percentage", 200,
         R"({"quota_snapshots":{"premium_interactions":{"has_quota":true}}})", "unexpected user response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        LoopbackServer loopback;
        httplib::Headers seen;
        loopback.server().Get("/copilot_internal/user",
                              [&](const httplib::Request& req, httplib::Response& res) {
                                  seen = req.headers;
                                  res.status = c.status;
                                  // Only sets a body when there is one, so the 204 case answers
                                  // with none.
                                  if (!c.body.empty())
                                      res.set_content(c.body, "application/json");
                              });
        ASSERT_TRUE(loopback.start());
        // The base ends in a slash here but not in the last test. The expected endpoint shows the
        // joined URL has no doubled slash.
        home.setEnv("LUMETRA_GITHUB_API_BASE", loopback.baseURL() + "/");
        EXPECT_EQ(CopilotQuota::endpoint(), loopback.baseURL() + "/copilot_internal/user");

        auto result = CopilotQuota::fetch("gho_secret");
        if (c.expectedError.empty()) {
            ASSERT_TRUE(std::holds_alternative<CopilotQuota::Quota>(result));
        } else {
            ASSERT_TRUE(std::holds_alternative<CopilotQuota::FetchError>(result));
            EXPECT_EQ(std::get<CopilotQuota::FetchError>(result).message, c.expectedError);
        }
        // Gives an empty string for a missing header, so a failure shows the value instead of
        // throwing.
        auto header = [&](const char* name) {
            auto it = seen.find(name);
            return it == seen.end() ? std::string() : it->second;
        };
        // Checked for error answers too: the header is sent before any answer is known.
        EXPECT_EQ(header("Authorization"), "token gho_secret");
        EXPECT_EQ(header("User-Agent"), "GitHubCopilotChat/0.26.7");
        EXPECT_EQ(header("Editor-Version"), "vscode/1.104.1");
    }
}

TEST(CopilotQuotaFetch, TransportFailureGivesItsDescription) {
    TempHome home;
    int port;
    {
        // The server stops at the end of the block, so the port refuses connections.
        LoopbackServer closed;
        ASSERT_TRUE(closed.start());
        port = closed.port();
    }
    home.setEnv("LUMETRA_GITHUB_API_BASE", "http://127.0.0.1:" + std::to_string(port));
    auto result = CopilotQuota::fetch("gho_secret");
    ASSERT_TRUE(std::holds_alternative<CopilotQuota::FetchError>(result));
    const std::string& message = std::get<CopilotQuota::FetchError>(result).message;
    EXPECT_FALSE(message.empty());
    // The transport error text must not contain the token.
    EXPECT_EQ(message.find("gho_secret"), std::string::npos);
    // Must not start with "HTTP ", which marks status errors.
    EXPECT_EQ(message.rfind("HTTP ", 0), std::string::npos);
}

// The fake gh records its arguments in $HOME/gh-args and then runs the case's body. Only standard
// output of a successful exit counts, trimmed of white space. White space alone gives no token.
TEST(CopilotQuotaToken, GitHubCliAnswers) {
    struct Case {
        const char* label;
        std::string body;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"token with line break", "printf '  gho_cli \\n'; exit 0", "gho_cli"},
        {"signed out", "echo 'not logged in' >&2; exit 1", std::nullopt},
        {"only white space", "printf ' \\n\\t'; exit 0", std::nullopt},
        {"token on standard error only", "echo gho_err >&2; exit 0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        auto bin = home.path() / "bin";
        home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
        writeTool(bin / "gh", "#!/bin/sh\necho \"$*\" > \"$HOME/gh-args\"\n" + c.body + "\n");
        EXPECT_EQ(CopilotQuota::ghCliToken(), c.token);
        EXPECT_EQ(readText(home.path() / "gh-args"), "auth token --hostname github.com\n");
    }
}

TEST(CopilotQuotaToken, HangingGitHubCliGivesNoTokenAfterThreeSeconds) {
    TempHome home;
    auto bin = home.path() / "bin";
    home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
    // Records its pid so the test can check it was killed, then sleeps well past the time-out.
    writeTool(bin / "gh", "#!/bin/sh\necho $$ > \"$HOME/gh-pid\"\nsleep 60\necho gho_late\n");
    auto clock = hangingToolClock(home.path() / "gh-pid", std::chrono::milliseconds(250), 3);
    EXPECT_EQ(CopilotQuota::ghCliToken(*clock), std::nullopt);
    // Ended by the time-out at the first look at the clock past it, not before (the tool ran until then),
    // and the time-out killed the hanging tool.
    EXPECT_EQ(clock->looksFrom(3), 1) << clock->looks() << " looks";
    EXPECT_TRUE(lumetra::testing::processGone(std::stoi(readText(home.path() / "gh-pid"))))
        << "the tool survived";
}

TEST(CopilotQuotaToken, GitHubCliPrintingWithoutEndGivesNoTokenBeforeItsTimeOut) {
    // A token line and then output without end: stopped at the output limit, which is a bad answer.
    TempHome home;
    auto bin = home.path() / "bin";
    home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
    // exec replaces the shell with yes, so the recorded pid is the process that floods.
    writeTool(bin / "gh", "#!/bin/sh\necho $$ > \"$HOME/gh-pid\"\necho gho_flood\nexec yes gho_flood\n");
    const auto pidFile = home.path() / "gh-pid";
    SteppedLookClock clock(std::chrono::milliseconds(5),
                           [pidFile] { return std::filesystem::exists(pidFile); });
    EXPECT_EQ(CopilotQuota::ghCliToken(clock), std::nullopt);
    // No look at or past 3 s, so the output limit ended the read before the time-out.
    EXPECT_EQ(clock.looksFrom(3), 0) << "ended by the time-out, not by the output limit";
    EXPECT_TRUE(lumetra::testing::processGone(std::stoi(readText(pidFile)))) << "the tool survived";
}

TEST(CopilotQuotaToken, RealGitHubCliReadsItsHostsFile) {
    TempHome home;
    home.setEnv("PATH", "/usr/bin:/bin");
    // Clears the variables that would give gh a token or another config folder, so it reads only
    // the temporary HOME.
    for (const char* name : {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN",
                             "GH_CONFIG_DIR", "GH_HOST"})
        home.setEnv(name, std::nullopt);
    auto gh = Shell::which("gh");
    if (!gh)
        GTEST_SKIP() << "the GitHub CLI (gh) is not installed";
    // No hosts file yet, so gh has no token.
    EXPECT_EQ(CopilotQuota::ghCliToken(), std::nullopt);
    home.write(
        ".config/gh/hosts.yml",
        "github.com:\n    oauth_token: gho_fromhostsfile\n    user: someone\n    git_protocol: https\n");
    EXPECT_EQ(CopilotQuota::ghCliToken(), "gho_fromhostsfile");
}

TEST(QuotaRequests, SilentServerTimesOutAfterTwentySeconds) {
    TempHome home;
    // Before the server, which joins the hanging handlers that still read them.
    std::atomic<bool> release{false};
    // Count arrivals and answers, so the test can tell when each request reached the server and
    // whether any was answered.
    std::atomic<int> copilotArrived{0}, grokArrived{0}, answered{0};
    LoopbackServer loopback;
    auto hang = [&](std::atomic<int>& arrived) {
        return [&](const httplib::Request&, httplib::Response& res) {
            ++arrived;
            // Paces the stand-in server only: it stays silent until the test lets it answer.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("{}", "application/json");
            ++answered;
        };
    };
    loopback.server().Get("/copilot_internal/user", hang(copilotArrived));
    loopback.server().Get("/v1/billing", hang(grokArrived));
    ASSERT_TRUE(loopback.start());
    home.setEnv("LUMETRA_GITHUB_API_BASE", loopback.baseURL());
    home.setEnv("LUMETRA_GROK_API_BASE", loopback.baseURL());

    // Each request's time starts once the server has it.
    const auto step = std::chrono::milliseconds(500);
    // Each clock starts stepping only once its request has reached the server. At 500 ms a look,
    // the fortieth look reaches 20 s.
    SteppedLookClock copilotClock(step, [&] { return copilotArrived > 0; });
    SteppedLookClock grokClock(step, [&] { return grokArrived > 0; });
    HttpClient copilotClient(copilotClock), grokClient(grokClock);
    // Both fetches run at the same time, each with its own client and clock.
    auto copilot = std::async(std::launch::async, [&] {
        return CopilotQuota::fetch("gho_x", SystemClock::shared(), copilotClient);
    });
    auto grok = std::async(std::launch::async,
                           [&] { return GrokBilling::fetch("xai_x", SystemClock::shared(), grokClient); });
    auto copilotResult = copilot.get();
    auto grokResult = grok.get();
    // Read before release, so it counts answers sent while the fetches were timing out.
    const int answeredBefore = answered;
    // Lets the hanging handlers finish so the server can shut down.
    release = true;

    ASSERT_TRUE(std::holds_alternative<CopilotQuota::FetchError>(copilotResult));
    ASSERT_TRUE(std::holds_alternative<GrokBilling::FetchError>(grokResult));
    EXPECT_EQ(std::get<CopilotQuota::FetchError>(copilotResult).message, "timed out");
    EXPECT_EQ(std::get<GrokBilling::FetchError>(grokResult).message, "timed out");
    // Ended by the time-out while the server was still silent, at the first look at the clock past the
    // twenty seconds and not before.
    EXPECT_EQ(answeredBefore, 0) << "the server had answered";
    EXPECT_EQ(copilotClock.looksFrom(20), 1) << copilotClock.looks() << " looks";
    EXPECT_EQ(grokClock.looksFrom(20), 1) << grokClock.looks() << " looks";
}
