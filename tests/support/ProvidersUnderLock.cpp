/*
 * Runs the Claude, Codex, Grok and Copilot providers and the settings store on one run loop and
 * counts how the loop's thread fares while another party may hold the journal's lock. Fake sources
 * stand in for the network, so each provider reports without any outside calls. WatchedQueue
 * counts the loop thread's synchronous waits on the stores' queues, FlockCalls counts flock calls,
 * and timers record heartbeats and reports that land while `locked()` is true. The thread is
 * watched only for the duration of runUntil.
 */
#include "support/ProvidersUnderLock.h"

#include "core/Platform/Crypto.h"
#include "core/Platform/SerialQueue.h"
#include "core/Providers/Claude/ClaudeProvider.h"
#include "core/Providers/Codex/CodexProvider.h"
#include "core/Providers/Copilot/CopilotProvider.h"
#include "core/Providers/Grok/GrokProvider.h"
#include "core/Storage/CopilotQuotaStateStore.h"
#include "core/Storage/SettingsStore.h"
#include "support/FlockCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

// The thread whose lock calls and queue waits are counted; none while no run is watched.
std::atomic<std::thread::id> g_watchedThread{};

} // namespace

namespace lumetra::testing::ProvidersUnderLock {

using json = nlohmann::json;

namespace {

// A store's serial queue that counts the times the watched thread waits for it.
class WatchedQueue final : public TaskQueue {
public:
    // m_waits refers to a counter owned by run. run declares that counter before the stores, so it
    // outlives their queues.
    WatchedQueue(std::string name, std::atomic<int>& waits) : m_queue(std::move(name)), m_waits(waits) {}

    void async(Task task) override { m_queue.async(std::move(task)); }
    // Only syncRun is counted, because async never makes the caller wait.
    void syncRun(Task task) override {
        if (g_watchedThread.load() == std::this_thread::get_id())
            ++m_waits;
        m_queue.syncRun(std::move(task));
    }
    bool isCurrent() const override { return m_queue.isCurrent(); }

private:
    SerialQueue m_queue;
    std::atomic<int>& m_waits;
};

// Remaining is the complement of used, so used 12 gives remaining 88. Each reading gets a fresh
// random id.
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

} // namespace

// The windows last 300 minutes (five hours) and 10080 minutes (one week).
json codexScript() {
    auto window = [](double used, double minutes) {
        return json{{"usedPercent", used}, {"windowDurationMins", minutes}, {"resetsAt", 1900000000}};
    };
    json bucket = {{"limitId", "codex"},
                   {"primary", window(10, 300)},
                   {"secondary", window(20, 10080)},
                   {"planType", "plus"}};
    // The text holds {id} unquoted, which is not valid JSON, so the reply is put together as a
    // string and never parsed here.
    std::string reply = R"({"id":{id},"result":)" + json{{"rateLimits", bucket}}.dump() + "}\n";
    return json{{"replies", {{"account/rateLimits/read", json::array({json::array({reply})})}}}};
}
// The locals are destroyed in reverse order on return: the providers first, then the stores and
// their queues, and last the wait counter.
Result run(MeasuredRunLoop& loop, const std::filesystem::path& folder, const std::function<bool()>& locked) {
    std::filesystem::create_directories(folder);
    // The loop runs on this thread (runUntil below).
    const auto loopThread = std::this_thread::get_id();
    std::atomic<int> queueWaits{0};
    auto store = std::make_unique<SnapshotStore>(
        folder / "snapshots.ndjson", loop, std::make_shared<WatchedQueue>("test.snapshots", queueWaits));
    SettingsStore settings(loop, folder / "settings.json",
                           std::make_shared<WatchedQueue>("test.settings", queueWaits));
    CopilotQuotaStateStore quotaState(folder / "copilot-quota-state.json");

    Result result;
    std::set<Provider> reported; // on the loop's thread only
    // Makes one callback for each provider. An empty batch is ignored, so it neither marks the
    // provider as reported nor counts as a report made under the lock.
    auto onUpdate = [&](Provider provider) {
        return [&, provider](std::vector<UsageSnapshot> readings) {
            if (readings.empty())
                return;
            reported.insert(provider);
            if (locked())
                ++result.reportsWhileLocked;
        };
    };

    // The account-limits reader answers on the loop, as the real one does.
    ClaudeProvider::Sources claudeSources;
    // The completion is posted rather than called, so the readings arrive on a later turn of the
    // loop, outside the fetch call.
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

    // The same fixed token serves Grok and Copilot. Their fetchers stamp readings with the clock
    // they are handed.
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
    // Saves retentionDays 31 through 42, one value per tick. After the twelfth edit the timer
    // keeps firing but does nothing until it is cancelled.
    auto editing = loop.scheduleRepeating(Seconds(0.1), [&] {
        if (edits >= 12)
            return;
        AppSettings value;
        value.retentionDays = 30 + ++edits;
        settings.scheduleSave(value);
    });
    // Fires every 20 ms. A count of zero while the lock was held would mean the loop stopped
    // turning during that time.
    auto beating = loop.scheduleRepeating(Seconds(0.02), [&] {
        if (locked())
            ++result.beatsWhileLocked;
    });

    const std::set<Provider> all = {Provider::claude, Provider::codex, Provider::grok, Provider::copilot};
    // The FlockCalls counts are read before and after the run, and only the difference is
    // reported.
    const int lockCallsBefore = FlockCalls::watched();
    const int allLockCallsBefore = FlockCalls::all();
    g_watchedThread = loopThread;
    FlockCalls::watch(loopThread);
    // Returns false when the 20-second timeout comes first, for example when a provider never
    // reports.
    result.finished = loop.runUntil([&] { return reported == all && edits >= 12; }, Seconds(20));
    FlockCalls::watch(std::thread::id());
    g_watchedThread = std::thread::id();
    result.lockCallsOnLoop = FlockCalls::watched() - lockCallsBefore;
    result.lockCalls = FlockCalls::all() - allLockCallsBefore;
    result.queueWaitsOnLoop = queueWaits.load();
    // The timers are cancelled before the flush so that no new edit is queued behind it.
    loop.cancel(editing);
    loop.cancel(beating);
    EXPECT_TRUE(settings.flushPending());
    codexProvider->stop();
    return result;
}

} // namespace lumetra::testing::ProvidersUnderLock
