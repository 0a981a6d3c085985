#include "core/Providers/Codex/CodexProvider.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/FakeCodex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace lumetra;
using namespace lumetra::testing;
using json = nlohmann::json;
using namespace std::chrono_literals;
using State = ProviderHealth::State;

namespace {

json window(double used, double minutes) {
    return {{"usedPercent", used}, {"windowDurationMins", minutes}, {"resetsAt", 1900000000}};
}
std::string reply(const json& primary, const json& secondary = nullptr) {
    json bucket = {{"limitId", "codex"}, {"primary", primary}, {"planType", "plus"}};
    if (!secondary.is_null())
        bucket["secondary"] = secondary;
    return R"({"id":{id},"result":)" + json{{"rateLimits", bucket}}.dump() + "}\n";
}
std::string update(const json& primary, const json& secondary = nullptr) {
    json bucket = {{"limitId", "codex"}, {"primary", primary}, {"planType", "plus"}};
    if (!secondary.is_null())
        bucket["secondary"] = secondary;
    return json{{"method", "account/rateLimits/updated"}, {"params", {{"rateLimits", bucket}}}}.dump() + "\n";
}

// A provider over the fake codex, a real journal in a temporary data folder and virtual time.
struct Harness {
    FakeCodex fake;
    ManualRunLoop loop;
    SnapshotStore store{fake.home().dataFolder() / "snapshots.ndjson", loop};
    std::mutex mutex;
    std::optional<std::string> account = "acct-1";
    CodexConfig config;
    std::optional<CodexSessionReader::Live> live;
    std::atomic<int> ingests{0};
    std::vector<std::vector<UsageSnapshot>> updates;
    std::shared_ptr<CodexProvider> provider;

    CodexProvider::Sources sources;

    explicit Harness(const json& script) : fake(script) {
        sources.accountKey = [this] {
            std::lock_guard lock(mutex);
            return account;
        };
        sources.readConfig = [this] {
            std::lock_guard lock(mutex);
            return config;
        };
        sources.cachedSession = [this] {
            ++ingests; // read once per report that gets as far as stamping
            std::lock_guard lock(mutex);
            return live;
        };
        sources.refreshMetadata = [] {};
        provider = CodexProvider::create(store, loop, sources);
    }
    ~Harness() { provider->stop(); }

    void start() {
        provider->start(
            [this](std::vector<UsageSnapshot> snapshots) { updates.push_back(std::move(snapshots)); });
    }
    // A new provider over the same journal, as a relaunch or a changed setting makes.
    void restart() {
        provider->stop();
        updates.clear();
        provider = CodexProvider::create(store, loop, sources);
        start();
    }
    void setAccount(std::optional<std::string> key) {
        std::lock_guard lock(mutex);
        account = std::move(key);
    }
    // Runs main-thread work until `done` holds, then lets stragglers land.
    bool settle(const std::function<bool()>& done) {
        bool ok = loop.runUntil(done, Seconds(5));
        std::this_thread::sleep_for(150ms);
        loop.runPending();
        return ok;
    }
    // Lets work in flight land when there is nothing particular to wait for.
    void idle() {
        std::this_thread::sleep_for(400ms);
        loop.runPending();
    }
    std::vector<UsageSnapshot> journal() { return store.all().copy(); }
    std::string health() { return provider->health().detail; }
    int restartsLogged() {
        AppLogger::shared().flush();
        std::string text = readText(fake.home().dataFolder() / "logs" / "app.log");
        int count = 0;
        for (auto at = text.find("restarting codex app-server"); at != std::string::npos;
             at = text.find("restarting codex app-server", at + 1))
            ++count;
        return count;
    }
};

// Processes this test process has started and not yet reaped, read from the kernel: a child is listed
// from the moment it is spawned.
int childProcesses() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (int pid; children >> pid;)
            ++count;
    }
    return count;
}

json readSequence(std::vector<json> replies) {
    return json{{"replies", {{"account/rateLimits/read", replies}}}};
}

} // namespace

