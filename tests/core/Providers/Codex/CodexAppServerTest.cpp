/*
 * Tests two layers that talk to a scripted fake Codex child. The first is the process manager,
 * which splits the child's output into lines on a reader thread, reports the child's exit, and
 * starts, stops, restarts and kills the child. The second is the app-server client built on that
 * manager, which runs the handshake, numbers requests, keeps at most one rate-limit read pending,
 * honours pause and turns replies, updates and errors into callbacks. LineSink and ClientHarness
 * record callbacks under a mutex because they arrive on the reader thread. settle() uses a marker
 * request to know when the client has handled every earlier line.
 */
#include "core/Providers/Codex/CodexAppServerClient.h"
#include "core/Providers/Codex/CodexProcessManager.h"
#include "core/Utilities/AppLogger.h"
#include "support/FakeCodex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>

using namespace lumetra;
using namespace lumetra::testing;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Flushes the shared logger first, so entries written from the reader thread are in the file
// before it is read.
std::string logText(FakeCodex& fake) {
    AppLogger::shared().flush();
    return readText(fake.home().dataFolder() / "logs" / "app.log");
}

// Restarts each search one character past the previous hit, so overlapping matches count. For
// example, "aa" in "aaa" is found at 0 and at 1, giving 2.
int occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Collects what a manager delivers, from the reader thread.
struct LineSink {
    // Guards lines, which the reader thread appends to while the test thread takes snapshots.
    std::mutex mutex;
    std::vector<std::string> lines;
    // Atomic because waitFor polls it from the test thread while the reader thread increments it.
    std::atomic<int> terminations{0};

