#include "core/Providers/Claude/ClaudeOAuthUsage.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace lumetra;
using lumetra::testing::LoopbackServer;
using lumetra::testing::TempHome;
using Status = ClaudeOAuthUsage::Status;

namespace {

const char* kToken = "sk-ant-oat01-SECRETSECRETSECRET";

struct FixedCredential final : ClaudeCredentialSource {
    std::optional<std::string> text;
    std::optional<std::string> read() const override { return text; }
};

std::string credentialJSON(double expiresAtMs, const char* extra = "") {
    return std::string(R"({"claudeAiOauth":{"accessToken":")") + kToken + R"(","expiresAt":)" +
           std::to_string(static_cast<long long>(expiresAtMs)) + extra + "}}";
}

const char* kProfile = R"({"account":{"uuid":"6f9619ff-8b86-d011-b42d-00c04fc964ff"},
    "organization":{"uuid":"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9","organization_type":"claude_max",
    "rate_limit_tier":"default_claude_max_5x"}})";

struct Harness {
    TempHome home;
    LoopbackServer server;
    ManualRunLoop loop;
    ManualClock clock{fromUnixSeconds(1'760'000'000)};
    std::shared_ptr<FixedCredential> credential = std::make_shared<FixedCredential>();
    std::atomic<int> usageRequests{0};
    std::atomic<int> profileRequests{0};
    std::string usageBody = R"({"five_hour":{"utilization":42.5,"resets_at":"2025-10-09T12:00:00Z"},
                               "seven_day":{"utilization":10},
                               "extra_usage":{"is_enabled":true,"currency":"USD","used_credits":250}})";
    int usageStatus = 200;
    int usageDelayMs = 0;
    std::string profileBody = kProfile;
    std::string lastAuthorization;
    std::string lastBeta;
    std::unique_ptr<ClaudeOAuthUsage> reader;

    Harness() {
        LocalFileStore::ensureDirectories();
        server.server().Get("/api/oauth/usage", [this](const httplib::Request& req, httplib::Response& res) {
            ++usageRequests;
            std::this_thread::sleep_for(std::chrono::milliseconds(usageDelayMs));
            lastAuthorization = req.get_header_value("Authorization");
            lastBeta = req.get_header_value("anthropic-beta");
            res.status = usageStatus;
            res.set_content(usageBody, "application/json");
        });
        server.server().Get("/api/oauth/profile", [this](const httplib::Request&, httplib::Response& res) {
            ++profileRequests;
            res.set_content(profileBody, "application/json");
        });
        EXPECT_TRUE(server.start());
        home.setEnv("LUMETRA_CLAUDE_API_BASE", server.baseURL());
        credential->text = credentialJSON((1'760'000'000 + 3600) * 1000.0);
        ClaudeOAuthUsage::Dependencies deps;
        deps.credentials = credential;
        deps.clock = &clock;
        deps.scopeStart = [](const std::string&, Date now) { return now; };
        deps.transport = [](HttpRequest request) {
            request.timeout = std::chrono::milliseconds(500);
            return HttpClient::shared().send(request);
        };
        reader = std::make_unique<ClaudeOAuthUsage>(loop, deps);
    }
    // A handler still answering a request the reader gave up on uses the fields below.
    ~Harness() { server.stop(); }

    std::vector<UsageSnapshot> read() {
        bool done = false;
        std::vector<UsageSnapshot> rows;
        reader->fetch([&](std::vector<UsageSnapshot> r) {
            rows = std::move(r);
            done = true;
        });
        EXPECT_TRUE(loop.runUntil([&] { return done; }, Seconds(10)));
        return rows;
    }
};

} // namespace

TEST(ClaudeOAuthUsage, SuccessfulReadVerifiesTheAccountAndStampsRows) {
    Harness h;
    auto rows = h.read();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(h.reader->lastStatus(), Status::ok(2));
    EXPECT_EQ(h.reader->lastStatus()->label(), "ok (2 windows)");
    EXPECT_EQ(h.lastAuthorization, std::string("Bearer ") + kToken);
    EXPECT_EQ(h.lastBeta, "oauth-2025-04-20");
    ASSERT_TRUE(rows[0].accountKey);
    EXPECT_EQ(rows[0].accountKey->size(), 24u);
    EXPECT_EQ(h.reader->accountKey(), rows[0].accountKey);
    EXPECT_EQ(h.reader->subscriptionType(), "max");
    EXPECT_EQ(h.reader->rateLimitTier(), "default_claude_max_5x");
    EXPECT_EQ(h.reader->personalTierLabel(), "Max 5x");
    EXPECT_TRUE(h.reader->identityStartedAt());
    EXPECT_FALSE(rows[0].planType);
    EXPECT_TRUE(h.reader->lastExtraUsage());

    // A second read within 300 s does not ask for the profile again.
    h.read();
    EXPECT_EQ(h.profileRequests.load(), 1);
    EXPECT_EQ(h.usageRequests.load(), 2);
}

TEST(ClaudeOAuthUsage, FailuresEndInTheirStatus) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> setup;
        Status status;
        int usageRequests;
    } cases[] = {
        {"no credential", [](Harness& h) { h.credential->text.reset(); }, Status::noCredential(), 0},
        {"malformed credential", [](Harness& h) { h.credential->text = "{not json"; }, Status::noCredential(),
         0},
        {"missing token", [](Harness& h) { h.credential->text = R"({"claudeAiOauth":{"expiresAt":1}})"; },
         Status::noCredential(), 0},
        {"expires within 60 s",
         [](Harness& h) { h.credential->text = credentialJSON((1'760'000'000 + 59) * 1000.0); },
         Status::tokenExpired(), 0},
        {"rate limited", [](Harness& h) { h.usageStatus = 429; }, Status::httpError(429), 1},
        {"garbage", [](Harness& h) { h.usageBody = "<html>"; }, Status::parseError(), 1},
        {"no windows", [](Harness& h) { h.usageBody = "{}"; }, Status::parseError(), 1},
    };
    for (const auto& c : cases) {
        Harness h;
        c.setup(h);
        auto rows = h.read();
        EXPECT_TRUE(rows.empty()) << c.what;
        EXPECT_EQ(h.reader->lastStatus(), c.status) << c.what;
        EXPECT_EQ(h.usageRequests.load(), c.usageRequests) << c.what;
        EXPECT_FALSE(h.reader->lastExtraUsage()) << c.what;
    }
    EXPECT_EQ(Status::noCredential().label(), "no Claude Code credential in credentials file");
    EXPECT_EQ(Status::httpError(403).label(), "HTTP 403");
}

TEST(ClaudeOAuthUsage, SlowServerIsANetworkError) {
    Harness h;
    h.usageDelayMs = 1500;
    h.read();
    ASSERT_TRUE(h.reader->lastStatus());
    EXPECT_EQ(h.reader->lastStatus()->kind, Status::Kind::networkError);
}

TEST(ClaudeOAuthUsage, UltraAccountWithoutFiveHourWindowMarksWeeklyRows) {
    Harness h;
    h.profileBody = R"({"account":{"uuid":"6f9619ff-8b86-d011-b42d-00c04fc964ff"},
        "organization":{"uuid":"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9","organization_type":"claude_ultra"}})";
    h.usageBody = R"({"five_hour":null,"seven_day":{"utilization":30,"resets_at":1760100000},
                      "seven_day_overall":{"utilization":31}})";
    auto rows = h.read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].windowKind, WindowKind::sevenDay);
    EXPECT_EQ(rows[0].claudeFiveHourLimitAbsent, true);
    EXPECT_EQ(rows[0].planType, "ultra");
    EXPECT_EQ(h.reader->personalTierLabel(), "Ultra");
}

