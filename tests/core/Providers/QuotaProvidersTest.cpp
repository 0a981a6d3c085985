/*
 * Runs one typed suite against the Copilot and Grok quota providers. Each is described by a traits
 * struct giving the endpoint path, the host variable, the expected health texts and authorization
 * header, a JSON reading for a used percentage, and how to sign in and build the provider.
 * QuotaProviderHarness feeds them scripted HTTP answers on a manual run loop, so tests advance
 * virtual time and count requests, posts and journal entries. The last tests cover behaviour only
 * one provider has: Grok's window kinds and its late worker, and Copilot's saved no-quota reason
 * and its failed state write.
 */
#include "core/Providers/Copilot/CopilotProvider.h"
#include "core/Providers/Grok/GrokProvider.h"
#include "core/Storage/CopilotQuotaStateStore.h"
#include "core/Utilities/AppLogger.h"

#include "support/QuotaProviderHarness.h"

#include <gtest/gtest.h>

#include <future>

using namespace lumetra;
using namespace lumetra::testing;
using State = ProviderHealth::State;

namespace {

struct CopilotTraits {
    using ProviderType = CopilotProvider;
    struct Extra {
        // The quota state store is made in prepare because its path depends on the harness's home;
        // the provider is given it by reference.
        std::unique_ptr<CopilotQuotaStateStore> quotaState;
    };
    static constexpr const char* path = "/copilot_internal/user";
    static constexpr const char* hostVariable = "LUMETRA_GITHUB_API_BASE";
    // These are the health details expected with no credential, after a failed fetch and when
    // connected, and the header each request must carry.
    static constexpr const char* noCredential = "No Copilot credential";
    static constexpr const char* failed = "quota fetch failed";
    static constexpr const char* connected = "monthly premium requests";
    static constexpr const char* authorization = "token gho_test";

    // Copilot reports what remains, so the reading turns a used percent into 100 - used: 25 used
    // gives percent_remaining 75.
    static std::string reading(double used) {
        return R"({"copilot_plan":"individual","quota_reset_date":"2026-08-01","quota_snapshots":{"premium_interactions":{"has_quota":true,"percent_remaining":)" +
               Text::number(100 - used) + "}}}";
    }
    template <typename H> static void prepare(H& h) {
        h.extra.quotaState =
            std::make_unique<CopilotQuotaStateStore>(h.home.dataFolder() / "copilot-quota-state.json");
    }
    template <typename H> static void signIn(H& h, bool signedIn) {
        // A gh script in the harness's bin folder prints the token when signed in and exits 1
        // otherwise.
        writeTool(h.bin / "gh", signedIn ? "#!/bin/sh\necho gho_test\n" : "#!/bin/sh\nexit 1\n");
    }
    template <typename H> static std::unique_ptr<CopilotProvider> make(H& h) {
        // The provider gets its default token reader and quota fetcher, so the gh script and the
        // scripted answers are what it meets.
        return std::make_unique<CopilotProvider>(h.loop, *h.store, CopilotProvider::defaultReadToken(),
                                                 CopilotProvider::defaultFetchQuota(), *h.extra.quotaState);
    }
};

struct GrokTraits {
    using ProviderType = GrokProvider;
    struct Extra {};
    static constexpr const char* path = "/v1/billing";
    static constexpr const char* hostVariable = "LUMETRA_GROK_API_BASE";
    static constexpr const char* noCredential = "No Grok credential";
    static constexpr const char* failed = "billing fetch failed";
    static constexpr const char* connected = "weekly credits";
    static constexpr const char* token = "xai-test";
    static constexpr const char* authorization = "Bearer xai-test";

    // A weekly credit report: one request per read.
    static std::string reading(double used) {
        // Grok reports the used percent directly, over a seven-day period; the Grok test expects
        // such a reading journaled as a seven-day window.
        return R"({"config":{"creditUsagePercent":)" + Text::number(used) +
               R"(,"currentPeriod":{"start":"2026-06-01T00:00:00Z","end":"2026-06-08T00:00:00Z"}}})";
    }
    template <typename H> static void prepare(H&) {}
    template <typename H> static void signIn(H& h, bool signedIn) {
        // Signing in writes the auth file with a session key; signing out removes it.
        if (signedIn)
            h.home.write(".grok/auth.json", R"({"session":{"key":"xai-test"}})");
        else
            std::filesystem::remove(h.home.path() / ".grok/auth.json");
    }
    template <typename H> static std::unique_ptr<GrokProvider> make(H& h) {
        return std::make_unique<GrokProvider>(h.loop, *h.store, GrokProvider::defaultReadToken(),
                                              GrokProvider::defaultFetchQuota());
    }
};

template <typename Traits> class QuotaProviders : public ::testing::Test {
protected:
    QuotaProviderHarness<Traits> h;
};

using ProviderKinds = ::testing::Types<CopilotTraits, GrokTraits>;
TYPED_TEST_SUITE(QuotaProviders, ProviderKinds);

} // namespace