    // The callbacks capture this, so the sink must outlive any delivery from the manager. The
    // tests stop the manager while the sink is still in scope.
    void attach(CodexProcessManager& manager) {
        manager.setOnLine([this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
        manager.setOnTerminate([this] { ++terminations; });
    }
    // Returns a copy taken under the lock, so a comparison never reads the vector while the reader
    // is appending.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

} // namespace

// Each case is a script of writes by the fake: a "sleep" item pauses between two writes, and a
// "hex" item writes raw bytes. Each case lists the lines the manager must deliver.
TEST(CodexProcessManager, CutsOutputIntoLines) {
    struct Case {
        const char* name;
        json start;
        std::vector<std::string> expected;
    };
    // Longer than the cap, so the manager must give up on this line. The "next" line after it is
    // never seen, because the connection is reset first.
    const std::string oversized(CodexProcessManager::kMaxLineBytes + 1024, 'x');
    const Case cases[] = {
        {"two lines in one read", json::array({"a\nb\n"}), {"a", "b"}},
        {"one line in two reads", json::array({"a", json{{"sleep", 0.2}}, "b\n"}), {"ab"}},
        {"empty lines dropped", json::array({"\n\n"}), {}},
        {"carriage return kept", json::array({"x\r\n"}), {"x\r"}},
        {"invalid UTF-8 skipped", json::array({json{{"hex", "ff fe 0a"}}, "ok\n"}), {"ok"}},
        {"oversized line resets the connection",
         json::array({"before\n", oversized, "\nnext\n"}),
         {"before"}},
        {"partial last line never delivered", json::array({"done\nhalf"}), {"done"}},
    };
    // Each case gets its own fake, manager and sink, so no buffered bytes or counters carry over
    // to the next case.
    for (const auto& c : cases) {
        FakeCodex fake(json{{"start", c.start}, {"exitOn", {{"bye", 0}}}});
        auto manager = CodexProcessManager::create();
        LineSink sink;
        sink.attach(*manager);
        ASSERT_TRUE(manager->start()) << c.name;
        // The fake writes its start items, then reads "bye" and exits. Its exit is reported after every
        // line it wrote, so by then the lines are all there is (a partial last line included).
        manager->send(R"({"method":"bye"})");
        // Generous: an 8 MiB line through a pipe is slow on a loaded machine.
        ASSERT_TRUE(waitFor([&] { return sink.terminations == 1; }, 20s)) << c.name;
        EXPECT_EQ(sink.snapshot(), c.expected) << c.name;
        // Past the cap the child is ended at once (it would otherwise wait for "bye" after "next").
        const bool reset = std::string(c.name).find("resets") != std::string::npos;
        EXPECT_EQ(occurrences(logText(fake), "Codex app-server line too long; connection reset"),
                  reset ? 1 : 0)
            << c.name;
        // Stops before the next iteration's fake replaces this one.
        manager->stop();
    }
}

// With no executable on PATH, start fails, and send and stop on the never-started manager must be
// harmless. The warning count of 1 shows that neither of them logs the lookup warning again.
TEST(CodexProcessManager, MissingExecutableStartsNothing) {
    FakeCodex fake;
    fake.removeFromPath();
    auto manager = CodexProcessManager::create();
    EXPECT_FALSE(manager->start());
    EXPECT_FALSE(manager->isRunning());
    manager->send("{}");
    manager->stop();
    EXPECT_EQ(occurrences(logText(fake), "WARN Codex not found in PATH"), 1);
}

// A second start that cannot find the executable must fail without touching the child that is
// already running.
TEST(CodexProcessManager, VanishedExecutableLeavesTheRunningChildAlone) {
    FakeCodex fake;
    auto manager = CodexProcessManager::create();
    LineSink sink;
    sink.attach(*manager);
    ASSERT_TRUE(manager->start());
    // Waits until the child has really launched, so removing the executable cannot race the first
    // spawn.
    ASSERT_TRUE(waitFor([&] { return fake.pids().size() == 1; }));
    fake.removeFromPath();
    EXPECT_FALSE(manager->start());
    EXPECT_TRUE(manager->isRunning());
    // The child still answers through the same manager.
    manager->send(R"({"id":7,"method":"ping"})");
    EXPECT_TRUE(waitFor([&] {
        // The spacing comes from the fake's own reply and is delivered verbatim, so the line
        // passes through unchanged.
        return sink.snapshot() == std::vector<std::string>{R"({"id": 7, "result": {}})"};
    })) << "the running child was stopped";
    EXPECT_TRUE(processExists(fake.pids()[0]));
    // A single recorded pid shows that the failed start spawned nothing.
    EXPECT_EQ(fake.pids().size(), 1u);
    manager->stop();
}

// Runs once with a child that exits on SIGTERM and once with one that ignores it. In both runs,
// stop must leave no process behind, not even a zombie.
TEST(CodexProcessManager, StopReapsWithoutReportingAndKillsAStubbornChild) {
    for (bool ignoreTerm : {false, true}) {
        FakeCodex fake(json{{"ignoreTerm", ignoreTerm}});
        auto manager = CodexProcessManager::create();
        LineSink sink;
        sink.attach(*manager);
        ASSERT_TRUE(manager->start());
        ASSERT_TRUE(waitFor([&] { return fake.pids().size() == 1; }));
        // The pid is taken before stop, because the process is checked after the manager has let
        // go of it.
        int pid = fake.pids()[0];
        manager->stop();
        EXPECT_FALSE(manager->isRunning());
        // The 4 s window leaves room for the escalation from SIGTERM to SIGKILL.
        EXPECT_TRUE(waitFor([&] { return !processExists(pid); }, 4s))
            << (ignoreTerm ? "SIGTERM ignored: SIGKILL follows" : "SIGTERM") << ": no zombie left";
        // An exit caused by stop is not reported through onTerminate.
        EXPECT_EQ(sink.terminations, 0);
        manager->stop(); // idle: nothing happens
    }
}

// The fake answers "bye" with one line and then exits with status 3, and that exit is not caused
// by the manager. The test checks that the line arrives before the termination callback and that
// the child is reaped.
TEST(CodexProcessManager, ChildExitIsReportedAfterItsLastLinesAndReaped) {
    FakeCodex fake(json{{"replies", {{"bye", json::array({"last words\n"})}}}, {"exitOn", {{"bye", 3}}}});
    auto manager = CodexProcessManager::create();
    // Both callbacks append to one vector, so their relative order is what the test checks.
    std::mutex mutex;
    std::vector<std::string> events;
    manager->setOnLine([&](const std::string& line) {
        std::lock_guard lock(mutex);
        events.push_back(line);
    });
    manager->setOnTerminate([&] {
        std::lock_guard lock(mutex);
        events.push_back("terminated");
    });
    ASSERT_TRUE(manager->start());
    manager->send(R"({"method":"bye"})");
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return events.size() == 2;
    }));
    EXPECT_EQ(events, (std::vector<std::string>{"last words", "terminated"}));
    EXPECT_FALSE(manager->isRunning());
    EXPECT_TRUE(waitFor([&] { return !processExists(fake.pids()[0]); }));
    // Once the exit was reported, lines are dropped without a log line.
    manager->send("{}");
    // The send after the exit produced no write-failure warning, which shows the line was dropped
    // quietly.
    EXPECT_EQ(occurrences(logText(fake), "Codex input pipe write failed"), 0);
}

