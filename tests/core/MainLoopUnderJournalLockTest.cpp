#include "Platform/Crypto.h"
#include "Platform/SerialQueue.h"
#include "Providers/Claude/ClaudeProvider.h"
#include "Providers/Codex/CodexProvider.h"
#include "Providers/Copilot/CopilotProvider.h"
#include "Providers/Grok/GrokProvider.h"
#include "Storage/CopilotQuotaStateStore.h"
#include "Storage/SettingsStore.h"
#include "support/FakeCodex.h"
#include "support/JournalLockHolder.h"
#include "support/MeasuredRunLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lumetra;
using namespace lumetra::testing;
using namespace std::chrono_literals;
using json = nlohmann::json;
using Steady = std::chrono::steady_clock;

namespace {

UsageSnapshot reading(Provider provider, WindowKind kind, Date at, double used, std::string source,
                      std::optional<std::string> key = std::nullopt) {
    UsageSnapshot s;
    s.id = Crypto::randomUUID();
    s.provider = provider;
    s.timestamp = at;
    s.windowKind = kind;
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.accountKey = std::move(key);
    s.source = std::move(source);
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

// One `codex app-server` rate-limits reply with a five-hour and a weekly window.
json codexScript() {
    auto window = [](double used, double minutes) {
        return json{{"usedPercent", used}, {"windowDurationMins", minutes}, {"resetsAt", 1900000000}};
    };
    json bucket = {{"limitId", "codex"},
                   {"primary", window(10, 300)},
                   {"secondary", window(20, 10080)},
                   {"planType", "plus"}};
    std::string reply = R"({"id":{id},"result":)" + json{{"rateLimits", bucket}}.dump() + "}\n";
    return json{{"replies", {{"account/rateLimits/read", json::array({json::array({reply})})}}}};
}

} // namespace

// While another process holds the journal's lock for 2 s, the providers and the settings store keep the
// loop's thread free: no task on it takes more than 5 ms, and every reading is in the journal afterwards.
TEST(MainLoopUnderJournalLock, NoTaskWaitsAndNoReadingIsLost) {
    FakeCodex codex(codexScript());
    TempHome& home = codex.home();
    std::filesystem::create_directories(home.dataFolder());
    const auto journalPath = home.dataFolder() / "snapshots.ndjson";
    MeasuredRunLoop loop;
    auto store =
        std::make_unique<SnapshotStore>(journalPath, loop, std::make_shared<SerialQueue>("test.snapshots"));
    SettingsStore settings(loop, home.dataFolder() / "settings.json",
                           std::make_shared<SerialQueue>("test.settings"));
    CopilotQuotaStateStore quotaState(home.dataFolder() / "copilot-quota-state.json");

    JournalLockHolder holder(journalPath, 2.0);
    if (!holder.held())
        GTEST_SKIP() << "flock (util-linux) is not installed; the second process needs it";
    const auto lockedAt = Steady::now();

    // Called on the loop's thread only.
    std::set<Provider> reported;
    std::optional<Steady::time_point> firstReport;
    auto onUpdate = [&](Provider provider) {
        return [&, provider](std::vector<UsageSnapshot> readings) {
            if (readings.empty())
                return;
            reported.insert(provider);
            if (!firstReport)
                firstReport = Steady::now();
        };
    };

    // The account-limits reader answers on the loop, as the real one does.
    ClaudeProvider::Sources claudeSources;
    claudeSources.fetchUsage = [&loop](ClaudeOAuthUsage::Completion completion) {
        loop.post([&loop, completion = std::move(completion)] {
            completion(
                {reading(Provider::claude, WindowKind::fiveHour, loop.now(), 12, "claude.oauth", "acct"),
                 reading(Provider::claude, WindowKind::sevenDay, loop.now(), 30, "claude.oauth", "acct")});
        });
    };
    claudeSources.oauthStatus = [] { return std::optional(ClaudeOAuthUsage::Status::ok(2)); };
    claudeSources.readExtraUsage = [] { return std::optional<ClaudeExtraUsage>(); };
    claudeSources.currentAccountKey = [] { return std::optional<std::string>("acct"); };
    claudeSources.hasCredential = [] { return true; };
    claudeSources.bridgeStatus = [] { return ClaudeBridgeStatus{}; };
    ClaudeProvider claude(*store, loop, claudeSources, {});

    auto token = [] { return std::optional<std::string>("token"); };
    GrokProvider grok(
        loop, *store, token, [](const std::string&, const Clock& clock) -> GrokBilling::FetchResult {
            return reading(Provider::grok, WindowKind::sevenDay, clock.now(), 40, "grok.billing");
        });
    CopilotProvider copilot(
        loop, *store, token,
        [](const std::string&, const Clock& clock) -> CopilotQuota::FetchResult {
            return CopilotQuota::Quota::gauge(
                reading(Provider::copilot, WindowKind::monthly, clock.now(), 55, "copilot.quota"));
        },
        quotaState);

    CodexProvider::Sources codexSources;
    codexSources.accountKey = [] { return std::optional<std::string>("acct-1"); };
    codexSources.readConfig = [] { return CodexConfig{}; };
    codexSources.cachedSession = [] { return std::optional<CodexSessionReader::Live>(); };
    codexSources.refreshMetadata = [] {};
    auto codexProvider = CodexProvider::create(*store, loop, codexSources);

    claude.start(onUpdate(Provider::claude));
    grok.start(onUpdate(Provider::grok));
    copilot.start(onUpdate(Provider::copilot));
    codexProvider->start(onUpdate(Provider::codex));

    // Settings edits every 100 ms while the lock is held, and a heartbeat that shows the loop kept turning.
    int edits = 0, beatsWhileLocked = 0;
    loop.scheduleRepeating(Seconds(0.1), [&] {
        if (edits >= 12)
            return;
        AppSettings value;
        value.retentionDays = 30 + ++edits;
        settings.scheduleSave(value);
    });
    loop.scheduleRepeating(Seconds(0.02), [&] {
        if (Steady::now() - lockedAt < 1900ms)
            ++beatsWhileLocked;
    });

    const std::set<Provider> all = {Provider::claude, Provider::codex, Provider::grok, Provider::copilot};
    ASSERT_TRUE(loop.runUntil([&] { return reported == all && edits >= 12; }, Seconds(20)))
        << reported.size() << " providers reported";
    holder.waitForRelease();
    EXPECT_TRUE(settings.flushPending());
    codexProvider->stop();

    EXPECT_LE(loop.longest(), 5ms) << "the longest of " << loop.tasks() << " tasks on the loop's thread";
    EXPECT_GE(beatsWhileLocked, 20) << "the loop kept turning while the lock was held";
    ASSERT_TRUE(firstReport);
    EXPECT_GE(*firstReport - lockedAt, 1500ms) << "the readings waited for the lock, not the loop";

    // Every reading landed once the lock was free.
    store.reset();
    SnapshotStore journal(journalPath);
    std::map<Provider, std::set<WindowKind>> windows;
    for (const auto& s : journal.all())
        windows[s.provider].insert(s.windowKind);
    EXPECT_EQ(windows, (std::map<Provider, std::set<WindowKind>>{
                           {Provider::claude, {WindowKind::fiveHour, WindowKind::sevenDay}},
                           {Provider::codex, {WindowKind::fiveHour, WindowKind::sevenDay}},
                           {Provider::grok, {WindowKind::sevenDay}},
                           {Provider::copilot, {WindowKind::monthly}},
                       }));
    EXPECT_EQ(journal.all().size(), 6u);
    EXPECT_EQ(logCount(home, "Snapshot lock busy"), 0);
    EXPECT_EQ(SettingsStore(loop, home.dataFolder() / "settings.json").load().retentionDays, 42);
}
