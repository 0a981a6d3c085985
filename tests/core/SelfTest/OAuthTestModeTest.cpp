#include "support/ConsoleModeRun.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lumetra::testing;

namespace {
const char* kToken = "sk-ant-oat01-NEVERPRINTED0123456789";
}

TEST(OAuthTestMode, PrintsTheCredentialLineStatusAndWindows) {
    TempHome home;
    LoopbackServer server;
    server.server().Get("/api/oauth/profile", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"account":{"uuid":"6f9619ff-8b86-d011-b42d-00c04fc964ff"},
            "organization":{"uuid":"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9","organization_type":"claude_pro"}})",
                        "application/json");
    });
    server.server().Get("/api/oauth/usage", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") != std::string("Bearer ") + kToken) {
            res.status = 401;
            return;
        }
        res.set_content(R"({"five_hour":{"utilization":42.5,"resets_at":"2026-03-01T08:00:00Z"},
                            "seven_day":{"utilization":10}})",
                        "application/json");
    });
    ASSERT_TRUE(server.start());
    home.setEnv("LUMETRA_CLAUDE_API_BASE", server.baseURL());
    auto expires = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(1))
                       .count();
    home.write(".claude/.credentials.json", std::string(R"({"claudeAiOauth":{"accessToken":")") + kToken +
                                                R"(","expiresAt":)" + std::to_string(expires) + "}}");

    auto result = runConsoleMode({"--oauthtest"});
    EXPECT_EQ(result.status, 0);
    // nlohmann keeps members sorted, so the five-hour window comes first.
    EXPECT_EQ(result.output, "credential in credentials file: true\n"
                             "status: ok (2 windows)\n"
                             "  fiveHour: used=43% reset=2026-03-01T08:00:00Z\n"
                             "  sevenDay: used=10% reset=—\n");
    EXPECT_EQ(result.output.find(kToken), std::string::npos);
}

TEST(OAuthTestMode, WithoutACredential) {
    TempHome home;
    home.setEnv("LUMETRA_CLAUDE_API_BASE", "http://127.0.0.1:9");
    auto result = runConsoleMode({"--oauthtest"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "credential in credentials file: false\n"
                             "status: no Claude Code credential in credentials file\n");
}
