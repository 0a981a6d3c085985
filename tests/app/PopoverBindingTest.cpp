#include "app/Popover/PopoverBinding.h"
#include "app/Kit/ActionPill.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Popover/EmptyStateView.h"
#include "app/Popover/HeaderView.h"
#include "app/support/RenderHarness.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

using namespace lumetra;

TEST(PopoverBinding, FollowsTheStateAndRunsItsOperations) {
    RenderHarness::pinFonts();
    lumetra::testing::AppStateHarness harness;
    harness.log->codexKey = "account:a";
    AppState& state = harness.make(true);
    harness.settle();
    PopoverUpdateDriver driver(harness.loop);
    Updater updater;
    PopoverBinding binding(state, driver, updater, {false, "UTC"});
    int quits = 0;
    const auto queuedBefore = harness.utility.pending();
    PopoverView popover(binding.inputs(), binding.actions([&] { ++quits; }), DashboardSlots::placeholders(),
                        PopoverView::Screens::placeholders(), false,
                        GlassSurfacePresenter::background(true, false, false));
    binding.bind(&popover);
    ASSERT_EQ(popover.screen(), PopoverScreen::onboarding);
    EXPECT_EQ(harness.utility.pending(), queuedBefore + 1) << "the first-run screen probes the connections";

    // Finishing the first-run screen marks onboarding done; the next turn shows the dashboard.
    popover.screenWidget()->findChild<QAbstractButton*>()->click();
    EXPECT_TRUE(state.settings().hasOnboarded);
    QApplication::processEvents();
    ASSERT_EQ(popover.screen(), PopoverScreen::main);
    ASSERT_NE(popover.dashboard()->emptyState(), nullptr) << "nothing read yet";
    // The first refresh has applied (with nothing read): the footer gives its time.
    ASSERT_TRUE(popover.footer()->model()->status);
    EXPECT_EQ(popover.footer()->model()->status->text.rfind("Updated ", 0), 0u)
        << popover.footer()->model()->status->text;
    EXPECT_EQ(popover.footer()->updateControl(), nullptr);

    EXPECT_GE(harness.log->refreshes, 1) << "onboarding done starts the providers and a refresh";

    // Refresh: a forced Antigravity read, a refresh and a reset-credit read, however recent the last.
    state.updateSettings([](AppSettings& s) { s.showAntigravityUsage = true; });
    harness.finishAntigravityReads();
    harness.answerResetCredits(CodexResetCredits{1, {}});
    const auto antigravityReads = harness.log->antigravityReadsOnUtilityQueue.size();
    const int requests = harness.log->resetCreditRequests;
    const int refreshes = harness.log->refreshes;
    popover.header()->refreshButton()->click();
    harness.finishAntigravityReads();
    EXPECT_EQ(harness.log->antigravityReadsOnUtilityQueue.size(), antigravityReads + 1);
    EXPECT_EQ(harness.log->refreshes, refreshes + 1);
    EXPECT_EQ(harness.log->resetCreditRequests, requests + 1);

    // "Connect Claude" runs the bridge installer and shows its message.
    popover.dashboard()->emptyState()->connectClaudeButton()->click();
    ASSERT_TRUE(popover.dashboard()->emptyState()->model().claudeMessage);
    EXPECT_EQ(*popover.dashboard()->emptyState()->model().claudeMessage,
              "Installed Lumetra bridge as the Claude status line.");
    EXPECT_TRUE(state.settings().claudeBridgeInstalled);

    // "Demo mode" switches demo mode: the live providers stop and a refresh starts at once, so the demo
    // dashboard replaces the empty state as soon as that refresh is applied, not at the next timer.
    const auto liveCodex = harness.last(Provider::codex);
    ASSERT_NE(liveCodex, nullptr);
    const int refreshesBeforeDemo = harness.log->refreshes;
    popover.dashboard()->emptyState()->demoButton()->click();
    EXPECT_TRUE(state.settings().demoMode);
    EXPECT_EQ(liveCodex->stops, 1);
    EXPECT_EQ(state.liveProvider(Provider::codex), nullptr);
    EXPECT_GT(harness.log->refreshes, refreshesBeforeDemo);
    harness.settle();
    QApplication::processEvents();
    EXPECT_EQ(popover.footer()->model()->status->text, "Demo data");
    EXPECT_EQ(popover.dashboard()->emptyState(), nullptr) << "the demo dashboard shows";

    popover.footer()->quitButton()->click();
    EXPECT_EQ(quits, 1);
}