TEST(CodexProvider, MissingOrBrokenExecutable) {
    {
        Harness h(json::object());
        h.fake.removeFromPath();
        EXPECT_FALSE(h.provider->isAvailable());
        h.start();
        EXPECT_EQ(h.provider->health(),
                  (ProviderHealth{State::unavailable, "codex not found in PATH", {}, {}}));
        h.loop.advance(Seconds(120));
        EXPECT_TRUE(h.fake.pids().empty());
    }
    {
        Harness h(json::object());
        auto broken = h.fake.home().path() / "broken-bin";
        std::filesystem::create_directories(broken);
        std::ofstream(broken / "codex") << "#!/nonexistent/interpreter\n";
        ::chmod((broken / "codex").c_str(), 0755);
        h.fake.home().setEnv("PATH", broken.string());
        EXPECT_TRUE(h.provider->isAvailable());
        h.start();
        auto health = h.provider->health();
        EXPECT_EQ(health.state, State::error);
        EXPECT_EQ(health.detail, "failed to start app-server");
        EXPECT_EQ(health.lastError.value_or("").rfind("Failed to start codex app-server: ", 0), 0u);
    }
}

TEST(CodexProvider, RecordsNewReadingsAndSkipsRepeats) {
    const json fiveHour = window(10, 300), weekly = window(20, 10080);
    Harness h(readSequence({
        json::array({reply(fiveHour, weekly)}),        // start: both windows new
        json::array({reply(fiveHour, weekly)}),        // 60 s: a repeat
        json::array({reply(window(11, 300), weekly)}), // 120 s: only the five-hour moved
        json::array({reply(window(11, 300), weekly), update(window(11, 300), weekly)}), // from 180 s
    }));
    h.start();
    EXPECT_EQ(h.health(), "app-server running");
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; }));
    ASSERT_EQ(h.journal().size(), 2u);
    EXPECT_EQ(h.provider->health(),
              (ProviderHealth{State::connected, "2 windows", h.journal()[0].timestamp, {}}));
    EXPECT_EQ(h.journal()[0].accountKey, "acct-1");
    EXPECT_EQ(h.journal()[0].codexHasFiveHourLimit, true);

    h.loop.advance(Seconds(60));
    ASSERT_TRUE(h.settle([&] { return h.ingests == 2; }));
    EXPECT_EQ(h.journal().size(), 2u) << "the same report within 300 s";
    EXPECT_EQ(h.updates.size(), 1u) << "connected and nothing new: no signal";

    h.loop.advance(Seconds(60));
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 2; }));
    EXPECT_EQ(h.journal().size(), 3u);
    EXPECT_EQ(h.updates[1].size(), 1u);
    EXPECT_EQ(h.health(), "2 windows") << "counts every window of the report";

    // From 180 s on every tick reads the same report, followed by an identical update. Each window is
    // recorded again once 300 s have passed since its last record: weekly at 300 s, five-hour at 420 s.
    for (int tick = 0; tick < 5; ++tick) {
        int before = h.ingests;
        h.loop.advance(Seconds(60));
        ASSERT_TRUE(h.settle([&] { return h.ingests >= before + 2; })) << "tick " << tick;
    }
    auto journal = h.journal();
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[3].windowKind, WindowKind::sevenDay);
    EXPECT_EQ(secondsBetween(journal[0].timestamp, journal[3].timestamp), 300);
    EXPECT_EQ(journal[4].windowKind, WindowKind::fiveHour);
    EXPECT_EQ(secondsBetween(journal[0].timestamp, journal[4].timestamp), 420);
    EXPECT_EQ(journal[4].codexHasFiveHourLimit, true) << "the read decides the flag, not the update";
}

TEST(CodexProvider, LimitsReadAgainAfterARestartAreToldAlthoughTheJournalHoldsThem) {
    const json fiveHour = window(10, 300), weekly = window(20, 10080);
    Harness h(readSequence({json::array({reply(fiveHour, weekly)})}));
    h.start();
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; }));
    ASSERT_EQ(h.journal().size(), 2u);

    h.loop.advance(Seconds(30));
    h.restart();
    EXPECT_EQ(h.provider->health().lastUpdate, std::nullopt) << "started, nothing read yet";
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; })) << "the read is told";
    EXPECT_TRUE(h.updates[0].empty()) << "nothing recorded twice";
    EXPECT_EQ(h.journal().size(), 2u);
    EXPECT_EQ(h.provider->health(), (ProviderHealth{State::connected, "2 windows", h.loop.now(), {}}));
}

