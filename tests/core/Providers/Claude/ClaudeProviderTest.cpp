/*
 * Tests the Claude provider's polling, journaling and health rules against a real snapshot journal
 * in a temporary home, with the usage reader replaced by a queue of scripted completions. The
 * Harness wires every provider source to one of its own fields, so each test sets status, account,
 * extra usage, bridge state and model settings directly. Time moves only when the test advances a
 * manual run loop tick by tick. Journal work sits on a separate manual task queue until the test
 * settles, so tests can see what is still pending before it drains. resolveHealth is called as a
 * static function with an explicit bridge, snapshot list, status and time.
 */
#include "core/Providers/Claude/ClaudeProvider.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "core/Platform/LocalFileStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::TempHome;
using Status = ClaudeOAuthUsage::Status;
using HealthState = ProviderHealth::State;
using BridgeState = ClaudeBridgeStatus::State;

namespace {

// Builds a high-confidence Claude reading whose remaining percent is 100 minus used, so used 10
// gives remaining 90. The window lasts 300 minutes for the five-hour kind and 10080 (seven days)
// otherwise. The default key "acct" equals Harness::accountKey, so default rows belong to the
// current account; passing nullopt and "claude.statusline" makes a row that looks like a bridge
// reading.
UsageSnapshot claudeReading(WindowKind kind, Date at, double used, std::optional<std::string> key = "acct",
                            std::string source = "claude.oauth") {
    UsageSnapshot s;
    // Each reading gets its own random id, so two readings with equal content are still separate
    // rows.
    s.id = Crypto::randomUUID();
    s.provider = Provider::claude;
    s.timestamp = at;
    s.windowKind = kind;
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.windowDurationMins = kind == WindowKind::fiveHour ? 300 : 10080;
    s.accountKey = std::move(key);
    s.source = std::move(source);
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

// A Claude provider over a real journal in a temporary data folder, with the reader replaced by a
// script: each read waits until the test answers it. The journal's queue runs when the test settles.
struct Harness {
    TempHome home;
    // A fixed starting clock keeps every timestamp in a test deterministic.
    ManualRunLoop loop{fromUnixSeconds(1'760'000'000)};
    // Shared with the store, so journal reads and writes run only when settle drains this queue.
    std::shared_ptr<ManualTaskQueue> journal = std::make_shared<ManualTaskQueue>();
    std::unique_ptr<SnapshotStore> store;
    std::unique_ptr<ClaudeProvider> provider;
    // Completions wait here in request order; answer always finishes the oldest one.
    std::vector<ClaudeOAuthUsage::Completion> pendingReads;
    int reads = 0;
    // Returned by the oauthStatus source; answer sets it just before finishing a read, so the
    // provider sees the status of that read.
    std::optional<Status> status;
    std::optional<std::string> accountKey = "acct";
    std::optional<ClaudeExtraUsage> extra;
    ClaudeBridgeStatus bridge;
    std::optional<ClaudeEstimator::CurrentSettings> settings;
    // Each list the provider reports through its start callback, in order.
    std::vector<std::vector<UsageSnapshot>> updates;

    Harness() {
        // Directories exist before the store opens its journal file under the base directory.
        LocalFileStore::ensureDirectories();
        store = std::make_unique<SnapshotStore>(LocalFileStore::baseDirectory() / "snapshots.ndjson", loop,
                                                journal);
        ClaudeProvider::Sources sources;
        // The read is counted and parked, not answered; it stays running until the test calls
        // answer.
        sources.fetchUsage = [this](ClaudeOAuthUsage::Completion completion) {
            ++reads;
            pendingReads.push_back(std::move(completion));
        };
        sources.oauthStatus = [this] { return status; };
        sources.readExtraUsage = [this] { return extra; };
        sources.currentAccountKey = [this] { return accountKey; };
        // No credential is ever reported, whatever the status says.
        sources.hasCredential = [] { return false; };
        sources.bridgeStatus = [this] { return bridge; };
        // The settings getter reads the field at call time, so a test may change h.settings after
        // construction and before a read is answered.
        provider = std::make_unique<ClaudeProvider>(*store, loop, sources, [this] { return settings; });
    }

    void start() {
        // Settling after start lets the provider's first journal look and first read request
        // happen before the test checks reads.
        provider->start([this](std::vector<UsageSnapshot> s) { updates.push_back(std::move(s)); });
        settle();
    }

    // Finishes the oldest pending read with this status and these rows, as the reader would.
    void answer(Status s, std::vector<UsageSnapshot> rows = {}, bool andSettle = true) {
        // An ASSERT here returns from answer early, so a missing read fails the test without
        // calling anything.
        ASSERT_FALSE(pendingReads.empty());
        auto completion = std::move(pendingReads.front());
        pendingReads.erase(pendingReads.begin());
        status = s;
        completion(std::move(rows));
        // Passing false leaves the journal work caused by the rows queued, so a test can act
        // before it runs.
        if (andSettle)
            settle();
    }

    // Runs the journal's queue and what it posts back until both are idle.
    void settle() {
        // The sum is zero only when a full pass ran nothing in either place; queue work can post
        // back to the loop and loop work can queue more journal work, so one pass alone may not be
        // enough.
        while (journal->runAll() + loop.runPending() > 0) {
        }
    }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            // Settling after every tick makes each due timer and its journal work finish before
            // the next tick.
            loop.advance(Seconds(ClaudeProvider::kTickSeconds));
            settle();
        }
    }
};

} // namespace

// After an ok read the next one comes 20 ticks later; after a 429 it takes 60, and a later ok
// restores 20.
TEST(ClaudeProvider, ReadsAtOnceThenEveryTwentiethTick) {
    Harness h;
    h.start();
    EXPECT_EQ(h.reads, 1);
    h.answer(Status::ok(0));
    h.ticks(19);
    EXPECT_EQ(h.reads, 1);
    h.ticks(1);
    EXPECT_EQ(h.reads, 2);
    h.answer(Status::httpError(429));
    h.ticks(59);
    EXPECT_EQ(h.reads, 2) << "a 429 stretches the interval to 60 ticks";
    h.ticks(1);
    EXPECT_EQ(h.reads, 3);
    h.answer(Status::ok(0));
    h.ticks(20);
    EXPECT_EQ(h.reads, 4);
}

TEST(ClaudeProvider, OneReadAtATime) {
    Harness h;
    h.start();
    // 45 ticks cross both the 20- and 40-tick marks, yet the unanswered read blocks any new one.
    h.ticks(45); // never answered: no second read piles up
    EXPECT_EQ(h.reads, 1);
}

TEST(ClaudeProvider, AppendsOnlyTheCurrentAccountsNewReadings) {
    Harness h;
    h.start();
    Date now = h.loop.now();
    // A row for another account is not stored, yet the provider still reports an empty list for
    // the read.
    h.answer(Status::ok(1), {claudeReading(WindowKind::fiveHour, now, 10, "other")});
    EXPECT_TRUE(h.store->all().empty());
    ASSERT_FALSE(h.updates.empty());
    EXPECT_TRUE(h.updates.back().empty());

    h.ticks(20);
    h.answer(Status::ok(1), {claudeReading(WindowKind::fiveHour, h.loop.now(), 10)});
    ASSERT_EQ(h.store->all().size(), 1u);
    ASSERT_FALSE(h.updates.empty());
    EXPECT_EQ(h.updates.back().size(), 1u) << "the new reading is reported";
}

// The stored row sits 1 s before t0, so the new identical reading comes 201 s or 301 s after it.
// At 201 s it counts as a repeat and at 301 s it is appended; a newer weekly row marking the
// five-hour limit absent makes even the 201 s reading count as new.
TEST(ClaudeProvider, RepeatFilter) {
    struct Case {
        const char* what;
        double secondsLater;
        bool weeklyReportsFiveHourAbsent;
        bool appended;
    } cases[] = {
        {"same content 200 s later", 200, false, false},
        {"same content 300 s later", 300, false, true},
        {"restores the five-hour window", 200, true, true},
    };
    for (const auto& c : cases) {
        Harness h;
        Date t0 = h.loop.now();
        h.store->append(claudeReading(WindowKind::fiveHour, addSeconds(t0, -1), 10));
        if (c.weeklyReportsFiveHourAbsent) {
            auto weekly = claudeReading(WindowKind::sevenDay, t0, 5);
            weekly.claudeFiveHourLimitAbsent = true;
            h.store->append(weekly);
        }
        h.loop.advance(Seconds(c.secondsLater));
        h.start();
        size_t before = h.store->all().size();
        h.answer(Status::ok(1), {claudeReading(WindowKind::fiveHour, h.loop.now(), 10)});
        EXPECT_EQ(h.store->all().size() - before, c.appended ? 1u : 0u) << c.what;
    }
}

// Settings are captured relative to the start clock, and after the 20 s advance the reading's
// timestamp equals that start. So 60 s means captured 60 s before the reading (stamped), and 3601
// s means over an hour before (not stamped).
TEST(ClaudeProvider, StampsFreshModelSettingsOnly) {
    struct Case {
        const char* what;
        double capturedSecondsAgo;
        bool stamped;
    } cases[] = {
        {"captured a minute ago", 60, true},
        {"captured 3601 s ago", 3601, false},
        {"captured after the reading", -10, false},
    };
    for (const auto& c : cases) {
        Harness h;
        ClaudeEstimator::CurrentSettings settings;
        settings.modelId = "claude-opus-4";
        settings.effortLevel = "high";
        settings.isMixed = true;
        settings.capturedAt = addSeconds(h.loop.now(), -c.capturedSecondsAgo);
        h.settings = settings;
        h.loop.advance(Seconds(20)); // a reading taken 20 s ago, now is later still
        h.start();
        auto row = claudeReading(WindowKind::fiveHour, addSeconds(h.loop.now(), -20), 10);
        // The override happens after the row exists, so capturedAt lands 5 s after the reading's
        // timestamp; the getter reads it when the read is answered.
        if (c.capturedSecondsAgo < 0)
            h.settings->capturedAt = addSeconds(row.timestamp, 5);
        h.answer(Status::ok(1), {row});
        auto stored = h.store->latest(Provider::claude, WindowKind::fiveHour);
        ASSERT_TRUE(stored) << c.what;
        EXPECT_EQ(stored->modelId.has_value(), c.stamped) << c.what;
        if (c.stamped) {
            // isMixed is true in every case, which gives the mixed metadata source.
            EXPECT_EQ(stored->metadataSource, "claude.statusline.mixed") << c.what;
        }
    }
}

TEST(ClaudeProvider, PicksUpBridgeReadingsFromTheJournal) {
    Harness h;
    h.start();
    h.answer(Status::noCredential());
    size_t updatesBefore = h.updates.size();
    // Appended straight to the journal, as a bridge would, with no account key and the status-line
    // source.
    h.store->append(claudeReading(WindowKind::fiveHour, h.loop.now(), 33, std::nullopt, "claude.statusline"));
    h.ticks(1);
    ASSERT_EQ(h.updates.size(), updatesBefore + 1);
    ASSERT_EQ(h.updates.back().size(), 1u);
    EXPECT_EQ(h.updates.back()[0].usedPercent, 33);
    // The second tick finds no row newer than the one already reported.
    h.ticks(1);
    EXPECT_EQ(h.updates.size(), updatesBefore + 1) << "nothing newer, nothing reported";
}

// A status-line row 60 s old already sits in the journal, with the bridge installed.
TEST(ClaudeProvider, TheJournalIsReadAndWrittenOnTheStoresQueueOnly) {
    Harness h;
    h.bridge.state = BridgeState::installed;
    h.store->append(claudeReading(WindowKind::fiveHour, addSeconds(h.loop.now(), -60), 20, std::nullopt,
                                  "claude.statusline"));
    // Started without settling, so the first journal look is still queued.
    h.provider->start([&](std::vector<UsageSnapshot> s) { h.updates.push_back(std::move(s)); });
    EXPECT_EQ(h.journal->pending(), 1u) << "the first look at the journal waits on the queue";
    EXPECT_EQ(h.provider->health().detail, "bridge installed, awaiting first response");
    EXPECT_TRUE(h.updates.empty());
    h.settle();
    EXPECT_EQ(h.provider->health().detail, "bridge active");
    ASSERT_EQ(h.updates.size(), 1u);
    h.answer(Status::noCredential());

    struct Case {
        const char* what;
        std::function<void()> meanwhile; // while the reading's repeat check waits on the queue
        size_t journaled;
    } cases[] = {
        {"nothing happens", [] {}, 2},
        {"the provider stops", [&] { h.provider->stop(); }, 0},
        {"the history is reset", [&] { h.provider->refreshAfterHistoryReset(); }, 0},
    };
    for (const auto& c : cases) {
        // Stopping first makes each case begin from a stopped provider; in the first case it also
        // stops the provider started above.
        h.provider->stop();
        h.start();
        size_t before = h.store->all().size();
        h.answer(Status::ok(1),
                 {claudeReading(WindowKind::fiveHour, h.loop.now(), 10),
                  claudeReading(WindowKind::sevenDay, h.loop.now(), 4)},
                 false);
        EXPECT_EQ(h.store->all().size(), before) << c.what << ": nothing written before the queue runs";
        // Stopping or resetting while the repeat check waits on the queue drops both rows; left
        // alone, both are written.
        c.meanwhile();
        h.settle();
        EXPECT_EQ(h.store->all().size() - before, c.journaled) << c.what;
        h.loop.advance(Seconds(300)); // the next case's readings are no repeats
    }
}

TEST(ClaudeProvider, HistoryResetDuringARead) {
    Harness h;
    h.start();
    // The reset comes while the first read is still running.
    h.provider->refreshAfterHistoryReset();
    EXPECT_EQ(h.reads, 1) << "no second read while one runs";
    h.answer(Status::ok(1), {claudeReading(WindowKind::fiveHour, h.loop.now(), 10)});
    EXPECT_TRUE(h.store->all().empty()) << "the running read's rows are discarded";
    EXPECT_EQ(h.reads, 2) << "and a new read starts";
    h.provider->refreshAfterHistoryReset();
    h.answer(Status::httpError(429));
    // A reset after the read that got a 429 starts no read, so the longer 429 interval still
    // holds.
    EXPECT_EQ(h.reads, 2) << "after a 429 the reset starts no read";
}

TEST(ClaudeProvider, StopDuringAReadIgnoresItsResult) {
    Harness h;
    h.start();
    h.provider->stop();
    h.answer(Status::ok(1), {claudeReading(WindowKind::fiveHour, h.loop.now(), 10)});
    EXPECT_TRUE(h.store->all().empty());
    EXPECT_TRUE(h.updates.empty());
    // 40 ticks cover two normal intervals, yet a stopped provider never reads again.
    h.ticks(40);
    EXPECT_EQ(h.reads, 1);
}

TEST(ClaudeProvider, ExtraUsageBelongsToTheCurrentAccount) {
    Harness h;
    EXPECT_FALSE(h.provider->extraUsage()) << "none while inactive";
    h.start();
    // Set before the read is answered, so the provider picks it up with that read.
    h.extra = ClaudeExtraUsage{true, 12.5, 50.0, "USD"};
    h.answer(Status::ok(1), {claudeReading(WindowKind::fiveHour, h.loop.now(), 10)});
    EXPECT_EQ(h.provider->extraUsage(), h.extra);
    // No new read happens, so the account is compared when extraUsage is called.
    h.accountKey = "someone-else";
    EXPECT_FALSE(h.provider->extraUsage());
}

TEST(ClaudeProvider, HealthTable) {
    const Date now = fromUnixSeconds(1'760'000'000);
    auto bridge = [](BridgeState state, std::string text = {}) {
        ClaudeBridgeStatus b;
        b.state = state;
        b.errorText = std::move(text);
        return b;
    };
    // Age is seconds before now; a negative age puts the reading in the future.
    auto statusline = [&](double age) {
        return claudeReading(WindowKind::fiveHour, addSeconds(now, -age), 5, std::nullopt,
                             "claude.statusline");
    };
    auto account = claudeReading(WindowKind::sevenDay, addSeconds(now, -60), 5);
    struct Case {
        const char* what;
        ClaudeBridgeStatus bridge;
        std::vector<UsageSnapshot> snapshots;
        std::optional<Status> status;
        HealthState state;
        const char* detail;
        bool hasLastUpdate;
    } cases[] = {
        {"fresh bridge wins",
         bridge(BridgeState::installed),
         {statusline(1199)},
         Status::networkError("x"),
         HealthState::connected,
         "bridge active",
         true},
        {"stale bridge, ok, no account reading",
         bridge(BridgeState::installed),
         {statusline(1200)},
         Status::ok(1),
         HealthState::idle,
         "waiting for account limits",
         false},
        {"stale bridge, network error",
         bridge(BridgeState::installed),
         {statusline(1200)},
         Status::networkError("x"),
         HealthState::error,
         "Claude limits unavailable. Check your connection and try again.",
         true},
        {"stale bridge, no status yet",
         bridge(BridgeState::wrapping),
         {statusline(1200)},
         std::nullopt,
         HealthState::connected,
         "bridge active",
         true},
        {"future bridge reading is not fresh",
         bridge(BridgeState::installed),
         {statusline(-60)},
         Status::parseError(),
         HealthState::error,
         "Claude limits unavailable. Check your connection and try again.",
         true},
        {"account limits",
         bridge(BridgeState::notInstalled),
         {account},
         Status::ok(1),
         HealthState::connected,
         "account limits received",
         true},
        {"403 without readings",
         bridge(BridgeState::notInstalled),
         {},
         Status::httpError(403),
         HealthState::error,
         "Claude sign-in expired. Open Claude Code and sign in again.",
         false},
        {"token expired",
         bridge(BridgeState::notInstalled),
         {},
         Status::tokenExpired(),
         HealthState::error,
         "Claude sign-in needs renewal. Open Claude Code to refresh it.",
         false},
        {"500",
         bridge(BridgeState::notInstalled),
         {},
         Status::httpError(500),
         HealthState::error,
         "Claude limits unavailable. Check your connection and try again.",
         false},
        {"nothing at all",
         bridge(BridgeState::notInstalled),
         {},
         Status::noCredential(),
         HealthState::unavailable,
         "Open Claude Code and sign in, or connect its status line.",
         false},
        {"foreign status line",
         bridge(BridgeState::foreign),
         {},
         std::nullopt,
         HealthState::unavailable,
         "another status line is installed",
         false},
        {"bridge awaiting",
         bridge(BridgeState::installed),
         {},
         Status::noCredential(),
         HealthState::idle,
         "bridge installed, awaiting first response",
         false},
        {"bridge error",
         bridge(BridgeState::error, "settings unreadable"),
         {},
         std::nullopt,
         HealthState::error,
         "settings unreadable",
         false},
    };
    for (const auto& c : cases) {
        // Health comes only from these four inputs here, with no provider running.
        auto health = ClaudeProvider::resolveHealth(c.bridge, c.snapshots, c.status, now);
        EXPECT_EQ(health.state, c.state) << c.what;
        EXPECT_EQ(health.detail, c.detail) << c.what;
        EXPECT_EQ(health.lastUpdate.has_value(), c.hasLastUpdate) << c.what;
        // Every error row copies its detail into lastError; every other state leaves lastError
        // empty.
        if (c.state == HealthState::error) {
            EXPECT_EQ(health.lastError, c.detail) << c.what;
        } else {
            EXPECT_FALSE(health.lastError) << c.what;
        }
    }
}