// The fake closes its stdin, so writing to the pipe would normally raise SIGPIPE and kill the test
// process. The manager must instead log one warning for each failed write.
TEST(CodexProcessManager, WritesToAClosedInputFailWithoutASignal) {
    FakeCodex fake(json{{"closeStdin", true}});
    auto manager = CodexProcessManager::create();
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(waitFor([&] { return fake.pids().size() == 1; }));
    // Linux procfs entry for the child's stdin descriptor. When it disappears, the read end of the
    // pipe is closed.
    const std::string input = "/proc/" + std::to_string(fake.pids()[0]) + "/fd/0";
    ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(input); })) << "the fake kept its input open";
    manager->send("one");
    manager->send("two");
    EXPECT_TRUE(waitFor([&] { return occurrences(logText(fake), "Codex input pipe write failed") == 2; }))
        << "one warning per lost line, and the test process is still alive";
    manager->stop();
}

// Calling start on a running manager replaces the child. The first child's unfinished partial line
// must be discarded; if it were kept, the next line would arrive as "unfinishedfresh".
TEST(CodexProcessManager, RestartStopsTheFirstChildAndStartsAFreshBuffer) {
    // One write: once "ready" is delivered, "unfinished" waits in the first child's buffer.
    FakeCodex fake(json{{"start", json::array({"ready\nunfinished"})}});
    auto manager = CodexProcessManager::create();
    LineSink sink;
    sink.attach(*manager);
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(waitFor([&] { return sink.snapshot().size() == 1; }));
    // Changes the script for the next child spawned, which is the one the second start launches.
    fake.setScript({{"start", json::array({"fresh\n"})}});
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(waitFor([&] { return sink.snapshot().size() == 2; }));
    EXPECT_EQ(sink.snapshot(), (std::vector<std::string>{"ready", "fresh"}));
    EXPECT_TRUE(waitFor([&] { return !processExists(fake.pids()[0]); }));
    // Stopping the first child during the restart is not reported as a termination.
    EXPECT_EQ(sink.terminations, 0);
    manager->stop();
}

// The reader blocks inside onLine on a lock the test holds. If stop joined the reader, it would
// deadlock. After the lock is released, the delivery in progress finishes, and "second" must never
// be delivered.
TEST(CodexProcessManager, StopDoesNotWaitForAReaderBlockedOnTheCallersLock) {
    FakeCodex fake(json{{"start", json::array({"first\n", "second\n"})}});
    auto manager = CodexProcessManager::create();
    std::mutex callerLock;
    std::atomic<int> arrived{0}, delivered{0};
    manager->setOnLine([&](const std::string&) {
        ++arrived;
        std::lock_guard lock(callerLock); // as the protocol client's lock
        ++delivered;
    });
    // Taken before start, so the first delivery blocks as soon as it reaches the lock.
    std::unique_lock held(callerLock);
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(waitFor([&] { return arrived == 1; })); // the reader is now waiting for callerLock
    manager->stop();                                    // must return while the lock is still held
    held.unlock();
    // The reader reaps the child only after its last delivery: once the child is gone, no line follows.
    EXPECT_TRUE(waitFor([&] { return !processExists(fake.pids()[0]); }));
    EXPECT_EQ(arrived, 1) << "the line in hand may land; none after it";
    EXPECT_EQ(delivered, 1);
}

namespace {

// A client over a fresh manager, recording what the callbacks receive.
struct ClientHarness {
    // Members are initialised in declaration order, so the manager exists before the client is
    // created over it.
    std::shared_ptr<CodexProcessManager> manager = CodexProcessManager::create();
    std::shared_ptr<CodexAppServerClient> client = CodexAppServerClient::create(manager);
    std::mutex mutex;
    std::vector<CodexRateLimitsPayload> payloads;
    std::vector<std::string> errors;
    int logins = 0;

