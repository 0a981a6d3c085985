/*
 * Checks that AppState's user requests set off the reads, refreshes and settings changes they
 * should: refresh now, opening the popover, snoozing, finding the codex executable and completing
 * onboarding. Each test builds its state through AppStateHarness, whose log counts reads and
 * refreshes. The tests drive the harness's loop and utility queue by hand, so they can check the
 * order of the work as well as its amount.
 */
#include "core/App/AppState.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::AppStateHarness;

namespace {

// Signed in to Codex, so that reset credits are read, with the Antigravity display on and every read
// asked for so far answered.
AppState& readyState(AppStateHarness& h) {
    h.log->codexKey = "account:a";
    AppState& state = h.make(true);
    h.settle();
    state.updateSettings([](AppSettings& s) { s.showAntigravityUsage = true; });
    // Answers each queued reset-credit fetch in turn until none is left, so every test starts with
    // no request outstanding.
    h.finishAntigravityReads();
    while (!h.log->resetCreditFetches.empty())
        h.answerResetCredits(CodexResetCredits{1, {}});
    return state;
}

} // namespace

TEST(AppStateRequests, RefreshNowForcesEveryRead) {
    AppStateHarness h;
    AppState& state = readyState(h);
    // Baselines are taken after readyState, so each expectation checks the increase caused by
    // refreshNow alone.
    const auto antigravityReads = h.log->antigravityReadsOnUtilityQueue.size();
    const int requests = h.log->resetCreditRequests;
    const int refreshes = h.log->refreshes;
    state.refreshNow();
    h.finishAntigravityReads();
    EXPECT_EQ(h.log->antigravityReadsOnUtilityQueue.size(), antigravityReads + 1) << "within the throttle";
    EXPECT_EQ(h.log->refreshes, refreshes + 1);
    EXPECT_EQ(h.log->resetCreditRequests, requests + 1) << "however recent the last read";
}

TEST(AppStateRequests, PopoverOpenedReadsStaleCreditsAndRefreshesOnTheNextTurn) {
    AppStateHarness h;
    AppState& state = readyState(h);
    const int requests = h.log->resetCreditRequests;
    const int refreshes = h.log->refreshes;
    // The credits were answered just now at the loop's time, so they are still within
    // kResetCreditsPopoverMaxAge and no new request goes out.
    state.popoverOpened(h.loop.now());
    EXPECT_EQ(h.log->resetCreditRequests, requests) << "credits read just now stand";
    EXPECT_EQ(h.log->refreshes, refreshes) << "the popover shows first";
    // The refresh is posted to the loop rather than run inline, so it only appears once pending
    // work runs.
    h.loop.runPending();
    EXPECT_EQ(h.log->refreshes, refreshes + 1);

    // Moving one second past the maximum age makes the stored credits stale for the next popover
    // opening.
    h.loop.advance(AppState::kResetCreditsPopoverMaxAge + Seconds(1));
    state.popoverOpened(h.loop.now());
    EXPECT_EQ(h.log->resetCreditRequests, requests + 1) << "older than ten minutes: read again";
}

TEST(AppStateRequests, SnoozeSilencesFromNow) {
    AppStateHarness h;
    AppState& state = h.make(false);
    h.loop.advance(Seconds(5));
    // The loop does not move between the two snoozes, so both end times are counted from the same
    // now: now+3600 and then now+10800, which replaces the first rather than adding to it.
    for (Seconds duration : {Seconds(3600), Seconds(10800)}) {
        state.snooze(duration);
        EXPECT_EQ(state.settings().notificationsSnoozedUntil, addSeconds(h.loop.now(), duration.count()));
    }
}

TEST(AppStateRequests, CodexOnThePathIsFoundOffTheMainThread) {
    AppStateHarness h;
    AppState& state = h.make(false);
    // PATH holds only home/bin, which has no codex in it yet, so the first lookup finds nothing.
    h.home.setEnv("PATH", (h.home.path() / "bin").string());
    int published = 0;
    auto token = state.addObserver([&] { ++published; });

    const auto find = [&] {
        state.findCodex();
        // runAll returns how many tasks ran, and exactly one lookup must have been queued.
        EXPECT_EQ(h.utility.runAll(), 1u) << "looked up on the utility queue";
        h.loop.runPending();
    };
    find();
    EXPECT_FALSE(state.codexFound());
    EXPECT_EQ(published, 0) << "nothing changed";

    auto codex = h.home.write("bin/codex", "#!/bin/sh\n");
    ::chmod(codex.c_str(), 0755);
    state.findCodex();
    EXPECT_FALSE(state.codexFound()) << "not before the answer is back";
    EXPECT_EQ(h.utility.runAll(), 1u);
    h.loop.runPending();
    EXPECT_TRUE(state.codexFound());
    EXPECT_EQ(published, 1);

    // The connection probe answers the same question.
    std::filesystem::remove(codex);
    // refreshConnections runs the same lookup, so deleting the file turns codexFound back to
    // false.
    state.refreshConnections();
    h.utility.runAll();
    h.loop.runPending();
    EXPECT_FALSE(state.codexFound());
}

TEST(AppStateRequests, CompletingOnboardingStartsTheServices) {
    for (bool services : {false, true}) {
        SCOPED_TRACE(services ? "with services" : "without");
        AppStateHarness h;
        AppState& state = h.make(services);
        h.settle();
        const auto made = h.made->size();
        const int refreshes = h.log->refreshes;
        const auto probes = h.utility.pending();
        state.completeOnboarding();
        EXPECT_TRUE(state.settings().hasOnboarded);
        // Only with services does completing onboarding queue one more utility task.
        EXPECT_EQ(h.utility.pending(), probes + (services ? 1 : 0)) << "the connection probe";
        EXPECT_EQ(h.made->size() > made, services) << "the providers start";
        EXPECT_EQ(h.log->refreshes > refreshes, services) << "a refresh";
    }
}