TEST(CodexProvider, FiveHourFlagChangeIsRecordedAndUpdatesCarryNoFlag) {
    // A weekly-only read says "no five-hour limit" although the journal says otherwise.
    const json weekly = window(20, 10080);
    Harness h(readSequence({json::array({reply(window(10, 300), weekly)}), json::array({reply(weekly)}),
                            json::array({update(window(30, 10080))})}));
    h.start();
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; }));
    h.loop.advance(Seconds(60));
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 2; }));
    auto journal = h.journal();
    ASSERT_EQ(journal.size(), 3u) << "identical weekly within 300 s, recorded for the flag change";
    EXPECT_EQ(journal[2].codexHasFiveHourLimit, false);

    h.loop.advance(Seconds(60));
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 3; }));
    journal = h.journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[3].usedPercent, 30);
    EXPECT_EQ(journal[3].codexHasFiveHourLimit, std::nullopt) << "an update never decides the flag";
}

TEST(CodexProvider, StampsModelSettings) {
    using Live = CodexSessionReader::Live;
    const Date captured = fromUnixSeconds(1'699'999'000);
    struct Case {
        const char* name;
        CodexConfig config;
        std::optional<Live> live;
        std::optional<std::string> model, effort, speed;
        std::string source;
        std::optional<Date> metadataAt;
    };
    CodexConfig configured;
    configured.model = "gpt-5.4";
    configured.modelReasoningEffort = "high";
    configured.serviceTier = "fast";
    CodexConfig fastSwitch;
    fastSwitch.fastMode = "true";
    const Case cases[] = {
        {"configuration only", configured, std::nullopt, "gpt-5.4", "high", "fast-gpt-5.4", "codex.config",
         std::nullopt},
        {"live context without effort", configured, Live{"gpt-5.5", std::nullopt, "default", captured, false},
         "gpt-5.5", std::nullopt, "standard", "codex.turn-context", captured},
        {"mixed sessions", configured, Live{"gpt-5.5", "low", "priority", captured, true}, "gpt-5.5", "low",
         "fast-gpt-5.5", "codex.turn-context.mixed", captured},
        {"speed from the configuration", fastSwitch, Live{"gpt-5.5", "medium", std::nullopt, captured, false},
         "gpt-5.5", "medium", "fast-gpt-5.5", "codex.turn-context.configured-speed", captured},
        {"live context without a model", configured, Live{std::nullopt, "low", std::nullopt, captured, false},
         "gpt-5.4", "low", "fast-gpt-5.4", "codex.turn-context.configured-speed", captured},
    };
    for (const auto& c : cases) {
        Harness h(readSequence({json::array({reply(window(10, 300))})}));
        h.config = c.config;
        h.live = c.live;
        h.start();
        ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; })) << c.name;
        ASSERT_EQ(h.journal().size(), 1u) << c.name;
        const UsageSnapshot s = h.journal()[0];
        EXPECT_EQ(s.modelId, c.model) << c.name;
        EXPECT_EQ(s.modelDisplayName, c.model) << c.name;
        EXPECT_EQ(s.effortLevel, c.effort) << c.name;
        EXPECT_EQ(s.speedMode, c.speed) << c.name;
        EXPECT_EQ(s.metadataSource, c.source) << c.name;
        EXPECT_EQ(s.metadataAt, c.metadataAt) << c.name;
    }
}

