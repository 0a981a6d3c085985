/*
 * Drives AppState's two background reads, the antigravity usage reading and the codex reset-credit
 * count, through AppStateHarness with a manual clock and manual queues, checking throttling,
 * cancellation, back-off, staleness, account changes and demo mode. Each test advances the harness
 * loop, calls a refresh method, then completes the read with finishAntigravityReads or
 * answerResetCredits, so the result is applied on the main loop. The harness log records every
 * read and whether it ran on the utility queue, and most assertions count those entries. The last
 * test uses a real SerialQueue and the live client against a loopback server to see both reads
 * leave the main thread.
 */
#include "core/App/AppState.h"
#include "core/Platform/SerialQueue.h"
#include "support/AppStateHarness.h"
#include "support/FakeCodex.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::FakeCodex;
using lumetra::testing::LoopbackServer;

namespace {

using Reading = AppState::AntigravityReading;

// One five-hour bucket at 0.5 under a single model name. Tests compare readings against a fresh
// call, so every call must build an equal value.
AntigravityUsage someQuota() {
    return AntigravityUsage::current({{"Gemini", {{AntigravityUsage::Bucket::Window::fiveHour, 0.5, {}}}}});
}

// Each log entry is one read that reached the reader, flagged by whether it ran on the utility
// queue.
std::size_t antigravityReads(const AppStateHarness& h) {
    return h.log->antigravityReadsOnUtilityQueue.size();
}

// Toggling the display setting through updateSettings is what starts or cancels a read, so tests
// go through it rather than calling the reader directly.
void showAntigravity(AppState& state, bool on) {
    state.updateSettings([on](AppSettings& s) { s.showAntigravityUsage = on; });
}

} // namespace

TEST(AppStateReads, AntigravityThrottleAndForce) {
    AppStateHarness h;
    h.log->antigravityReply = someQuota();
    auto& state = h.make(false);
    const Date start = h.loop.now();

    showAntigravity(state, true);
    // The pending item on the utility queue is the read itself; it has not run yet, so the log
    // below is still empty.
    ASSERT_EQ(h.utility.pending(), 1u) << "turning the display on reads at once";
    state.refreshAntigravityUsage(true);
    EXPECT_EQ(h.utility.pending(), 1u) << "one read at a time, forced or not";
    // A default Reading has no usage and no fetch time, which is what the state holds while
    // loading.
    EXPECT_EQ(state.antigravityReading(), Reading{}) << "loading until the read is back";
    EXPECT_EQ(antigravityReads(h), 0u) << "nothing runs on the main loop";

    h.loop.advance(Seconds(20)); // the command takes its time
    // The fetch time is taken when the read finishes, 20 s after start, not when it was queued.
    h.finishAntigravityReads();
    EXPECT_EQ(state.antigravityReading(), (Reading{someQuota(), addSeconds(start, 20)}));

    // Each step gives an absolute offset from start; a step that should read must add exactly one
    // log entry.
    struct Step {
        double at; // seconds after the first read started
        bool force;
        bool reads;
    };
    // The throttle counts 300 s from a read's start. At 299.9 an unforced call waits and a forced
    // one reads. The next unforced read comes at 600, 300.1 s after the forced read began, while
    // 599.8 is 0.1 s short. A forced call reads even right after another read.
    const Step steps[] = {
        {100, false, false},   {299.9, false, false}, {299.9, true, true}, // throttled, then forced
        {599.8, false, false}, {600, false, true}, // 300 s after the forced read began
        {600, true, true},
    };
    for (const auto& step : steps) {
        // Subtracting the time already elapsed turns the absolute offset into the delta advance
        // needs; for example, going from 100 to 299.9 advances 199.9 s.
        h.loop.advance(Seconds(step.at) - (h.loop.now() - start));
        const auto before = antigravityReads(h);
        state.refreshAntigravityUsage(step.force);
        // Finishing at once means no step is held back by a read that is still running.
        h.finishAntigravityReads();
        EXPECT_EQ(antigravityReads(h) - before, step.reads ? 1u : 0u)
            << step.at << (step.force ? " forced" : "");
    }

    // A failed command is shown like any other answer, with no fetch time, and still throttles.
    h.log->antigravityReply = AntigravityUsage::unavailable("Install the Antigravity CLI.");
    // 300 s after the read at 600, so this unforced call is due and gets the error reply.
    h.loop.advance(Seconds(300));
    state.refreshAntigravityUsage(false);
    h.finishAntigravityReads();
    EXPECT_EQ(state.antigravityReading(), (Reading{h.log->antigravityReply, std::nullopt}));
    h.loop.advance(Seconds(10));
    state.refreshAntigravityUsage(false);
    // Only 10 s after the failed read, nothing is queued.
    EXPECT_EQ(h.utility.pending(), 0u);

    // Counted across all steps, every read ran on the utility queue.
    EXPECT_EQ(h.log->antigravityReadsOnUtilityQueue, std::vector<bool>(antigravityReads(h), true));
}