// Six failures come before the success. The retry waits of 1, 2, 5, 15, 30 and 30 minutes put the
// attempts at 1, 3, 8, 23, 53 and 83 minutes. After the success at 83 the normal interval gives
// 113 and 143.
TYPED_TEST(QuotaProviders, FailuresFollowTheRetryTableThenTheNormalInterval) {
    auto& h = this->h;
    h.signIn(true);
    h.answer({{500}, {401}, {500}, {503}, {500}, {500}, {200, TypeParam::reading(50)}});
    auto& provider = h.make();
    EXPECT_EQ(provider.health(), (ProviderHealth{State::idle, "Not started", std::nullopt, std::nullopt}));
    // Requests are counted by the harness, so zero here shows construction alone does nothing on
    // the network.
    EXPECT_EQ(h.requests, 0) << "creating the provider makes no request";

    h.start();
    // Start fetches at once, and its HTTP 500 leaves one failure.
    EXPECT_EQ(provider.schedule().failures, 1);
    EXPECT_EQ(provider.health(), (ProviderHealth{State::error, TypeParam::failed, std::nullopt, "HTTP 500"}));
    // Failures at 0, 1, 3, 8, 23 and 53 minutes; the count stops at five, so the wait stays at 30
    // minutes; the success at 83 goes back to the 30-minute interval.
    EXPECT_EQ(h.attemptsOver(150), (std::vector<double>{1, 3, 8, 23, 53, 83, 113, 143}));
    EXPECT_EQ(provider.schedule().failures, 0);
    // The last success was at 143 minutes and the harness stops at 150, hence lastUpdate is seven
    // minutes before now.
    EXPECT_EQ(provider.health(), (ProviderHealth{State::connected, TypeParam::connected,
                                                 h.loop.now() - std::chrono::minutes(7), std::nullopt}));
    // Nine requests: the one at start plus the eight attempts listed.
    EXPECT_EQ(h.requests, 9);
    // The recorded headers are guarded by the harness mutex while they are read.
    std::lock_guard lock(h.mutex);
    for (const auto& value : h.authorization)
        EXPECT_EQ(value, TypeParam::authorization);
}

