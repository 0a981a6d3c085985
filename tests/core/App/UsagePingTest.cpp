/*
 * Tests the one-time usage pings an AppState sends. Each ping key is owed until a report succeeds,
 * in flight while a report is pending, and done once a success is stored in the defaults.
 * HeldPings stands in for the metrics reporter and keeps each completion so a test can answer it
 * later, from any thread; answers take effect only after the harness loop runs its pending tasks.
 * The download attribution rides on the first-read ping as a query string and is removed only when
 * that ping succeeds, even after the state has ended. The last two tests drive the default
 * reporter against a loopback HTTP server and with no site base at all.
 */
#include "core/App/UsagePing.h"
#include "core/App/AppState.h"
#include "core/Platform/ManualTaskQueue.h"
#include "support/AppStateHarness.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::LoopbackServer;

namespace {

// A reporter that keeps each request's completion for the test to answer.
struct HeldPings {
    std::vector<std::string> paths;
    std::vector<std::function<void(bool)>> completions;
    // Each call returns a closure capturing this, so the HeldPings must outlive every state built
    // with it. paths and completions grow in step, so completions[i] answers paths[i].
    AppState::MetricsReporter reporter() {
        return [this](const std::string& path, std::function<void(bool)> completion) {
            paths.push_back(path);
            completions.push_back(std::move(completion));
        };
    }
};

// Starts services with the state's own pingOnce wired to the held reporter and the given defaults.
// Passing the same defaults to a second make acts as a later launch over stored flags.
AppState::Options pingOptions(AppStateHarness& h, HeldPings& held, std::shared_ptr<UserDefaults> defaults) {
    auto options = h.options(false);
    options.startServices = true;
    options.seams.pingOnce = nullptr; // the state's own pings
    options.metricsReporter = held.reporter();
    options.metricsDefaults = std::move(defaults);
    return options;
}

} // namespace

TEST(UsagePing, EachPingIsOwedInFlightOrDone) {
    AppStateHarness h;
    HeldPings held;
    auto defaults = UserDefaults::inMemory();
    auto& state = h.make(pingOptions(h, held, defaults));
    // Clearing after construction drops whatever the state reported while starting, so the indices
    // below count only the pings this test triggers.
    held.paths.clear();
    held.completions.clear();

    // In flight: a second occasion sends nothing.
    state.pingOnce("provider-found", AppState::kProviderFoundKey);
    // The first call recorded one path and left its completion unanswered, so this duplicate must
    // send nothing rather than queue a second report.
    state.pingOnce("provider-found", AppState::kProviderFoundKey);
    ASSERT_EQ(held.paths, std::vector<std::string>{"provider-found"});

    // A failure answered from another thread reaches the state on its loop and leaves the ping owed.
    std::thread([&] { held.completions[0](false); }).join();
    // The completion has run, but its result is posted to the loop, so the ping is still in flight
    // here and this call sends nothing.
    state.pingOnce("provider-found", AppState::kProviderFoundKey);
    EXPECT_EQ(held.paths.size(), 1u) << "still in flight until the answer is back on the loop";
    // Running the loop delivers the failure. The flag stays false, which makes the ping owed
    // again.
    h.loop.runPending();
    EXPECT_FALSE(defaults->boolValue(AppState::kProviderFoundKey));
    state.pingOnce("provider-found", AppState::kProviderFoundKey);
    ASSERT_EQ(held.paths.size(), 2u) << "sent again at the next occasion";

    // Done: never again, also not for a later launch over the same defaults.
    held.completions[1](true);
    // The success lands only after runPending. Once the flag is stored true, later calls send
    // nothing, including those from a new state over these defaults.
    h.loop.runPending();
    EXPECT_TRUE(defaults->boolValue(AppState::kProviderFoundKey));
    state.pingOnce("provider-found", AppState::kProviderFoundKey);
    EXPECT_EQ(held.paths.size(), 2u);
    // endState ends the first state so make can build another. The fresh HeldPings would see any
    // report the new state makes, and it makes none for a key already true.
    h.endState();
    HeldPings later;
    auto& next = h.make(pingOptions(h, later, defaults));
    next.pingOnce("provider-found", AppState::kProviderFoundKey);
    EXPECT_TRUE(later.paths.empty());
}

