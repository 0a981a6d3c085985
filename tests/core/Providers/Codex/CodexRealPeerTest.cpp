// Our provider against the real `codex app-server` (npm @openai/codex in the checkout's .peers folder).
#include "core/Platform/ManualRunLoop.h"
#include "core/Providers/Codex/CodexProvider.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/Shell.h"
#include "support/CodexAuth.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace lumetra;
using namespace lumetra::testing;
using json = nlohmann::json;
namespace fs = std::filesystem;
using State = ProviderHealth::State;

namespace {

// The executables installed under .peers, found two folders above the fixtures folder that
// LUMETRA_FIXTURES names.
fs::path peerFolder() {
    return fs::path(LUMETRA_FIXTURES).parent_path().parent_path() / ".peers/node_modules/.bin";
}

// A temporary HOME whose search path holds the real codex and node, and nothing of the user's.
struct RealCodex {
    // Holds HOME and the environment changes for the fixture's lifetime.
    TempHome home;
    // Manual loop: timers fire only when the test runs or advances it.
    ManualRunLoop loop;
    std::unique_ptr<SnapshotStore> store;
    // One entry per provider callback. The tests wait on its size to know a reading or error has
    // arrived.
    std::vector<std::vector<UsageSnapshot>> updates;
    std::shared_ptr<CodexProvider> provider;

    RealCodex() {
        // Only the peer folder and system folders are searched, so no codex or node from the
        // user's setup is found.
        home.setEnv("PATH", peerFolder().string() + ":/usr/local/bin:/usr/bin:/bin");
        // With CODEX_HOME unset, the CLI falls back to the .codex folder inside the temporary
        // HOME, where the signed-in test writes its config and auth files.
        home.setEnv("CODEX_HOME", std::nullopt);
        // Creates the app folders under the temporary HOME before the store opens its file there.
        LocalFileStore::ensureDirectories();
        store = std::make_unique<SnapshotStore>(home.dataFolder() / "snapshots.ndjson", loop);
        provider = CodexProvider::create(*store, loop); // the real account, config and session readers
    }
    // Stops the provider while the store and loop it was built on still exist. The members are
    // then destroyed in reverse order, provider first.
    ~RealCodex() { provider->stop(); }
    void start() {
        provider->start(
            [this](std::vector<UsageSnapshot> snapshots) { updates.push_back(std::move(snapshots)); });
    }
    int restartsLogged() {
        // Flushes buffered log lines to the file before counting.
        AppLogger::shared().flush();
        std::string text = readText(home.dataFolder() / "logs" / "app.log");
        int count = 0;
        // Restarts the search one character past each match, so each log line is counted once.
        for (auto at = text.find("restarting codex app-server"); at != std::string::npos;
             at = text.find("restarting codex app-server", at + 1))
            ++count;
        return count;
    }
};

// Runs before RealCodex changes PATH, so node is looked up on the test process's own PATH.
bool peerPresent() {
    return fs::exists(peerFolder() / "codex") && Shell::which("node");
}

} // namespace

// With no auth file the CLI answers with errors. The provider must settle in error health and
// restart the child only once.
TEST(CodexRealPeer, SignedOutEndsInErrorHealthWithoutARestartLoop) {
    if (!peerPresent())
        GTEST_SKIP() << "the real Codex CLI is not installed in .peers (scripts/setup --tests installs it)";
    RealCodex codex;
    codex.start();
    ASSERT_EQ(codex.provider->health().detail, "app-server running");
    // The first error reply restarts the child once; the restarted child's error waits for the cooldown.
    ASSERT_TRUE(codex.loop.runUntil([&] { return codex.updates.size() >= 2; }, Seconds(60)))
        << codex.provider->health().detail;
    // Three more minutes of loop time, each of which must bring a fresh update. The restart count
    // still being 1 afterwards shows the errors did not trigger repeated restarts.
    for (int tick = 0; tick < 3; ++tick) {
        std::size_t before = codex.updates.size();
        codex.loop.advance(Seconds(60));
        ASSERT_TRUE(codex.loop.runUntil([&] { return codex.updates.size() > before; }, Seconds(30)));
    }
    auto health = codex.provider->health();
    EXPECT_EQ(health.state, State::error);
    EXPECT_EQ(health.detail, "app-server error");
    EXPECT_FALSE(health.lastError.value_or("").empty());
    EXPECT_EQ(codex.restartsLogged(), 1);
    // Error updates put nothing in the snapshot journal.
    EXPECT_TRUE(codex.store->all().empty());
}