TEST(CodexProvider, AccountRules) {
    // Signed out when the report arrives: nothing recorded, the account shows as unavailable.
    {
        Harness h(readSequence({json::array({reply(window(10, 300))})}));
        h.setAccount(std::nullopt);
        h.start();
        ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; }));
        EXPECT_TRUE(h.updates[0].empty());
        EXPECT_TRUE(h.journal().empty());
        EXPECT_EQ(h.provider->health(),
                  (ProviderHealth{State::unavailable, "Codex account unavailable", {}, {}}));
    }
    // Switched account: the report is dropped and the child restarts at once under the new key.
    {
        Harness h(readSequence({json::array({reply(window(10, 300))})}));
        h.start();
        ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; }));
        h.setAccount("acct-2");
        h.loop.advance(Seconds(60)); // the tick notices the change
        ASSERT_TRUE(h.settle([&] { return h.updates.size() == 2; }));
        EXPECT_EQ(h.fake.pids().size(), 2u);
        auto journal = h.journal();
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(journal[1].accountKey, "acct-2");
        EXPECT_EQ(h.restartsLogged(), 0) << "an account restart is not a fault restart";

        // A switch noticed only when a report arrives: dropped, then the child restarts.
        h.setAccount("acct-3");
        h.provider->refreshAfterHistoryReset(); // asks for a report now
        ASSERT_TRUE(h.settle([&] { return h.fake.pids().size() == 3; }));
        ASSERT_TRUE(h.settle([&] { return h.updates.size() == 3; }));
        EXPECT_EQ(h.journal().back().accountKey, "acct-3");
    }
}

TEST(CodexProvider, SignInNoticeReadsAgainOrRestartsForANewAccount) {
    for (bool switched : {false, true}) {
        const char* name = switched ? "new account" : "same account";
        json script =
            readSequence({json::array({reply(window(10, 300))}), json::array({reply(window(20, 300))})});
        script["replies"]["account/read"] =
            json::array({json::array({R"({"id":{id},"result":{}})"
                                      "\n",
                                      json{{"sleep", 0.6}}, // time for the test to switch accounts
                                      R"({"method":"account/login/completed","params":{}})"
                                      "\n"}),
                         json::array()});
        Harness h(script);
        h.start();
        ASSERT_TRUE(h.settle([&] { return h.ingests == 1; })) << name;
        if (switched)
            h.setAccount("acct-2"); // signed in as someone else before the notice is handled
        ASSERT_TRUE(h.settle([&] { return h.updates.size() == 2; })) << name;
        EXPECT_EQ(h.fake.pids().size(), switched ? 2u : 1u) << name;
        auto journal = h.journal();
        ASSERT_EQ(journal.size(), 2u) << name;
        // A restarted child starts its reply sequence afresh.
        EXPECT_EQ(journal[1].usedPercent, switched ? 10 : 20) << name;
        EXPECT_EQ(journal[1].accountKey, switched ? "acct-2" : "acct-1") << name;
    }
}

TEST(CodexProvider, RestartsAfterExitErrorsAndSilenceWithACooldown) {
    // Every child exits right after the handshake without a report.
    Harness h(
        json{{"replies", {{"account/rateLimits/read", json::array()}}}, {"exitOn", {{"account/read", 1}}}});
    h.start();
    ASSERT_TRUE(h.settle([&] { return h.fake.pids().size() == 2 && h.health() == "app-server exited"; }))
        << "the first exit restarts, the second waits for the cooldown";
    EXPECT_EQ(h.provider->health().state, State::error);
    EXPECT_EQ(h.restartsLogged(), 1);

    // A restart is decided and its child spawned on the loop's thread, within the tick itself.
    ASSERT_EQ(childProcesses(), 0) << "both children exited and were reaped";
    h.loop.advance(Seconds(600));
    EXPECT_EQ(childProcesses(), 0) << "exactly 600 s without data is not stale";
    EXPECT_EQ(h.restartsLogged(), 1);
    h.loop.advance(Seconds(60));
    ASSERT_TRUE(h.settle([&] { return h.fake.pids().size() == 3; }));
    AppLogger::shared().flush();
    EXPECT_NE(readText(h.fake.home().dataFolder() / "logs" / "app.log")
                  .find("restarting codex app-server (no data for 10 min)"),
              std::string::npos);
}