    // Each callback records under the mutex, since the client invokes them from the reader thread.
    ClientHarness() {
        client->setOnRateLimits([this](const CodexRateLimitsPayload& payload) {
            std::lock_guard lock(mutex);
            payloads.push_back(payload);
        });
        client->setOnRateLimitsError([this](const std::string& message) {
            std::lock_guard lock(mutex);
            errors.push_back(message);
        });
        client->setOnLoginCompleted([this] {
            std::lock_guard lock(mutex);
            ++logins;
        });
    }
    // The destructor body runs before the members are destroyed, so the client is stopped while
    // the recorded vectors still exist.
    ~ClientHarness() { client->stop(); }
    std::size_t payloadCount() {
        std::lock_guard lock(mutex);
        return payloads.size();
    }
    std::vector<std::string> errorTexts() {
        std::lock_guard lock(mutex);
        return errors;
    }
};

// Carries limitId "codex" and a primary window. kNoBucket uses a different limitId: the cases show
// a read reply of that shape is still delivered, while an update of that shape is dropped.
const std::string kUsableLimits =
    R"({"rateLimits":{"limitId":"codex","primary":{"usedPercent":40,"windowDurationMins":300}}})";
const std::string kNoBucket = R"({"rateLimits":{"limitId":"other","primary":{"usedPercent":40}}})";

// Keeps the literal {id} placeholder used in the fake's scripts. The text is wrapped as a JSON
// string item, newline-terminated, like the other script lines.
json replyLine(const std::string& result) {
    return R"({"id":{id},"result":)" + result + "}\n";
}
json updateLine(const std::string& params) {
    return R"({"method":"account/rateLimits/updated","params":)" + params + "}\n";
}

// The fake answers a "test/marker" line after everything it answered before, with a sign-in notice (an
// initialized client reports it) and a second answer to the first initialize (a client whose handshake
// failed reports it as the error "marker").
json withMarker(json script) {
    // The login notice comes first, so an initialized client sees it as a sign-in. The error on id
    // 1 is what reaches a client whose handshake failed.
    script["replies"]["test/marker"] = json::array({R"({"method":"account/login/completed"})"
                                                    "\n",
                                                    R"({"id":1,"error":{"message":"marker"}})"
                                                    "\n"});
    return script;
}

// Sends the marker after whatever the client sent, and waits until the client has handled its answer, so
// it has handled every line before it; the marker's own report is taken out again. The fake has then also
// received everything the client sent before the marker. `logins`: the sign-ins the fake itself announces.
bool settle(ClientHarness& harness, int logins = 0) {
    // The marker goes straight through the manager rather than the client, so it cannot change the
    // client's request ids or pending state.
    harness.manager->send(R"({"method":"test/marker"})");
    bool answered = waitFor([&] {
        std::lock_guard lock(harness.mutex);
        return harness.logins == logins + 1 || (!harness.errors.empty() && harness.errors.back() == "marker");
    });
    std::lock_guard lock(harness.mutex);
    // Removes only the marker's own contribution. For example, settle(harness, 1) in the sign-in
    // case sees logins reach 2 (the fake's notice plus the marker's) and leaves 1. On a timeout,
    // nothing is removed.
    if (!harness.errors.empty() && harness.errors.back() == "marker")
        harness.errors.pop_back();
    else if (answered)
        --harness.logins;
    return answered;
}

} // namespace

// Ids run 1, 2, 3 for initialize and the two reads, and "initialized" carries no id. After stop
// and start they continue with 4, 5, 6, so the counter survives a restart.
TEST(CodexAppServerClient, HandshakeOrderAndIdsThatContinueAcrossRestarts) {
    FakeCodex fake;
    ClientHarness harness;
    ASSERT_TRUE(harness.client->start());
    ASSERT_TRUE(waitFor([&] { return harness.payloadCount() == 1; }));
    EXPECT_TRUE(harness.payloads[0].isFullAccountRead);
    // Four messages make up the whole startup: the handshake pair, then both reads.
    ASSERT_TRUE(waitFor([&] { return fake.received().size() == 4; }));
    EXPECT_EQ(fake.receivedMethods(),
              (std::vector<std::string>{"initialize[1]", "initialized", "account/rateLimits/read[2]",
                                        "account/read[3]"}));
    EXPECT_EQ(fake.received()[0]["params"],
              (json{{"clientInfo", {{"name", "Lumetra"}, {"version", "0.1.0"}}}}));

    harness.client->stop();
    ASSERT_TRUE(harness.client->start());
    ASSERT_TRUE(waitFor([&] { return fake.received().size() == 8; }));
    auto methods = fake.receivedMethods();
    EXPECT_EQ(std::vector<std::string>(methods.begin() + 4, methods.end()),
              (std::vector<std::string>{"initialize[4]", "initialized", "account/rateLimits/read[5]",
                                        "account/read[6]"}));
}

