/*
 * Runs the console copilot-probe mode once per case, against a fake gh tool, an optional Copilot
 * hosts file and a loopback HTTP server that stands in for the GitHub API. Each case checks the
 * printed summary and that stderr is empty. It also checks that neither token appears in either
 * stream, and which token, if any, the single request carried in its Authorization header.
 */
#include "support/ConsoleModeRun.h"
#include "support/FakeTool.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace lumetra;
using lumetra::testing::LoopbackServer;
using lumetra::testing::runConsoleMode;
using lumetra::testing::TempHome;
using lumetra::testing::writeTool;

namespace {

// Fake credentials. The probe reports the first as length 21 and the second as length 20, and
// every case asserts that neither text is printed.
const std::string kGhToken = "gho_probe_secret_1234";
const std::string kFileToken = "ghu_file_secret_5678";

} // namespace

TEST(CopilotProbeMode, PrintsWhatItFoundAndNeverTheToken) {
    struct Case {
        const char* label;
        bool ghSignedIn;
        bool tokenFile;
        int status;
        std::string body;
        std::string expected;
        std::string expectedToken; // the token the request carried; empty: no request
    };
    // When gh is signed in and the hosts file also exists, the request carries the gh token, so
    // the CLI is preferred. A remaining 39.5 prints as used=61%, from 100 - 39.5 = 60.5 rounded
    // up. An absent plan or reset prints as an em dash.
    const Case cases[] = {
        {"no token", false, false, 200, "",
         "no token found \u2014 need either the Copilot CLI credential\n"
         "(~/.config/github-copilot/{apps,hosts}.json) or `gh auth login`\n",
         ""},
        {"gauge through the GitHub CLI", true, true, 200,
         R"({"copilot_plan":"individual","quota_reset_date":"2026-08-01","quota_snapshots":{"premium_interactions":{"has_quota":true,"percent_remaining":39.5}}})",
         "token found (len 21) \u2014 never printed\n"
         "premium requests: used=61% window=monthly reset=2026-08-01T00:00:00Z plan=Individual\n",
         kGhToken},
        {"gauge without plan or reset", true, false, 200,
         R"({"quota_snapshots":{"premium_interactions":{"entitlement":300,"percent_remaining":100}}})",
         "token found (len 21) \u2014 never printed\n"
         "premium requests: used=0% window=monthly reset=\u2014 plan=\u2014\n",
         kGhToken},
        {"unlimited through the token file", false, true, 200,
         R"({"quota_snapshots":{"premium_interactions":{"unlimited":true}}})",
         "token found (len 20) \u2014 never printed\nno gauge: premium requests unlimited\n", kFileToken},
        {"signed out", true, false, 401, R"({"message":"Bad credentials"})",
         "token found (len 21) \u2014 never printed\nfetch failed: HTTP 401\n", kGhToken},
        {"unusable answer", true, false, 200, "{\"quota_snapshots\":",
         "token found (len 21) \u2014 never printed\nfetch failed: unexpected user response\n", kGhToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        auto bin = home.path() / "bin";
        // The temporary bin comes first on PATH, so the fake gh is found before any installed one.
        home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
        // Clearing both token variables keeps the host environment from supplying a token the case
        // did not set up.
        home.setEnv("GH_TOKEN", std::nullopt);
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        // A signed-in fake prints the token on stdout; a signed-out one exits 1 with no output.
        writeTool(bin / "gh", c.ghSignedIn ? "#!/bin/sh\necho " + kGhToken + "\n" : "#!/bin/sh\nexit 1\n");
        if (c.tokenFile)
            home.write(".config/github-copilot/hosts.json",
                       R"({"github.com":{"oauth_token":")" + kFileToken + "\"}}");

        LoopbackServer loopback;
        std::mutex mutex;
        std::vector<std::string> seen;
        loopback.server().Get("/copilot_internal/user",
                              [&](const httplib::Request& req, httplib::Response& res) {
                                  // The handler runs on the server's thread, so the recorded
                                  // headers are guarded by the same mutex that the final check
                                  // takes.
                                  std::lock_guard lock(mutex);
                                  seen.push_back(req.get_header_value("Authorization"));
                                  res.status = c.status;
                                  res.set_content(c.body, "application/json");
                              });
        ASSERT_TRUE(loopback.start());
        // Points the probe at the loopback server instead of the real API.
        home.setEnv("LUMETRA_GITHUB_API_BASE", loopback.baseURL());

        auto result = runConsoleMode({"--copilotprobe"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, c.expected);
        EXPECT_EQ(result.errorOutput, "");
        // Both tokens are checked in every case, including a token that the case never made
        // available.
        for (const std::string& token : {kGhToken, kFileToken}) {
            EXPECT_EQ(result.output.find(token), std::string::npos);
            EXPECT_EQ(result.errorOutput.find(token), std::string::npos);
        }
        std::lock_guard lock(mutex);
        // The no-token case must not reach the server at all. Otherwise exactly one request is
        // expected, with its header in the form "token <value>".
        if (c.expectedToken.empty())
            EXPECT_TRUE(seen.empty());
        else
            EXPECT_EQ(seen, std::vector<std::string>{"token " + c.expectedToken});
    }
}