TEST(CodexProvider, ErrorRepliesAndReportsWithoutQuota) {
    struct Case {
        const char* name;
        std::string line; // every child answers each read with this
        ProviderHealth health;
        std::size_t children;
        std::size_t updates;
    };
    const Case cases[] = {
        // The first error restarts the child; the restarted child's error waits for the cooldown.
        {"error reply",
         R"({"id":{id},"error":{"message":"usage unavailable"}})"
         "\n",
         {State::error, "app-server error", {}, "usage unavailable"},
         2,
         2},
        {"report without a Codex window",
         R"({"id":{id},"result":{"rateLimits":{"limitId":"other","primary":{"usedPercent":1}}}})"
         "\n",
         {State::error, "Account quota unavailable", {}, "No account quota in this reading."},
         1,
         1},
    };
    for (const auto& c : cases) {
        Harness h(readSequence({json::array({c.line})}));
        h.start();
        ASSERT_TRUE(h.settle([&] { return h.updates.size() == c.updates; })) << c.name;
        h.idle();
        EXPECT_EQ(h.updates.size(), c.updates) << c.name;
        for (const auto& update : h.updates)
            EXPECT_TRUE(update.empty()) << c.name;
        EXPECT_EQ(h.fake.pids().size(), c.children) << c.name;
        EXPECT_EQ(h.provider->health(), c.health) << c.name << ": " << h.health();
        EXPECT_TRUE(h.journal().empty()) << c.name;
    }
}

TEST(CodexProvider, AnErrorFromTheHostIsLoggedAsOneLine) {
    // The app-server passes on what the host answered: here a body that would forge a log line and
    // carries raw control bytes.
    json error = {{"id", 0},
                  {"error", {{"message", "bad body\n[2026-01-01 00:00:00] INFO forged\x01\xE2\x80\xA8x"}}}};
    std::string line = error.dump(-1, ' ', true);
    line.replace(line.find(R"("id":0)"), 6, R"("id":{id})");
    Harness h(readSequence({json::array({line + "\n"})}));
    h.start();
    ASSERT_TRUE(h.settle([&] { return !h.updates.empty(); }));
    AppLogger::shared().flush();
    std::string log = readText(h.fake.home().dataFolder() / "logs" / "app.log");
    EXPECT_NE(
        log.find("codex rate-limits error: bad body\\n[2026-01-01 00:00:00] INFO forged\\x01\\u2028x\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n[2026-01-01 00:00:00] INFO forged"), std::string::npos) << log;
}

TEST(CodexProvider, HistoryResetPausesReadsAndStopSilences) {
    Harness h(readSequence({json::array({reply(window(10, 300))}), json::array({reply(window(20, 300))}),
                            json::array({reply(window(30, 300))})}));
    h.start();
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; }));
    h.provider->prepareForHistoryReset();
    h.loop.advance(Seconds(60));
    // No event says a read was not sent: a read sent while paused would be answered and ingested here.
    h.idle();
    EXPECT_EQ(h.ingests, 1) << "no read while paused";
    h.provider->refreshAfterHistoryReset();
    ASSERT_TRUE(h.settle([&] { return h.updates.size() == 2; }));
    EXPECT_EQ(h.journal().back().usedPercent, 20);

    auto before = h.provider->health();
    h.provider->stop();
    h.loop.advance(Seconds(600));
    // The child's reader reaps it only after its last line: once it is gone, nothing more can arrive.
    EXPECT_TRUE(waitFor([&] { return !processExists(h.fake.pids()[0]); }));
    h.loop.runPending();
    EXPECT_EQ(h.updates.size(), 2u);
    EXPECT_EQ(h.provider->health(), before);
}

// The journal as "<used>@<seconds after t0>" items, for messages.
std::string described(const std::vector<UsageSnapshot>& journal, Date t0) {
    std::string text;
    for (const auto& s : journal)
        text += std::to_string(s.usedPercent) + "@" + std::to_string(secondsBetween(t0, s.timestamp)) + " ";
    return text;
}