TEST(CodexRealPeer, SignedInJournalsRealReadings) {
    if (!peerPresent())
        GTEST_SKIP() << "the real Codex CLI is not installed in .peers (scripts/setup --tests installs it)";
    RealCodex codex;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    LoopbackServer backend;
    // Only the usage read is answered; everything else the CLI asks for gets 404.
    backend.server().Get("/backend-api/wham/usage",
                         [&](const httplib::Request&, httplib::Response& response) {
                             auto window = [&](int used, int seconds) {
                                 return json{{"used_percent", used},
                                             {"limit_window_seconds", seconds},
                                             {"reset_after_seconds", 3600},
                                             {"reset_at", now + 3600}};
                             };
                             json body = {{"plan_type", "plus"},
                                          {"rate_limit",
                                           {{"allowed", true},
                                            {"limit_reached", false},
                                            {"primary_window", window(42, 18000)},
                                            {"secondary_window", window(7, 604800)}}}};
                             response.set_content(body.dump(), "application/json");
                         });
    ASSERT_TRUE(backend.start());
    // Points the CLI's base URL at the loopback server and turns its analytics off.
    codex.home.write(".codex/config.toml", "chatgpt_base_url = \"" + backend.baseURL() +
                                               "/backend-api/\"\n\n[analytics]\nenabled = false\n");
    // The same unsigned token serves as id and access token, valid for a day. Its account id claim
    // is what the journal later shows as accountKey.
    std::string token = unsignedJWT({{"exp", now + 86400},
                                     {"iat", now},
                                     {"email", "dev@example.com"},
                                     {"https://api.openai.com/auth", {{"chatgpt_account_id", "acct-1"}}}});
    char refreshed[32];
    std::time_t t = static_cast<std::time_t>(now);
    // last_refresh as UTC text to the second; its 20 characters fit the 32-byte buffer.
    std::strftime(refreshed, sizeof refreshed, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    codex.home.write(".codex/auth.json", json{{"auth_mode", "chatgpt"},
                                              {"OPENAI_API_KEY", nullptr},
                                              {"tokens",
                                               {{"id_token", token},
                                                {"access_token", token},
                                                {"refresh_token", "unused"},
                                                {"account_id", "acct-1"}}},
                                              {"last_refresh", refreshed}}
                                             .dump());

    codex.start();
    ASSERT_TRUE(codex.loop.runUntil([&] { return !codex.updates.empty(); }, Seconds(60)))
        << codex.provider->health().detail << " " << codex.provider->health().lastError.value_or("");
    auto journal = codex.store->all().copy();
    // One entry per window, primary first, with used values 42 and 7 taken straight from the
    // backend.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].windowKind, WindowKind::fiveHour);
    EXPECT_EQ(journal[0].usedPercent, 42);
    EXPECT_EQ(journal[1].windowKind, WindowKind::sevenDay);
    EXPECT_EQ(journal[1].usedPercent, 7);
    EXPECT_EQ(journal[0].accountKey, "acct-1");
    // A 300-minute window on a full read makes the five-hour flag true.
    EXPECT_EQ(journal[0].codexHasFiveHourLimit, true);
    EXPECT_EQ(journal[0].source, "codex.app-server");
    EXPECT_EQ(codex.provider->health().state, State::connected);
    EXPECT_EQ(codex.provider->health().detail, "2 windows");
}