TEST(UsagePing, TheFirstReadCarriesTheAttributionUntilItSucceeds) {
    AppStateHarness h;
    HeldPings held;
    auto defaults = UserDefaults::inMemory();
    auto options = pingOptions(h, held, defaults);
    options.downloadAttribution = GuideDownloadAttribution::make("claude-code-weekly-limit", "1.20.3");
    auto& state = h.make(std::move(options));
    // The attribution given in options is written to the defaults at construction and must stay
    // there until the first-read ping succeeds.
    ASSERT_TRUE(defaults->value(AppState::kGuideAttributionKey)) << "kept until the first read is reported";
    held.paths.clear();
    held.completions.clear();

    state.pingOnce("provider-found", AppState::kProviderFoundKey);
    // Only the first-read ping carries the attribution, appended as guide and cohort query
    // parameters; the provider-found path stays bare.
    state.pingOnce("first-local-read", AppState::kFirstLocalReadKey);
    EXPECT_EQ(held.paths,
              (std::vector<std::string>{"provider-found",
                                        "first-local-read?guide=claude-code-weekly-limit&cohort=1.20.3"}));

    // Index 1 is the first-read completion; answering false must leave the stored attribution in
    // place.
    held.completions[1](false);
    h.loop.runPending();
    EXPECT_TRUE(defaults->value(AppState::kGuideAttributionKey)) << "a failure keeps it";

    // The state is gone before the answer: the flag and the removal still happen.
    state.pingOnce("first-local-read", AppState::kFirstLocalReadKey);
    ASSERT_EQ(held.completions.size(), 3u);
    // Copying the completion before endState lets the answer arrive after the state is gone. Once
    // the loop runs, the flag must still be set and the attribution still removed.
    auto answer = held.completions[2];
    h.endState();
    answer(true);
    h.loop.runPending();
    EXPECT_TRUE(defaults->boolValue(AppState::kFirstLocalReadKey));
    EXPECT_FALSE(defaults->value(AppState::kGuideAttributionKey));

    // A later launch given no attribution finds none stored and sends nothing more.
    HeldPings later;
    auto& next = h.make(pingOptions(h, later, defaults));
    // Nothing was passed in options and the stored attribution was removed, so the new state has
    // none. With the first-read flag already true, its ping sends nothing.
    EXPECT_FALSE(next.downloadAttribution());
    next.pingOnce("first-local-read", AppState::kFirstLocalReadKey);
    EXPECT_TRUE(later.paths.empty());
}

TEST(UsagePing, DefaultReporterPostsNothingToTheSite) {
    struct Seen {
        std::string method, path, body, cookie;
    };
    std::mutex lock;
    std::vector<Seen> seen;
    int status = 204;
    LoopbackServer loopback;
    // The server handles requests on its own thread, so each POST is recorded under the mutex.
    // Every reply carries the current status plus a Set-Cookie header, to see whether the reporter
    // sends cookies back.
    loopback.server().Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock);
        seen.push_back({request.method, request.target, request.body, request.get_header_value("Cookie")});
        response.status = status;
        response.set_header("Set-Cookie", "session=1");
    });
    ASSERT_TRUE(loopback.start());
    lumetra::testing::TempHome home;
    // Points the reporter at the loopback server. The base ends in a slash, so each ping path is
    // appended directly.
    home.setEnv("LUMETRA_SITE_BASE", loopback.baseURL() + "/");

    ManualTaskQueue queue;
    // The default reporter works through the given queue, so nothing is sent and no completion
    // runs until runAll.
    auto reporter = UsagePing::defaultReporter(queue);
    std::vector<bool> answers;
    reporter("provider-found", [&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(answers.empty()) << "the request runs on the queue";
    queue.runAll();
    // The handler reads status at request time. 204 counted as success; switching to 500 makes the
    // second report answer false.
    status = 500;
    reporter("first-local-read?guide=codex-usage-limits&cohort=1.2.3",
             [&](bool ok) { answers.push_back(ok); });
    queue.runAll();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/provider-found");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[1].path, "/first-local-read?guide=codex-usage-limits&cohort=1.2.3");
    // The first reply set a cookie, so an empty Cookie header on the second request shows the
    // cookie was not sent back.
    EXPECT_EQ(seen[1].cookie, "") << "no cookie is kept between pings";

    // request builds a request without sending it: base plus path gives the URL, with an 8 s
    // timeout. A plain http base that is not loopback gives no request.
    auto request = UsagePing::request("https://example.org/", "provider-found");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "https://example.org/provider-found");
    EXPECT_EQ(request->timeout, std::chrono::seconds(8));
    EXPECT_FALSE(UsagePing::request("http://example.org/", "provider-found"))
        << "plain http only to loopback";
}

TEST(UsagePing, WithoutASiteNoRequestIsMadeAndEachPingStaysOwed) {
    AppStateHarness h;
    // Unsetting the variable leaves siteBase empty, which the assertion confirms before a state is
    // built with the default reporter.
    h.home.setEnv("LUMETRA_SITE_BASE", std::nullopt);
    ASSERT_EQ(UsagePing::siteBase(), "") << "this build names no site";
    auto defaults = UserDefaults::inMemory();
    auto options = h.options(false);
    options.startServices = true;
    options.seams.pingOnce = nullptr;
    options.metricsDefaults = defaults;
    auto& state = h.make(std::move(options)); // with the default reporter
    // Settling first lets startup work finish, so the pending count taken in the loop reflects
    // only the ping.
    h.settle();

    // Two occasions show that with no site a ping is neither queued on the utility queue nor
    // marked done. It stays owed, and no error is logged.
    for (int occasion = 0; occasion < 2; ++occasion) {
        const auto queued = h.utility.pending();
        state.pingOnce("provider-found", AppState::kProviderFoundKey);
        EXPECT_EQ(h.utility.pending(), queued) << "nothing queued to send";
        h.loop.runPending();
        EXPECT_FALSE(defaults->boolValue(AppState::kProviderFoundKey));
    }
    EXPECT_EQ(lumetra::testing::logCount(h.home, "ERROR"), 0);
}