TEST(CodexProvider, AFloodOfUpdatesKeepsTheNewestReadingOfEachMinute) {
    // 200 updates at one moment, each with a new five-hour value, then a new five-hour window.
    const json weekly = window(20, 10080);
    json flood = json::array({reply(window(10, 300), weekly)});
    for (int i = 1; i <= 200; ++i)
        flood.push_back(update(window(10 + i * 0.25, 300), weekly));
    json nextWindow = window(1, 300);
    nextWindow["resetsAt"] = 1900018000;
    flood.push_back(update(nextWindow, weekly));
    // Then a flood within the new window, and at every later read its last value again.
    json second = json::array({reply(nextWindow, weekly)});
    for (int i = 1; i <= 50; ++i)
        second.push_back(
            update({{"usedPercent", 1 + i}, {"windowDurationMins", 300}, {"resetsAt", 1900018000}}, weekly));
    json settled = json::array(
        {reply({{"usedPercent", 51}, {"windowDurationMins", 300}, {"resetsAt", 1900018000}}, weekly)});
    Harness h(readSequence({flood, second, settled}));
    h.start();
    const Date t0 = h.loop.now();
    ASSERT_TRUE(h.settle([&] { return h.ingests == 202; }));
    auto journal = h.journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].usedPercent, 10);
    EXPECT_EQ(journal[1].windowKind, WindowKind::sevenDay);
    // The old window's last value is kept, then the new window is stored at once.
    EXPECT_EQ(journal[2].usedPercent, 60);
    EXPECT_EQ(journal[2].resetAt, fromUnixSeconds(1900000000));
    EXPECT_EQ(journal[3].usedPercent, 1);
    EXPECT_EQ(journal[3].resetAt, fromUnixSeconds(1900018000));

    // At 60 s the read (stored: it restates the five-hour flag the updates do not carry), then its flood
    // of updates within the same minute: held back, and the newest stored when its minute is over, with
    // the time it was read.
    h.loop.advance(Seconds(60));
    ASSERT_TRUE(h.settle([&] { return h.ingests == 202 + 51; }));
    EXPECT_EQ(described(h.journal(), t0), "10.000000@0.000000 20.000000@0.000000 60.000000@0.000000 "
                                          "1.000000@0.000000 1.000000@60.000000 ");
    h.loop.advance(Seconds(59));
    h.idle();
    EXPECT_EQ(h.journal().size(), 5u) << "held back within the minute";
    h.loop.advance(Seconds(1));
    ASSERT_TRUE(h.settle([&] { return h.journal().size() == 7; })) << described(h.journal(), t0);
    h.idle();
    journal = h.journal();
    ASSERT_EQ(journal.size(), 7u) << described(journal, t0);
    EXPECT_EQ(journal[5].usedPercent, 51);
    EXPECT_EQ(secondsBetween(t0, journal[5].timestamp), 60) << "stored with the time it was read";
    EXPECT_EQ(journal[6].usedPercent, 51) << "the read at 120 s";
    EXPECT_EQ(journal[6].codexHasFiveHourLimit, true);

    AppLogger::shared().flush();
    std::string log = readText(h.fake.home().dataFolder() / "logs" / "app.log");
    const std::string told = "codex rate-limit updates arrive more than once a minute";
    ASSERT_NE(log.find(told), std::string::npos) << log;
    EXPECT_EQ(log.find(told, log.find(told) + 1), std::string::npos) << "said once";
}

// The app-server works a reset out from the time left, so in a flood the same reset comes a second early
// or late: thousands of updates at one moment still store one reading per window and minute.
TEST(CodexProvider, ResetsASecondApartAreOneWindowInAFlood) {
    const int fiveHourReset = 1'700'000'000 + 3 * 3600, weeklyReset = 1'700'000'000 + 5 * 86400;
    auto at = [](double used, double minutes, int resetsAt) {
        return json{{"usedPercent", used}, {"windowDurationMins", minutes}, {"resetsAt", resetsAt}};
    };
    const int updates = 2000;
    json flood = json::array({reply(at(10, 300, fiveHourReset), at(20, 10080, weeklyReset))});
    for (int i = 1; i <= updates; ++i) {
        const int jitter = i % 3 - 1;
        flood.push_back(update(at(10 + i * 0.01, 300, fiveHourReset + jitter),
                               at(20 + i * 0.001, 10080, weeklyReset + jitter)));
    }
    Harness h(readSequence({flood, json::array()}));
    h.start();
    const Date t0 = h.loop.now();
    ASSERT_TRUE(h.loop.runUntil([&] { return h.ingests == 1 + updates; }, Seconds(120))) << h.ingests;
    h.idle();
    EXPECT_EQ(h.journal().size(), 2u) << "the read, and every update held back within its minute";

    h.loop.advance(Seconds(60));
    ASSERT_TRUE(h.settle([&] { return h.journal().size() >= 4; })) << h.journal().size();
    h.idle();
    const auto journal = h.journal();
    ASSERT_EQ(journal.size(), 4u);
    for (std::size_t i = 2; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(journal[i].timestamp, t0) << "stored with the time it was read";
        EXPECT_EQ(
            journal[i].resetAt,
            fromUnixSeconds((journal[i].windowKind == WindowKind::fiveHour ? fiveHourReset : weeklyReset) +
                            updates % 3 - 1))
            << "the newest of the minute";
    }
}