TEST(AppStateReads, AntigravityCancelledBySwitchingOffOrDemo) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> during; // while the first read runs
        bool readsAgainAtOnce;                 // when the cancelled read comes back
    };
    // In each case the first read is already queued when `during` runs. Only turning the display
    // back on asks for a new read, and that read is queued only once the cancelled one has
    // returned.
    const Case cases[] = {
        {"display off", [](AppState& s) { showAntigravity(s, false); }, false},
        {"display off, then on",
         [](AppState& s) {
             showAntigravity(s, false);
             showAntigravity(s, true);
         },
         true},
        {"demo on", [](AppState& s) { s.updateSettings([](AppSettings& a) { a.demoMode = true; }); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        h.log->antigravityReply = someQuota();
        auto& state = h.make(false);
        showAntigravity(state, true);
        ASSERT_EQ(h.utility.pending(), 1u);

        // Cancelling clears the reading at once but leaves the queued read in place rather than
        // adding a second one.
        c.during(state);
        EXPECT_EQ(state.antigravityReading(), Reading{});
        EXPECT_EQ(h.utility.pending(), 1u) << "the running read is not started twice";

        // Running the utility queue and then the main loop delivers the cancelled result, which
        // the state drops.
        h.utility.runAll();
        h.loop.runPending();
        EXPECT_EQ(state.antigravityReading(), Reading{}) << "the cancelled result is dropped";
        EXPECT_EQ(h.utility.pending(), c.readsAgainAtOnce ? 1u : 0u);

        // In the off-then-on case this finishes the second read, whose quota is then shown; in the
        // other cases nothing is left to run.
        h.finishAntigravityReads();
        EXPECT_EQ(state.antigravityReading().usage == someQuota(), c.readsAgainAtOnce);
        EXPECT_EQ(h.log->antigravityReadsOnUtilityQueue, std::vector<bool>(antigravityReads(h), true));
    }
}

TEST(AppStateReads, AntigravityResultDroppedOnceTheStateIsGone) {
    AppStateHarness h;
    auto& state = h.make(false);
    showAntigravity(state, true);
    // endState destroys the AppState while its read is still queued. Finishing afterwards must
    // still run the reader once, and its result has no state to go to.
    h.endState();
    h.finishAntigravityReads();
    EXPECT_EQ(antigravityReads(h), 1u);
}

TEST(AppStateReads, ResetCreditBackOffAndStaleness) {
    AppStateHarness h;
    h.log->codexKey = "account:a";
    auto& state = h.make(false);
    const Date start = h.loop.now();
    // Three credits with one expiry nine days after start; every successful read below returns
    // this value.
    const CodexResetCredits three{3, {addSeconds(start, 9 * 86400)}};

    struct Step {
        const char* name;
        double at; // seconds after the start
        double maxAge;
        bool requests;
        std::optional<CodexResetCredits> answer; // when it requests
        std::optional<CodexResetCredits> shown;  // afterwards
    };
    // maxAge is the staleness limit passed in, and 0 acts as "refresh now", skipping the back-off.
    // After the failure at 0, a 600 s popover check at 100 waits. A count fetched at 100 is 18000
    // s old at 18100, under 21600 but over 600. After the failure at 18200, a timer call 299 s
    // later still waits and one 300.5 s later reads.
    const Step steps[] = {
        {"first read fails", 0, 0, true, std::nullopt, std::nullopt},
        {"popover 100 s later waits out the back-off", 100, 600, false, {}, std::nullopt},
        {"refresh now does not", 100, 0, true, three, three},
        {"timer after 5 h: fresh enough", 100 + 5 * 3600, 21600, false, {}, three},
        {"popover after 5 h reads", 100 + 5 * 3600, 600, true, three, three},
        {"a failed read clears the count", 200 + 5 * 3600, 0, true, std::nullopt, std::nullopt},
        {"timer within the back-off", 499 + 5 * 3600, 21600, false, {}, std::nullopt},
        {"timer once the back-off ends", 500.5 + 5 * 3600, 21600, true, three, three},
    };
    for (const auto& step : steps) {
        h.loop.advance(Seconds(step.at) - (h.loop.now() - start));
        const int before = h.log->resetCreditRequests;
        // The now passed in is the harness loop time, against which the staleness and back-off
        // checks are measured.
        state.refreshResetCreditsIfStale(Seconds(step.maxAge), h.loop.now());
        ASSERT_EQ(h.log->resetCreditRequests - before, step.requests ? 1 : 0) << step.name;
        if (step.requests) {
            // A second call with maxAge 0 while the first request is unanswered must not send
            // another request.
            state.refreshResetCreditsIfStale(Seconds(0), h.loop.now());
            EXPECT_EQ(h.log->resetCreditRequests - before, 1) << step.name << ": one read at a time";
            EXPECT_EQ(h.log->resetCreditFetches.front().key, "account:a");
            // A nullopt answer counts as a failed read: it clears the shown count and starts the
            // back-off.
            h.answerResetCredits(step.answer);
        }
        EXPECT_EQ(state.liveResetCredits(), step.shown) << step.name;
    }
}

TEST(AppStateReads, ResetCreditsFollowTheAccount) {
    const CodexResetCredits one{1, {}}, two{2, {}};
    struct Case {
        const char* name;
        std::function<void(AppStateHarness&)> during; // while the read for account a runs
        // nextRequestFor is the key the follow-up request goes out for, or nullopt when no request
        // should follow.
        std::optional<std::string> nextRequestFor;    // asked at once when the old answer comes back
    };
    const Case cases[] = {
        {"signed in to another account", [](AppStateHarness& h) { h.log->codexKey = "account:b"; },
         "account:b"},
        {"signed out", [](AppStateHarness& h) { h.log->codexKey.reset(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        h.log->codexKey = "account:a";
        auto& state = h.make(false);
        state.refreshResetCreditsIfStale(Seconds(0), h.loop.now());
        h.answerResetCredits(one);
        ASSERT_EQ(state.liveResetCredits(), one);

        // A second read for account a, left unanswered while `during` changes the account key in
        // the harness log.
        state.refreshResetCreditsIfStale(Seconds(0), h.loop.now());
        c.during(h);
        // This answer belongs to account a, so it is dropped and the shown count is cleared. If
        // someone is signed in, a request for the current key goes out at once.
        h.answerResetCredits(two);
        EXPECT_EQ(state.liveResetCredits(), std::nullopt) << "the old account's count is gone";
        ASSERT_EQ(h.log->resetCreditFetches.size(), c.nextRequestFor ? 1u : 0u);
        if (c.nextRequestFor) {
            EXPECT_EQ(h.log->resetCreditFetches.front().key, *c.nextRequestFor);
            h.answerResetCredits(two);
            EXPECT_EQ(state.liveResetCredits(), two);
        }
    }
}

TEST(AppStateReads, SwitchingCodexOffForgetsAndDropsTheReadInFlight) {
    AppStateHarness h;
    h.log->codexKey = "account:a";
    auto& state = h.make(false);
    state.refreshResetCreditsIfStale(Seconds(0), h.loop.now());
    h.answerResetCredits(CodexResetCredits{1, {}});

    state.refreshResetCreditsIfStale(Seconds(0), h.loop.now());
    // Removing the codex provider cancels the read in flight and clears the count right away.
    state.updateSettings([](AppSettings& s) { s.enabledProviders.erase(Provider::codex); });
    EXPECT_EQ(state.liveResetCredits(), std::nullopt);
    h.answerResetCredits(CodexResetCredits{4, {}});
    EXPECT_EQ(state.liveResetCredits(), std::nullopt) << "a cancelled read's answer is dropped";

    const int before = h.log->resetCreditRequests;
    // Re-enabling the provider requests at once, without waiting for the timer or a staleness
    // check.
    state.updateSettings([](AppSettings& s) { s.enabledProviders.insert(Provider::codex); });
    EXPECT_EQ(h.log->resetCreditRequests, before + 1) << "switching it on again reads at once";
    h.answerResetCredits(CodexResetCredits{4, {}});
    EXPECT_EQ(state.liveResetCredits(), (CodexResetCredits{4, {}}));
}

TEST(AppStateReads, ResetCreditTimerReadsWhenSixHoursOld) {
    AppStateHarness h;
    h.log->codexKey = "account:a";
    h.make();
    ASSERT_EQ(h.log->resetCreditRequests, 1) << "read at launch";
    // Answering the launch read gives the count a fetch time to age from.
    h.answerResetCredits(CodexResetCredits{1, {}});
    // One minute short of 21600 s, the count is still fresh enough for the timer.
    h.loop.advance(Seconds(21600 - 60));
    EXPECT_EQ(h.log->resetCreditRequests, 1);
    h.loop.advance(Seconds(60));
    EXPECT_EQ(h.log->resetCreditRequests, 2) << "the 60-second timer finds it six hours old";
}

TEST(AppStateReads, NothingIsReadInDemoMode) {
    AppStateHarness h;
    h.log->codexKey = "account:a";
    auto& state = h.make(true, {"--demo"});
    ASSERT_TRUE(state.settings().demoMode);
    showAntigravity(state, true);
    // Seven hours of forced calls pass both the 300 s throttle and the six-hour staleness limit
    // many times, so any read they let through would show in the counts.
    for (int hour = 0; hour < 7; ++hour) {
        state.refreshAntigravityUsage(true);
        state.refreshResetCreditsIfStale(Seconds(0), h.loop.now());
        h.loop.advance(Seconds(3600));
        h.finishAntigravityReads();
    }
    EXPECT_EQ(antigravityReads(h), 0u);
    EXPECT_EQ(h.log->resetCreditRequests, 0);
    EXPECT_EQ(state.antigravityReading(), Reading{});
}

TEST(AppStateReads, CodexResetCreditsShown) {
    AppStateHarness h;
    h.log->codexKey = "account:a";
    auto& state = h.make(false);
    state.refreshResetCreditsIfStale(Seconds(0), h.loop.now());
    // Five live credits with no expiries.
    h.answerResetCredits(CodexResetCredits{5, {}});

    // 20 March 2026, noon in Berlin; summer time starts on the 29th, so calendar days are not 86400 s.
    const Date now = fromUnixSeconds(1774004400);
    // Outside demo mode the live count is returned unchanged, whatever the time zone.
    EXPECT_EQ(state.codexResetCredits(now, "Europe/Berlin"), (CodexResetCredits{5, {}}));
    state.updateSettings([](AppSettings& s) { s.demoMode = true; });
    // Demo mode replaces it with two credits expiring 18 and 25 calendar days later. In
    // Europe/Berlin those days span the summer-time change, so each expiry lands 3600 s earlier
    // than in UTC.
    EXPECT_EQ(
        state.codexResetCredits(now, "Europe/Berlin"),
        (CodexResetCredits{2, {addSeconds(now, 18 * 86400 - 3600), addSeconds(now, 25 * 86400 - 3600)}}));
    EXPECT_EQ(state.codexResetCredits(now, "UTC"),
              (CodexResetCredits{2, {addSeconds(now, 18 * 86400), addSeconds(now, 25 * 86400)}}));
    // Turning the provider off takes priority over demo mode.
    state.updateSettings([](AppSettings& s) { s.enabledProviders.erase(Provider::codex); });
    EXPECT_EQ(state.codexResetCredits(now, "UTC"), std::nullopt) << "Codex off, even in demo mode";
    state.updateSettings([](AppSettings& s) { s.demoMode = false; });
    EXPECT_EQ(state.codexResetCredits(now, "UTC"), std::nullopt);
}

// With the real queue and the live reset-credit client, both reads run on threads of their own and
// their results come back on the main loop.
TEST(AppStateReads, LiveReadsRunOffTheMainThread) {
    FakeCodex fake; // puts a codex on the search path
    fake.home().write(".codex/auth.json", R"({"tokens":{"account_id":"acct-1","access_token":"token-1"}})");
    LoopbackServer loopback;
    loopback.server().Get("/backend-api/wham/rate-limit-reset-credits",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content(R"({"available_count":2})", "application/json");
                          });
    ASSERT_TRUE(loopback.start());
    fake.home().setEnv("LUMETRA_CHATGPT_API_BASE", loopback.baseURL());

    // The set is guarded by a mutex because the two reads call record from their own threads.
    std::mutex mutex;
    std::set<std::thread::id> threads; // where the reads ran
    const auto record = [&] {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    };
    // This test builds AppState directly, not through the harness: the utility work goes to a real
    // SerialQueue, while the loop and the compute queue stay manual.
    ManualRunLoop loop;
    ManualTaskQueue compute;
    SerialQueue utility("lumetra.utility");
    AppState::Options options;
    options.metricsDefaults = UserDefaults::inMemory();
    // The antigravity reader records its thread when the utility queue runs it.
    options.antigravityReader = [&] {
        record();
        return someQuota();
    };
    auto live = CodexResetCreditsClient::live();
    options.resetCreditsClient = live;
    // Wraps the live fetch to record the thread its completion runs on. It captures the copy
    // `live`, so the wrapper calls the unwrapped fetch rather than itself.
    options.resetCreditsClient->fetch = [live, &record](std::string key,
                                                        CodexResetCreditsClient::Completion completion) {
        live.fetch(std::move(key), [&record, completion](std::optional<CodexResetCredits> result) {
            record();
            completion(std::move(result));
        });
    };
    AppState state(loop, compute, utility, std::move(options));

    state.refreshResetCreditsIfStale(Seconds(0), loop.now());
    showAntigravity(state, true);
    // Results reach the state only through the main loop, which has not run yet.
    EXPECT_FALSE(state.liveResetCredits()) << "nothing arrives while the main thread is busy";
    // runUntil keeps running the loop and returns true once both results are applied.
    ASSERT_TRUE(loop.runUntil(
        [&] { return state.liveResetCredits() && state.antigravityReading().usage == someQuota(); }));
    EXPECT_EQ(state.liveResetCredits(), (CodexResetCredits{2, {}}));
    std::lock_guard lock(mutex);
    // Two distinct ids, neither of them the test's own: the reads ran on two different threads,
    // both off the main thread.
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
}
