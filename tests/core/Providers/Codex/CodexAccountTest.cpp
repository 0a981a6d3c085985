/*
 * Exercises Codex account detection and the reset-credits client inside a temporary HOME holding a
 * hand-written .codex/auth.json. One test derives identity keys, labels and credential keys from
 * the file's account id and token claims, and another checks which expiry formats parseDate
 * accepts. A third points the client at a loopback HTTP server through LUMETRA_CHATGPT_API_BASE
 * and replays status and body pairs. It checks the request headers and confirms that nothing is
 * sent when the account changed or no codex is on the search path. It ends by waiting on the live
 * client's asynchronous fetch.
 */
#include "core/Providers/Codex/CodexAccount.h"
#include "core/Platform/Crypto.h"
#include "core/Providers/Codex/CodexResetCredits.h"
#include "support/CodexAuth.h"
#include "support/FakeCodex.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <atomic>
#include <future>

using namespace lumetra;
using namespace lumetra::testing;
using json = nlohmann::json;

namespace {

// Unsigned tokens with different claims: one has a top-level email and expiry, the other nests the
// email under a profile claim, so the tests can tell which claim supplies the label.
const std::string kMailToken = unsignedJWT({{"email", "dev@example.com"}, {"exp", 4102444800}});
const std::string kProfileToken =
    unsignedJWT({{"https://api.openai.com/profile", {{"email", "profile@example.com"}}}});

// Expected credential key when no account id is usable: "token:" followed by the base64 of the
// SHA-256 digest of the whole token text.
std::string digestKey(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    return "token:" + Crypto::base64Encode(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

} // namespace

TEST(CodexAccount, IdentityAndCredentialKeys) {
    struct Case {
        const char* name;
        std::optional<std::string> authFile; // none: no file
        std::optional<std::string> key, label, credentialKey;
    };
    // Builds an auth file in chatgpt mode around the given tokens object.
    auto file = [](const json& tokens) { return json{{"auth_mode", "chatgpt"}, {"tokens", tokens}}.dump(); };
    // A non-empty string account id gives the key account:<id>, with the label taken from the
    // token's email. Without one, the email becomes the key and the credential key falls back to
    // the token digest. An empty account id gives no identity at all, while a numeric one is
    // ignored. An unparsable token leaves the label "Codex account", and an empty token gives no
    // credential key.
    const Case cases[] = {
        {"account id and e-mail claim", file({{"account_id", "acct-1"}, {"access_token", kMailToken}}),
         "acct-1", "dev@example.com", "account:acct-1"},
        {"no account id", file({{"access_token", kMailToken}}), "dev@example.com", "dev@example.com",
         digestKey(kMailToken)},
        {"profile claim", file({{"access_token", kProfileToken}}), "profile@example.com",
         "profile@example.com", digestKey(kProfileToken)},
        {"empty account id does not fall back", file({{"account_id", ""}, {"access_token", kMailToken}}),
         std::nullopt, std::nullopt, digestKey(kMailToken)},
        {"numeric account id", file({{"account_id", 42}, {"access_token", kMailToken}}), "dev@example.com",
         "dev@example.com", digestKey(kMailToken)},
        {"malformed token with account id", file({{"account_id", "acct-2"}, {"access_token", "not-a-jwt"}}),
         "acct-2", "Codex account", "account:acct-2"},
        {"empty token", file({{"account_id", "acct-3"}, {"access_token", ""}}), "acct-3", "Codex account",
         std::nullopt},
        {"no tokens object", json{{"tokens", "x"}}.dump(), std::nullopt, std::nullopt, std::nullopt},
        {"not JSON", "{", std::nullopt, std::nullopt, std::nullopt},
        {"no file", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh HOME per case keeps an auth file from an earlier case from leaking in.
        TempHome home;
        if (c.authFile)
            home.write(".codex/auth.json", *c.authFile);
        auto identity = CodexAccount::current();
        EXPECT_EQ(identity ? std::optional(identity->key) : std::nullopt, c.key) << c.name;
        EXPECT_EQ(identity ? std::optional(identity->label) : std::nullopt, c.label) << c.name;
        // The credential key is read through the live reset-credits client, so the same auth file
        // drives both identity and client key.
        EXPECT_EQ(CodexResetCreditsClient::live().currentKey(), c.credentialKey) << c.name;
    }
    // 32 digest bytes base64-encode to 4 * ceil(32 / 3) = 44 characters, after the 6-character
    // "token:" prefix.
    EXPECT_EQ(digestKey(kMailToken).size(), 6u + 44u);
}

TEST(CodexResetCredits, ExpiryDates) {
    // Only a T separator with a Z suffix parses, and fractional seconds are dropped. An offset, a
    // space separator or empty text give no date.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2026-01-02T03:04:05Z", 1767323045},
        {"2026-01-02T03:04:05.678Z", 1767323045},
        {"2026-01-02T03:04:05+00:00", std::nullopt},
        {"2026-01-02 03:04:05Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        auto date = CodexResetCreditsClient::parseDate(text);
        EXPECT_EQ(date ? std::optional(toUnixSeconds(*date)) : std::nullopt, seconds) << text;
    }
}

TEST(CodexResetCredits, RequestAgainstALoopbackServer) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<CodexResetCredits> expected;
    };
    const Date first = fromUnixSeconds(1767323045), second = fromUnixSeconds(1767409445);
    // A reply's available_count wins over counting credits. Otherwise only credits whose status is
    // exactly lowercase "available" are counted, so here the capitalised, used and status-less
    // ones are left out, giving 2. Their expiry dates are sorted, with the .250 fraction truncated
    // to first; second is 86400 seconds later. An offset expiry is dropped while its credit still
    // counts. A null credits list gives zero, while wrong JSON types, non-200 statuses and
    // non-JSON bodies give no result.
    const Case cases[] = {
        {"count without credits", 200, R"({"available_count":3,"credits":[]})", CodexResetCredits{3, {}}},
        {"count from available credits, sorted", 200,
         R"({"credits":[{"status":"available","expires_at":"2026-01-03T03:04:05Z"},
                        {"status":"Available","expires_at":"2026-01-01T00:00:00Z"},
                        {"status":"available","expires_at":"2026-01-02T03:04:05.250Z"},
                        {"status":"used","expires_at":"2026-01-01T00:00:00Z"},
                        {"expires_at":"2026-01-01T00:00:00Z"}]})",
         CodexResetCredits{2, {first, second}}},
        {"offset expiry dropped, credit still counted", 200,
         R"({"credits":[{"status":"available","expires_at":"2026-01-02T03:04:05+01:00"}]})",
         CodexResetCredits{1, {}}},
        {"reply count wins over dates", 200,
         R"({"available_count":5,"credits":[{"status":"available","expires_at":"2026-01-02T03:04:05Z"}]})",
         CodexResetCredits{5, {first}}},
        {"null credits", 200, R"({"credits":null})", CodexResetCredits{0, {}}},
        {"count as text", 200, R"({"available_count":"3"})", std::nullopt},
        {"status as number", 200, R"({"credits":[{"status":1}]})", std::nullopt},
        {"no content", 204, "", std::nullopt},
        {"server error", 500, R"({"available_count":3})", std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
    };
    FakeCodex fake; // puts a codex on the search path
    fake.home().write(".codex/auth.json",
                      json{{"tokens", {{"account_id", "acct-1"}, {"access_token", kMailToken}}}}.dump());
    LoopbackServer loopback;
    // Counts requests so the test can later prove that refused fetches sent nothing.
    std::atomic<int> requests{0};
    std::string answerBody;
    int answerStatus = 200;
    // Headers of the most recent request, checked once the loop is done.
    httplib::Headers seen;
    loopback.server().Get("/backend-api/wham/rate-limit-reset-credits",
                          [&](const httplib::Request& request, httplib::Response& response) {
                              // The handler answers with whatever status and body the current case
                              // set before the fetch.
                              ++requests;
                              seen = request.headers;
                              response.status = answerStatus;
                              response.set_content(answerBody, "application/json");
                          });
    ASSERT_TRUE(loopback.start());
    // Redirects the client's API base to the loopback server.
    fake.home().setEnv("LUMETRA_CHATGPT_API_BASE", loopback.baseURL());

    for (const auto& c : cases) {
        answerStatus = c.status;
        answerBody = c.body;
        // The key matches the account id in auth.json, so each case reaches the server.
        EXPECT_EQ(CodexResetCreditsClient::fetchForAccount("account:acct-1"), c.expected) << c.name;
    }
    EXPECT_EQ(seen.find("Authorization")->second, "Bearer " + kMailToken);
    EXPECT_EQ(seen.find("ChatGPT-Account-ID")->second, "acct-1");
    EXPECT_EQ(seen.find("OpenAI-Beta")->second, "codex-1");
    EXPECT_EQ(seen.find("originator")->second, "Codex Desktop");

    // A changed account, or no codex on the search path, sends nothing.
    int before = requests;
    EXPECT_EQ(CodexResetCreditsClient::fetchForAccount("account:someone-else"), std::nullopt);
    fake.removeFromPath();
    EXPECT_EQ(CodexResetCreditsClient::fetchForAccount("account:acct-1"), std::nullopt);
    EXPECT_EQ(requests, before);

    // The live client completes in the background.
    fake.home().setEnv("PATH", (fake.home().path() / "fake-bin").string());
    answerStatus = 200;
    answerBody = R"({"available_count":1})";
    auto client = CodexResetCreditsClient::live();
    std::promise<std::optional<CodexResetCredits>> done;
    // fetch reports through a callback; the promise turns that into a future the test can wait on
    // with a timeout.
    client.fetch(*client.currentKey(),
                 [&](std::optional<CodexResetCredits> result) { done.set_value(result); });
    auto future = done.get_future();
    // The ten-second bound makes a callback that never fires fail the test instead of hanging it.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), (CodexResetCredits{1, {}}));
}