// The fake's read entries are used in turn: the first (id 2) gets no reply, and the next one is
// answered.
TEST(CodexAppServerClient, OneRateLimitReadOutstanding) {
    // The first read gets no reply; the second read is answered.
    FakeCodex fake(
        withMarker(json{{"replies",
                         {{"account/rateLimits/read",
                           json::array({json::array(), json::array({replyLine(kUsableLimits)})})}}}}));
    ClientHarness harness;
    ASSERT_TRUE(harness.client->start());
    ASSERT_TRUE(waitFor([&] { return fake.received().size() == 4; }));
    // Both calls find read 2 still pending, so neither sends anything. The account read is not
    // limited this way and goes out as id 4.
    harness.client->requestRateLimits();
    harness.client->requestRateLimits();
    harness.client->requestAccount();
    ASSERT_TRUE(settle(harness));
    auto methods = fake.receivedMethods();
    EXPECT_EQ(std::vector<std::string>(methods.begin() + 4, methods.end()),
              (std::vector<std::string>{"account/read[4]", "test/marker"}))
        << "no second read while one is pending";

    // Pausing forgets the pending read; resuming asks again at once.
    harness.client->pauseQuota();
    harness.client->resumeQuota();
    ASSERT_TRUE(waitFor([&] { return harness.payloadCount() == 1; }));
    EXPECT_EQ(fake.receivedMethods().back(), "account/rateLimits/read[5]");
}

// Each case gives the callbacks the client must make for one script: the payload count, whether
// the last payload came from a full read (true) or an update (false), the error texts, the
// sign-ins, and how many "initialized" notifications were sent.
TEST(CodexAppServerClient, DeliveryOfRepliesUpdatesAndErrors) {
    struct Case {
        const char* name;
        json script;
        int payloads;
        std::optional<bool> fullRead; // of the last payload
        std::vector<std::string> errors;
        int logins = 0;
        int handshakes = 1; // "initialized" notifications sent
    };
    // A line that is not JSON and a JSON array (not an object) are both skipped, and the reply
    // after them is still delivered.
    const json garbageThenReply = json::array({"not json\n", "[1,2]\n", replyLine(kUsableLimits)});
    const Case cases[] = {
        {"read reply without a bucket is still delivered",
         {{"replies", {{"account/rateLimits/read", json::array({replyLine(kNoBucket)})}}}},
         1,
         true,
         {}},
        {"update after the handshake",
         {{"replies",
           {{"account/rateLimits/read", json::array()},
            {"initialized", json::array({updateLine(kUsableLimits)})}}}},
         1,
         false,
         {}},
        {"update without a bucket",
         {{"replies",
           {{"account/rateLimits/read", json::array()},
            {"initialized", json::array({updateLine(kNoBucket)})}}}},
         0,
         std::nullopt,
         {}},
        {"update before the handshake",
         {{"start", json::array({updateLine(kUsableLimits)})},
          {"replies", {{"account/rateLimits/read", json::array()}}}},
         0,
         std::nullopt,
         {}},
        {"garbage lines are skipped",
         {{"replies", {{"account/rateLimits/read", garbageThenReply}}}},
         1,
         true,
         {}},
        {"rate-limit error without message",
         {{"replies",
           {{"account/rateLimits/read", json::array({R"({"id":{id},"error":{"code":1}})"
                                                     "\n"})}}}},
         0,
         std::nullopt,
         {"unknown app-server error"}},
        {"rate-limit error with message",
         {{"replies",
           {{"account/rateLimits/read", json::array({R"({"id":{id},"error":{"message":"nope"}})"
                                                     "\n"})}}}},
         0,
         std::nullopt,
         {"nope"}},
        {"handshake error without message",
         {{"replies",
           {{"initialize", json::array({R"({"id":{id},"error":{}})"
                                        "\n"})}}}},
         0,
         std::nullopt,
         {"app-server initialization failed"},
         0,
         0},
        {"initialize answered twice: one handshake",
         {{"replies", {{"initialize", json::array({replyLine("{}"), replyLine("{}")})}}}},
         1,
         true,
         {}},
        {"server request with our pending id is not the reply",
         {{"replies",
           {{"account/rateLimits/read", json::array({R"({"id":{id},"method":"item/approve","params":{}})"
                                                     "\n",
                                                     replyLine(kUsableLimits)})}}}},
         1,
         true,
         {}},
        {"account reply causes no callback",
         {{"replies", {{"account/rateLimits/read", json::array()}}}},
         0,
         std::nullopt,
         {}},
        {"sign-in notice",
         {{"replies",
           {{"account/rateLimits/read", json::array()},
            {"initialized", json::array({R"({"method":"account/login/completed"})"
                                         "\n"})}}}},
         0,
         std::nullopt,
         {},
         1},
    };
    for (const auto& c : cases) {
        FakeCodex fake(withMarker(c.script));
        ClientHarness harness;
        ASSERT_TRUE(harness.client->start()) << c.name;
        // The handshake-error case never reaches four messages, so an error also ends the wait.
        ASSERT_TRUE(waitFor([&] { return fake.received().size() >= 4 || !harness.errorTexts().empty(); }))
            << c.name;
        // Passes the sign-ins the fake announces itself, so settle can tell them apart from the
        // marker's.
        ASSERT_TRUE(settle(harness, c.logins)) << c.name;
        // Held while the recorded fields are read directly, since late lines could still be
        // arriving.
        std::lock_guard lock(harness.mutex);
        EXPECT_EQ(static_cast<int>(harness.payloads.size()), c.payloads) << c.name;
        // fullRead is checked only when the case sets it and a payload arrived.
        if (c.fullRead && !harness.payloads.empty()) {
            EXPECT_EQ(harness.payloads.back().isFullAccountRead, *c.fullRead) << c.name;
        }
        EXPECT_EQ(harness.errors, c.errors) << c.name;
        EXPECT_EQ(harness.logins, c.logins) << c.name;
        auto methods = fake.receivedMethods();
        // Counts "initialized" notifications: 0 after a failed initialize, and 1 even when
        // initialize is answered twice.
        EXPECT_EQ(std::count(methods.begin(), methods.end(), "initialized"), c.handshakes) << c.name;
    }
}

