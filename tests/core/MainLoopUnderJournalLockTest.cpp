#include "core/Platform/Crypto.h"
#include "core/Platform/SerialQueue.h"
#include "core/Providers/Claude/ClaudeProvider.h"
#include "core/Providers/Codex/CodexProvider.h"
#include "core/Providers/Copilot/CopilotProvider.h"
#include "core/Providers/Grok/GrokProvider.h"
#include "core/Storage/CopilotQuotaStateStore.h"
#include "core/Storage/SettingsStore.h"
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
// What one run of the providers and the settings store saw on the loop's thread.
struct RunResult {
    bool finished = false;
    int beatsWhileLocked = 0;
    std::optional<Steady::time_point> firstReport;
};

// Runs the four providers and the settings store over `folder` on `loop` until every provider reported a
// reading and twelve settings edits were handed over, 100 ms apart. The stores are gone, their queues
// finished, when it returns.
RunResult runProviders(MeasuredRunLoop& loop, const std::filesystem::path& folder,
                       Steady::time_point lockedAt) {
    std::filesystem::create_directories(folder);
    auto store = std::make_unique<SnapshotStore>(folder / "snapshots.ndjson", loop,
                                                 std::make_shared<SerialQueue>("test.snapshots"));
    SettingsStore settings(loop, folder / "settings.json", std::make_shared<SerialQueue>("test.settings"));
    CopilotQuotaStateStore quotaState(folder / "copilot-quota-state.json");

    RunResult result;
    std::set<Provider> reported; // on the loop's thread only
    auto onUpdate = [&](Provider provider) {
        return [&, provider](std::vector<UsageSnapshot> readings) {
            if (readings.empty())
                return;
            reported.insert(provider);
            if (!result.firstReport)
                result.firstReport = Steady::now();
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

    // Settings edits every 100 ms, and a heartbeat that shows whether the loop kept turning.
    int edits = 0;
    auto editing = loop.scheduleRepeating(Seconds(0.1), [&] {
        if (edits >= 12)
            return;
        AppSettings value;
        value.retentionDays = 30 + ++edits;
        settings.scheduleSave(value);
    });
    auto beating = loop.scheduleRepeating(Seconds(0.02), [&] {
        if (Steady::now() - lockedAt < 1900ms)
            ++result.beatsWhileLocked;
    });

    const std::set<Provider> all = {Provider::claude, Provider::codex, Provider::grok, Provider::copilot};
    result.finished = loop.runUntil([&] { return reported == all && edits >= 12; }, Seconds(20));
    loop.cancel(editing);
    loop.cancel(beating);
    EXPECT_TRUE(settings.flushPending());
    codexProvider->stop();
    return result;
}

} // namespace

// While another process holds the journal's lock for 2 s, the providers and the settings store keep the
// loop's thread free: no task on it takes more than 5 ms, and every reading is in the journal afterwards.
TEST(MainLoopUnderJournalLock, NoTaskWaitsAndNoReadingIsLost) {
    FakeCodex codex(codexScript());
    TempHome& home = codex.home();
    // A first run, with the lock free, loads the code and the libraries it uses: the time the system takes
    // to page them in is no wait of the design's.
    MeasuredRunLoop warmUp;
    ASSERT_TRUE(runProviders(warmUp, home.path() / "warm-up", Steady::now()).finished);

    const auto folder = home.dataFolder();
    std::filesystem::create_directories(folder);
    JournalLockHolder holder(folder / "snapshots.ndjson", 2.0);
    if (!holder.held())
        GTEST_SKIP() << "flock (util-linux) is not installed; the second process needs it";
    MeasuredRunLoop loop;
    const auto lockedAt = Steady::now();
    RunResult run = runProviders(loop, folder, lockedAt);
    ASSERT_TRUE(run.finished) << "every provider reports once the lock is free";
    holder.waitForRelease();

    EXPECT_LE(loop.longest(), 5ms) << "the longest of " << loop.tasks() << " tasks on the loop's thread ("
                                   << loop.longestDetail() << ")";
    EXPECT_GE(run.beatsWhileLocked, 20) << "the loop kept turning while the lock was held";
    ASSERT_TRUE(run.firstReport);
    EXPECT_GE(*run.firstReport - lockedAt, 1500ms) << "the readings waited for the lock, not the loop";

    // Every reading landed once the lock was free.
    SnapshotStore journal(folder / "snapshots.ndjson");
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
    EXPECT_EQ(SettingsStore(loop, folder / "settings.json").load().retentionDays, 42);
}