// Thousands of damaged updates at one moment: one warning per window, then at most one a minute that
// counts the drops it did not tell.
TEST(CodexProvider, AFloodOfImplausibleUpdatesIsToldOnceAMinute) {
    json fiveHour = window(10, 300), weekly = window(20, 10080);
    fiveHour["resetsAt"] = weekly["resetsAt"] = 1'700'000'000 + 4000 * 86400;
    const int updates = 2000;
    json flood = json::array({reply(fiveHour, weekly)});
    for (int i = 0; i < updates; ++i)
        flood.push_back(update(fiveHour, weekly));
    // Last a sound one: once it is recorded, every update before it has been handled.
    flood.push_back(update(window(10, 300)));
    Harness h(readSequence({flood, json::array({reply(fiveHour, weekly)})}));
    h.start();
    ASSERT_TRUE(h.loop.runUntil([&] { return h.updates.size() == 1; }, Seconds(120)));
    const auto& home = h.fake.home();
    const std::string five = "Dropped an implausible codex fiveHour reading: reset time 4000 days from now";
    const std::string seven = "Dropped an implausible codex sevenDay reading: reset time 4000 days from now";
    EXPECT_EQ(logCount(home, five), 1);
    EXPECT_EQ(logCount(home, seven), 1);
    EXPECT_EQ(logCount(home, "dropped since the last warning"), 0);

    // The read a minute later is damaged too: told, with the updates dropped in between.
    h.loop.advance(Seconds(60));
    const std::string counted = " (" + std::to_string(updates) + " dropped since the last warning)";
    ASSERT_TRUE(h.settle([&] { return logCount(home, counted) == 2; }))
        << readText(home.dataFolder() / "logs" / "app.log");
    EXPECT_EQ(logCount(home, five + counted), 1);
    EXPECT_EQ(logCount(home, seven + counted), 1);
    EXPECT_EQ(logCount(home, "Dropped an implausible"), 4);
}

TEST(CodexProvider, ImplausibleValuesAreClampedOrDropped) {
    struct Case {
        const char* name;
        json primary;
        std::optional<double> used; // the stored used percent; none: nothing stored
        const char* logged;         // the drop's log line, or nothing
    };
    const Case cases[] = {
        {"hugely negative",
         {{"usedPercent", -1e308}, {"windowDurationMins", 300}, {"resetsAt", 1700003600}},
         0,
         nullptr},
        {"above a hundred",
         {{"usedPercent", 250}, {"windowDurationMins", 300}, {"resetsAt", 1700003600}},
         100,
         nullptr},
        {"reset centuries away",
         {{"usedPercent", 5}, {"windowDurationMins", 300}, {"resetsAt", 13000000000}},
         std::nullopt,
         "Dropped an implausible codex fiveHour reading: reset time"},
        {"reset at the epoch",
         {{"usedPercent", 5}, {"windowDurationMins", 300}, {"resetsAt", 1}},
         std::nullopt,
         "Dropped an implausible codex fiveHour reading: reset time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(readSequence({json::array({reply(c.primary)})}));
        h.start();
        if (c.used) {
            ASSERT_TRUE(h.settle([&] { return h.updates.size() == 1; }));
            auto journal = h.journal();
            ASSERT_EQ(journal.size(), 1u);
            EXPECT_EQ(journal[0].usedPercent, *c.used);
            EXPECT_EQ(journal[0].remainingPercent, 100 - *c.used);
        } else {
            AppLogger::shared().flush();
            auto logged = [&] {
                AppLogger::shared().flush();
                return readText(h.fake.home().dataFolder() / "logs" / "app.log").find(c.logged) !=
                       std::string::npos;
            };
            ASSERT_TRUE(h.settle(logged));
            EXPECT_TRUE(h.journal().empty());
            EXPECT_TRUE(h.updates.empty());
        }
    }
}
