#include "core/Providers/Claude/ClaudeAccountIdentity.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace lumetra;
using lumetra::testing::LoopbackServer;
using lumetra::testing::TempHome;
using nlohmann::json;
namespace Identity = lumetra::ClaudeAccountIdentity;

namespace {

const char* kAccount = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const char* kOrganization = "11112222-3333-4444-8555-666677778888";

std::string profileBody(const std::string& account = kAccount,
                        const std::string& organization = kOrganization) {
    return json{{"account", {{"uuid", account}, {"email", "someone@example.com"}}},
                {"organization",
                 {{"uuid", organization},
                  {"organization_type", "claude_max"},
                  {"rate_limit_tier", "default_max_20x"}}}}
        .dump();
}

std::string expectedKey(const std::string& account, const std::string& organization) {
    return Crypto::sha256Hex("claude-profile:" + account + ":" + organization).substr(0, 24);
}

// A fetch that counts its calls and answers with whatever the test sets.
struct FakeFetch {
    int calls = 0;
    HttpResponse next;
    Identity::Cache::Fetch fetch() {
        return [this](const HttpRequest&) {
            ++calls;
            return next;
        };
    }
    void answer(long status, std::string body) {
        next = HttpResponse{};
        next.error = HttpError::none;
        next.statusCode = status;
        next.body = std::move(body);
    }
    void failTransport() {
        next = HttpResponse{};
        next.error = HttpError::transport;
    }
};

} // namespace

TEST(ClaudeAccountIdentity, ParsesProfilesIntoAnOpaqueKey) {
    auto profile = Identity::profile(profileBody());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->key, expectedKey(kAccount, kOrganization));
    EXPECT_EQ(profile->key.size(), 24u);
    EXPECT_EQ(profile->key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(profile->organizationType, "claude_max");
    EXPECT_EQ(profile->rateLimitTier, "default_max_20x");

    auto upper = Identity::profile(
        profileBody("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "11112222-3333-4444-8555-666677778888"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->key, profile->key) << "upper-case uuids give the same key";

    auto bare = Identity::profile(R"({"account":{"uuid":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                                      "organization":{"uuid":"11112222-3333-4444-8555-666677778888",
                                                      "organization_type":7}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->organizationType, std::nullopt);
    EXPECT_EQ(bare->rateLimitTier, std::nullopt);

    const char* unusable[] = {
        R"({"account":{"uuid":""},"organization":{"uuid":"11112222-3333-4444-8555-666677778888"}})",
        R"({"account":{"uuid":"not-a-uuid"},"organization":{"uuid":"11112222-3333-4444-8555-666677778888"}})",
        R"({"account":{"uuid":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}})",
        R"({"account":{"uuid":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},"organization":"x"})",
        R"({"account":{"uuid":42},"organization":{"uuid":"11112222-3333-4444-8555-666677778888"}})",
        R"([1,2])",
        "not json",
        "",
    };
    for (const char* body : unusable)
        EXPECT_EQ(Identity::profile(body), std::nullopt) << body;
}

TEST(ClaudeAccountIdentity, CacheAsksOncePerTokenEveryFiveMinutes) {
    const Date start = fromUnixSeconds(1'750'000'000);
    const std::string key = expectedKey(kAccount, kOrganization);
    Identity::Profile full{key, "claude_max", "default_max_20x"};
    Identity::Profile reduced{key, std::nullopt, std::nullopt};

    struct Step {
        const char* name;
        double at; // seconds after start
        const char* token;
        int answer; // HTTP status, 0 for a transport failure, -1 for an unusable 200 body
        int expectedCalls;
        std::optional<Identity::Profile> expected;
    };
    const Step steps[] = {
        {"first read asks", 0, "token-a", 200, 1, full},
        {"299 s later is cached", 299, "token-a", 200, 1, full},
        {"300 s later asks again", 300, "token-a", 200, 2, full},
        {"another token asks at once", 301, "token-b", 500, 3, std::nullopt},
        {"its failure is remembered", 400, "token-b", 200, 3, std::nullopt},
        {"and retried after 300 s", 601, "token-b", 200, 4, full},
        {"back to the first token asks", 602, "token-a", 0, 5, std::nullopt},
        {"first token succeeds again", 902, "token-a", 200, 6, full},
        {"failed refresh keeps the key only", 1202, "token-a", 401, 7, reduced},
        {"reduced profile is kept", 1500, "token-a", 200, 7, reduced},
        {"unusable body keeps the key only", 1502, "token-a", -1, 8, reduced},
        {"a clock set back counts as recent", 1000, "token-a", 200, 8, reduced},
        {"then succeeds", 1802, "token-a", 200, 9, full},
    };
    Identity::Cache cache;
    FakeFetch fake;
    for (const Step& step : steps) {
        if (step.answer == 0)
            fake.failTransport();
        else if (step.answer < 0)
            fake.answer(200, "{}");
        else
            fake.answer(step.answer, step.answer == 200 ? profileBody() : "{\"error\":\"nope\"}");
        auto result = cache.resolve(step.token, addSeconds(start, step.at), fake.fetch());
        EXPECT_EQ(fake.calls, step.expectedCalls) << step.name;
        EXPECT_EQ(result, step.expected) << step.name;
    }
}

TEST(ClaudeAccountIdentity, ProfileRequestReachesTheServerThroughHTTP) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    const std::string token = "sk-ant-oat01-secret-profile-token-0123456789";
    LoopbackServer loopback;
    int requests = 0;
    std::string method, path, authorization, beta;
    loopback.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        ++requests;
        method = req.method;
        path = req.path;
        authorization = req.get_header_value("Authorization");
        beta = req.get_header_value("anthropic-beta");
        if (path != "/api/oauth/profile" || authorization != "Bearer " + token) {
            res.status = 401;
            return;
        }
        res.set_content(profileBody(), "application/json");
    });
    ASSERT_TRUE(loopback.start());
    home.setEnv("LUMETRA_CLAUDE_API_BASE", loopback.baseURL());

    HttpRequest request = Identity::request(token);
    EXPECT_EQ(request.url, loopback.baseURL() + "/api/oauth/profile");
    EXPECT_EQ(request.timeout, std::chrono::seconds(5));
    EXPECT_TRUE(request.body.empty());

    Identity::Cache cache;
    auto profile = cache.resolve(token, fromUnixSeconds(1'750'000'000));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(method, "GET");
    EXPECT_EQ(path, "/api/oauth/profile");
    EXPECT_EQ(authorization, "Bearer " + token);
    EXPECT_EQ(beta, "oauth-2025-04-20");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->key, expectedKey(kAccount, kOrganization));

    // A server that is gone gives none, and nothing about the token reaches the log.
    int port = loopback.port();
    loopback.stop();
    home.setEnv("LUMETRA_CLAUDE_API_BASE", "http://127.0.0.1:" + std::to_string(port));
    Identity::Cache fresh;
    EXPECT_EQ(fresh.resolve(token, fromUnixSeconds(1'750'000'000)), std::nullopt);
    AppLogger::shared().flush();
    std::string log = lumetra::testing::readText(home.dataFolder() / "logs/app.log");
    EXPECT_EQ(log.find("secret-profile-token"), std::string::npos);
}