TEST(ClaudeOAuthUsage, MaxTwentyTimesTierCountsAsUltra) {
    Harness h;
    h.profileBody = std::string(kProfile).replace(std::string(kProfile).find("5x"), 2, "20x");
    auto rows = h.read();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].planType, "ultra");
    EXPECT_EQ(h.reader->subscriptionType(), "ultra");
}

TEST(ClaudeOAuthUsage, UltraDecisionTable) {
    using Profile = ClaudeAccountIdentity::Profile;
    using O = std::optional<std::string>;
    auto credential = [](O subscription, O tier) {
        ClaudeOAuthUsage::Credential c;
        c.subscriptionType = subscription;
        c.rateLimitTier = tier;
        return c;
    };
    struct Case {
        std::optional<Profile> profile;
        ClaudeOAuthUsage::Credential credential;
        bool ultra;
    } cases[] = {
        {Profile{"k", "claude_ultra", std::nullopt}, credential({}, {}), true},
        {Profile{"k", "claude_max", "default_claude_max_20x"}, credential({}, {}), true},
        {Profile{"k", "claude_max", "default_claude_max_5x"}, credential({}, {}), false},
        {Profile{"k", std::nullopt, "x_ultra_y"}, credential({}, {}), true},
        {Profile{"k", std::nullopt, "default_claude_max_20x"}, credential("ultra", {}), false},
        {Profile{"k", "claude_pro", ""}, credential(" Ultra ", {}), true},
        {std::nullopt, credential({}, "tier-ultra"), true},
        {std::nullopt, credential("max", "default_claude_max_20x"), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ClaudeOAuthUsage::isUltra(cases[i].profile, cases[i].credential), cases[i].ultra) << i;
}

TEST(ClaudeOAuthUsage, TheTokenNeverReachesTheLog) {
    Harness h;
    h.read();
    h.usageStatus = 401;
    h.read();
    AppLogger::shared().flush();
    std::string log = lumetra::testing::readText(h.home.dataFolder() / "logs/app.log");
    EXPECT_NE(log.find("Claude OAuth usage keys: extra_usage,five_hour,seven_day"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
}