// Without a credential the provider reports unavailable with one empty update. It checks again
// each minute yet never makes a request.
TYPED_TEST(QuotaProviders, WithoutCredentialEveryCheckRetries) {
    auto& h = this->h;
    h.signIn(false);
    h.answer({{200, TypeParam::reading(20)}});
    auto& provider = h.make();
    EXPECT_FALSE(provider.isAvailable());
    h.start();
    EXPECT_EQ(provider.health(),
              (ProviderHealth{State::unavailable, TypeParam::noCredential, std::nullopt, std::nullopt}));
    EXPECT_EQ(h.updates, (std::vector<std::vector<UsageSnapshot>>{{}}));
    EXPECT_EQ(h.attemptsOver(3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(h.requests, 0);

    h.signIn(true);
    EXPECT_TRUE(provider.isAvailable());
    // Once signed in, the next minute's check fetches and succeeds, and the normal 30 minutes
    // brings the second request at 31.
    EXPECT_EQ(h.attemptsOver(40), (std::vector<double>{1, 31}));
    EXPECT_EQ(h.requests, 2);
    EXPECT_EQ(provider.health().state, State::connected);
    EXPECT_EQ(h.journal().size(), 2u) << "an unchanged reading 30 minutes later is journaled again";
}

// Starting at 0 s, a restart at 299 s brings the same reading, which is not journaled. At 300 s
// the same reading is journaled, and a changed reading 10 s later is journaled too. All four
// readings are reported.
TYPED_TEST(QuotaProviders, RepeatWithinFiveMinutesIsReportedButJournaledOnce) {
    auto& h = this->h;
    h.signIn(true);
    h.answer({{200, TypeParam::reading(40)}});
    auto& provider = h.make();
    // A restart fetches at once, which gives readings at any spacing.
    auto restart = [&] {
        provider.stop();
        h.start();
    };
    h.start();
    h.loop.advance(Seconds(299));
    restart();
    ASSERT_EQ(h.journal().size(), 1u);
    h.loop.advance(Seconds(1));
    restart();
    ASSERT_EQ(h.journal().size(), 2u);
    h.answer({{200, TypeParam::reading(41)}});
    h.loop.advance(Seconds(10));
    restart();
    auto journal = h.journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_DOUBLE_EQ(journal.back().usedPercent, 41);
    ASSERT_EQ(h.updates.size(), 4u);
    for (const auto& update : h.updates)
        ASSERT_EQ(update.size(), 1u) << "every reading is reported, journaled or not";
    // The second update carries the time of the unjournaled repeat, 299 s after the first entry.
    EXPECT_EQ(h.updates[1][0].timestamp, journal[0].timestamp + std::chrono::seconds(299));
    EXPECT_EQ(provider.health().lastUpdate, h.loop.now());
}

TYPED_TEST(QuotaProviders, LateResultsAfterStopOrHistoryResetAreDropped) {
    auto& h = this->h;
    h.signIn(true);
    // The third value delays the answer, so the request is still in flight when the provider
    // stops.
    h.answer({{200, TypeParam::reading(10), 400}});
    auto& provider = h.make();
    // Start is called on the provider itself, so the test can stop it while the fetch is running.
    provider.start([&](std::vector<UsageSnapshot> readings) { h.updates.push_back(std::move(readings)); });
    EXPECT_TRUE(provider.isFetching());
    const int posted = h.loop.posted();
    provider.stop();
    // The late result comes back to the loop (its one post) and is dropped there.
    ASSERT_TRUE(h.loop.runUntil([&] { return h.requests == 1 && h.loop.posted() > posted; }));
    // Running the posted result lets the provider see it after stop; nothing must be reported or
    // journaled.
    h.loop.runPending();
    EXPECT_TRUE(h.updates.empty());
    EXPECT_TRUE(h.journal().empty());
    EXPECT_EQ(provider.health().detail, "Not started");

    // The request in flight during a reset is dropped; the one made after it counts.
    h.answer({{200, TypeParam::reading(10), 400}, {200, TypeParam::reading(20), 400}});
    // This start consumes the first answer, so reading 10 is journaled.
    h.start();
    ASSERT_EQ(h.journal().size(), 1u);
    // After restarting, request three gets reading 30 with the longer delay. The request made
    // after the reset gets reading 40 with a short one, so it may come back first.
    h.answer({{200, TypeParam::reading(30), 600}, {200, TypeParam::reading(40), 100}});
    provider.stop();
    provider.start([&](std::vector<UsageSnapshot> readings) { h.updates.push_back(std::move(readings)); });
    // Waiting until the server has received the third request makes sure it is in flight during
    // the reset.
    ASSERT_TRUE(h.loop.runUntil([&] { return h.received == 3; }));
    const int beforeReset = h.loop.posted();
    provider.prepareForHistoryReset();
    // Resetting the store clears reading 10, so the journal afterwards can only hold what came
    // after the reset.
    ASSERT_TRUE(h.store->reset());
    provider.refreshAfterHistoryReset();
    // Right after the refresh the provider shows that it is checking again, with no update time.
    EXPECT_EQ(provider.health(),
              (ProviderHealth{State::idle, "Checking current quota", std::nullopt, std::nullopt}));
    // Both results come back (a post each), and the counted one's journal step (one more).
    ASSERT_TRUE(h.loop.runUntil([&] {
        return h.requests == 4 && h.loop.posted() >= beforeReset + 3 && !h.journal().empty() &&
               provider.health().state == State::connected;
    }));
    // Running the remaining posts gives the late reading 30 its chance to be journaled; the
    // journal must still hold only 40.
    h.loop.runPending();
    auto journal = h.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_DOUBLE_EQ(journal[0].usedPercent, 40);
    EXPECT_EQ(provider.health().state, State::connected);
}

TYPED_TEST(QuotaProviders, AvailabilityRefreshOnlyAfterTroubleAndOneTimer) {
    auto& h = this->h;
    h.signIn(true);
    h.answer({{200, TypeParam::reading(10)}});
    auto& provider = h.make();
    h.start();
    ASSERT_EQ(provider.health().state, State::connected);
    // A connected provider waits for its schedule, so a refresh starts no fetch.
    provider.refreshAvailability();
    EXPECT_FALSE(provider.isFetching()) << "a connected provider waits for its schedule";
    // A second start only replaces the callback: still one timer, one request per 30 minutes.
    int replaced = 0;
    provider.start([&](std::vector<UsageSnapshot> r) {
        ++replaced;
        h.updates.push_back(std::move(r));
    });
    // The one attempt in 31 minutes is at 30, making two requests in all. The replacing callback
    // got exactly that one update.
    EXPECT_EQ(h.attemptsOver(31), (std::vector<double>{30}));
    EXPECT_EQ(h.requests, 2);
    EXPECT_EQ(replaced, 1);

    h.answer({{500}});
    provider.stop();
    h.start();
    ASSERT_EQ(provider.health().state, State::error);
    // After a failure the refresh fetches at once, so settling brings the total to four requests.
    provider.refreshAvailability();
    EXPECT_TRUE(provider.isFetching());
    h.settle();
    EXPECT_EQ(h.requests, 4);
}

TEST(GrokProvider, HealthFollowsEachOutcomeAndWindowsAreJournaledApart) {
    QuotaProviderHarness<GrokTraits> h;
    h.signIn(true);
    const std::string monthlyCredits =
        R"({"config":{"creditUsagePercent":12,"currentPeriod":{"start":"2026-06-01T00:00:00Z","end":"2026-07-01T00:00:00Z"}}})";
    const std::string monthlyLimit = R"({"config":{"monthlyLimit":{"val":200},"used":{"val":50}}})";
    // Each stop and start consumes the next answer. The monthly limit reading gives 50 of 200,
    // that is 25 percent.
    h.answer({{200, GrokTraits::reading(12)}, {200, monthlyCredits}, {401}, {200, monthlyLimit}});
    auto& provider = h.make();
    struct Step {
        ProviderHealth::State state;
        const char* detail;
        std::optional<std::string> lastError;
    };
    const Step steps[] = {
        {State::connected, "weekly credits", std::nullopt},
        {State::connected, "monthly credits", std::nullopt},
        {State::error, "billing fetch failed",
         "Grok sign-in expired \u2014 run `grok` in a terminal to sign in again"},
        {State::connected, "monthly credits", std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.detail);
        provider.stop();
        h.start();
        ProviderHealth health = provider.health();
        EXPECT_EQ(health.state, step.state);
        EXPECT_EQ(health.detail, step.detail);
        EXPECT_EQ(health.lastError, step.lastError);
        // An error step leaves lastUpdate absent, so it is only present after a connected step.
        EXPECT_EQ(health.lastUpdate.has_value(), step.state == State::connected);
    }
    // The weekly reading does not hide the monthly one that follows within five minutes.
    auto journal = h.journal();
    // The 401 step adds nothing, so three entries remain. The weekly and monthly readings both
    // hold 12 percent, yet both are journaled because their windows differ.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].windowKind, WindowKind::sevenDay);
    EXPECT_EQ(journal[1].windowKind, WindowKind::monthly);
    EXPECT_EQ(journal[1].limitName, "Monthly credits");
    EXPECT_DOUBLE_EQ(journal[2].usedPercent, 25);
    EXPECT_EQ(provider.unavailableQuotaReason(), std::nullopt);
}

TEST(CopilotProvider, NoGaugeReasonIsKeptAcrossInstancesUntilAReadingClearsIt) {
    QuotaProviderHarness<CopilotTraits> h;
    const auto stateFile = h.home.dataFolder() / "copilot-quota-state.json";
    h.signIn(true);
    h.answer(
        {{200, R"({"quota_snapshots":{"premium_interactions":{"unlimited":true}}})"},
         {200, R"({"quota_snapshots":{"premium_interactions":{"has_quota":false,"percent_remaining":0}}})"},
         {200, CopilotTraits::reading(25)}});
    // make returns a reference, and a pointer lets the test move to each new instance it makes.
    auto* provider = &h.make();
    EXPECT_EQ(provider->unavailableQuotaReason(), std::nullopt);
    h.start();
    EXPECT_EQ(provider->health(),
              (ProviderHealth{State::idle, "premium requests unlimited", h.loop.now(), std::nullopt}));
    EXPECT_EQ(provider->unavailableQuotaReason(), "premium requests unlimited");
    EXPECT_EQ(h.updates, (std::vector<std::vector<UsageSnapshot>>{{}}));
    EXPECT_TRUE(h.journal().empty());
    auto saved = nlohmann::json::parse(readText(stateFile));
    EXPECT_EQ(saved["unavailableReason"], "premium requests unlimited");
    // observedAt is stored as reference-date seconds of the loop's clock.
    EXPECT_DOUBLE_EQ(saved["observedAt"].get<double>(), toReferenceSeconds(h.loop.now()));

    // A new process knows the reason before it asks, however old the file is.
    provider->stop();
    // Ninety days of seconds pass before a new instance reads the saved reason.
    h.loop.advance(Seconds(90 * 86400));
    provider = &h.make();
    EXPECT_EQ(provider->unavailableQuotaReason(), "premium requests unlimited");
    EXPECT_EQ(provider->health().detail, "Not started");
    h.start();
    // A reading without quota replaces the saved reason with its own.
    EXPECT_EQ(provider->unavailableQuotaReason(), "no premium quota (token-based billing)");
    EXPECT_EQ(provider->health().detail, "no premium quota (token-based billing)");

    provider->stop();
    h.start();
    EXPECT_EQ(provider->unavailableQuotaReason(), std::nullopt);
    EXPECT_EQ(provider->health(),
              (ProviderHealth{State::connected, "monthly premium requests", h.loop.now(), std::nullopt}));
    saved = nlohmann::json::parse(readText(stateFile));
    EXPECT_FALSE(saved.contains("unavailableReason"));
    ASSERT_EQ(h.journal().size(), 1u);
    // The plan value "individual" from the reading is journaled as "Individual".
    EXPECT_EQ(h.journal()[0].planType, "Individual");
    EXPECT_EQ(h.make().unavailableQuotaReason(), std::nullopt);

    // An unreadable state file gives no reason.
    h.home.write(".local/share/Lumetra/copilot-quota-state.json",
                 R"({"unavailableReason":"premium requests unlimited"})");
    // The rewritten file has unavailableReason but no observedAt, and a new provider takes no
    // reason from it.
    EXPECT_EQ(h.make().unavailableQuotaReason(), std::nullopt);
}

TEST(CopilotProvider, FailedStateWriteIsLoggedAndTheReadingStillCounts) {
    QuotaProviderHarness<CopilotTraits> h;
    // A folder where the file should be, and one where it would be set aside: the atomic replace cannot
    // succeed.
    std::filesystem::create_directories(h.home.dataFolder() / "copilot-quota-state.json" / "blocker");
    // Folders stand at both the file's path and its .bak path, so the file can be neither replaced
    // nor set aside.
    std::filesystem::create_directories(h.home.dataFolder() / "copilot-quota-state.json.bak" / "blocker");
    h.signIn(false);
    // With gh signed out, the token comes from the Copilot apps file instead.
    h.home.write(".config/github-copilot/apps.json", R"({"github.com:app":{"oauth_token":"ghu_file"}})");
    h.answer({{200, CopilotTraits::reading(30)}});
    auto& provider = h.make();
    h.start();
    EXPECT_EQ(provider.health().state, State::connected);
    EXPECT_EQ(h.journal().size(), 1u);
    ASSERT_EQ(h.updates.size(), 1u);
    EXPECT_EQ(h.updates[0].size(), 1u);
    // The failed save is reported through lastError while the reading is still reported and
    // journaled.
    EXPECT_EQ(AppLogger::shared().lastError(),
              "Could not save Copilot allowance state; usage history preserved.");
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.authorization, std::vector<std::string>{"token ghu_file"})
        << "the token files back up the GitHub CLI";
}

TEST(GrokProvider, RequestOutlivingItsProviderAndLoopTouchesNeither) {
    TempHome home;
    std::filesystem::create_directories(home.dataFolder());
    SnapshotStore store(home.dataFolder() / "snapshots.ndjson");
    auto loop = std::make_unique<ManualRunLoop>();
    const Date virtualNow = loop->now();
    auto stamped = std::make_shared<std::promise<Date>>();
    // The request is still in flight when its provider goes: it waits until the clock it was given no
    // longer reads the provider's loop, which the provider's end cuts off (the provider waits for it).
    auto fetch = [stamped, virtualNow](const std::string&, const Clock& clock) -> GrokBilling::FetchResult {
        // The five-second cap keeps the worker from spinning forever if the clock never leaves the
        // loop.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (clock.now() == virtualNow && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        Date now = clock.now();
        // The promise is held through a shared pointer copied into the fetch, so it outlives the
        // test's provider and loop.
        stamped->set_value(now);
        return GrokBilling::FetchError{"late"};
    };
    auto provider = std::make_unique<GrokProvider>(
        *loop, store, [] { return std::optional<std::string>("k"); }, fetch);
    provider->start([](std::vector<UsageSnapshot>) { FAIL() << "a gone provider reports nothing"; });
    // The provider is destroyed before the loop, while its fetch is still waiting on the loop's
    // clock.
    provider.reset();
    loop.reset();
    auto future = stamped->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // A later time shows the clock the worker read was no longer the loop's fixed virtual time.
    EXPECT_GT(future.get(), virtualNow) << "the worker fell back to the system clock";
    // The late error is never turned into a journal entry.
    EXPECT_TRUE(store.all().empty());
}