// After initialize fails with "bad", neither kind of read is sent. The fake sees only initialize
// and the marker, and the marker's error is taken out again by settle.
TEST(CodexAppServerClient, FailedHandshakeAndPauseBlockReads) {
    FakeCodex fake(withMarker(json{{"replies",
                                    {{"initialize", json::array({R"({"id":{id},"error":{"message":"bad"}})"
                                                                 "\n"})}}}}));
    ClientHarness harness;
    ASSERT_TRUE(harness.client->start());
    ASSERT_TRUE(waitFor([&] { return harness.errorTexts().size() == 1; }));
    harness.client->requestRateLimits();
    harness.client->requestAccount();
    ASSERT_TRUE(settle(harness));
    EXPECT_EQ(fake.receivedMethods(), (std::vector<std::string>{"initialize[1]", "test/marker"}));
    EXPECT_EQ(harness.errorTexts(), std::vector<std::string>{"bad"});
}

// The fake answers each account read with an update followed by a result. The startup rate-limit
// read gets no reply, so the first payload comes from that update.
TEST(CodexAppServerClient, PausedClientIgnoresUpdatesAndLinesAfterStop) {
    FakeCodex fake(withMarker(
        json{{"replies",
              {{"account/rateLimits/read", json::array()},
               {"account/read", json::array({updateLine(kUsableLimits), R"({"id":{id},"result":{}})"
                                                                        "\n"})}}}}));
    ClientHarness harness;
    ASSERT_TRUE(harness.client->start());
    ASSERT_TRUE(waitFor([&] { return harness.payloadCount() == 1; })) << "the update after account/read";
    // While paused, the update sent in answer to the next account read is ignored, and
    // requestRateLimits sends nothing. The next account read still goes out, as id 4.
    harness.client->pauseQuota();
    harness.client->requestAccount(); // answered with another update, ignored while paused
    harness.client->requestRateLimits();
    ASSERT_TRUE(settle(harness));
    EXPECT_EQ(harness.payloadCount(), 1u);
    auto methods = fake.receivedMethods();
    EXPECT_EQ(std::vector<std::string>(methods.begin() + 4, methods.end()),
              (std::vector<std::string>{"account/read[4]", "test/marker"}))
        << "no read while paused";
}
