#include "app/Popover/PopoverBinding.h"
#include "app/Dashboard/EmptyStateView.h"
#include "app/Kit/ActionPill.h"
#include "app/Kit/Disclosure.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/Stepper.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Popover/HeaderView.h"
#include "app/Popover/OnboardingScreen.h"
#include "app/Settings/ActivitySection.h"
#include "app/Settings/ClaudeBridgeSection.h"
#include "app/Settings/DataSection.h"
#include "app/Settings/DiagnosticsSection.h"
#include "app/Settings/DisplaySection.h"
#include "app/Settings/FeedbackSection.h"
#include "app/Settings/GeneralSection.h"
#include "app/Settings/NotificationsSection.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Platform/StateSignals.h"
#include "app/support/RenderHarness.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"
#include "core/Platform/LoginItemManager.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <set>

using namespace lumetra;

namespace {

// A popover fed by the real binding over the application state (signed in to Codex, services on) in a
// temporary home on virtual time.
struct BoundPopover {
    lumetra::testing::AppStateHarness harness;
    AppState& state = signedIn(harness);
    PopoverUpdateDriver driver{harness.loop};
    Updater updater;
    StateSignals stateSignals{state};
    PopoverBinding binding{stateSignals, driver, updater, {false, "UTC"}};
    int quits = 0;
    std::size_t queuedBefore = harness.utility.pending();
    PopoverView popover{binding.inputs(),
                        binding.actions([this] { ++quits; }),
                        DashboardSlots::placeholders(),
                        PopoverView::Screens::standard(),
                        false,
                        GlassSurfacePresenter::background(true, false, false)};

    BoundPopover() { binding.bind(&popover); }

    static AppState& signedIn(lumetra::testing::AppStateHarness& harness) {
        RenderHarness::pinFonts();
        harness.log->codexKey = "account:a";
        AppState& made = harness.make(true);
        harness.settle();
        return made;
    }
};

} // namespace

TEST(PopoverBinding, FollowsTheStateAndRunsItsOperations) {
    BoundPopover f;
    lumetra::testing::AppStateHarness& harness = f.harness;
    AppState& state = f.state;
    PopoverView& popover = f.popover;
    int& quits = f.quits;
    const std::size_t queuedBefore = f.queuedBefore;
    ASSERT_EQ(popover.screen(), PopoverScreen::onboarding);
    EXPECT_EQ(harness.utility.pending(), queuedBefore + 1) << "the first-run screen probes the connections";

    // Finishing the first-run screen marks onboarding done; the next turn shows the dashboard.
    qobject_cast<OnboardingScreen*>(popover.screenWidget())->doneButton()->click();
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

namespace {

// The buttons of `root` that would show with it.
std::set<QAbstractButton*> visibleButtons(QWidget& root) {
    // Screens left behind go on the next turn; make sure they are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::set<QAbstractButton*> found;
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&root))
            found.insert(button);
    return found;
}

} // namespace

TEST(PopoverBinding, EveryVisibleControlReachesTheState) {
    BoundPopover f;

    // The first-run screen: "Connect Claude" installs the bridge and says so, and "Done" finishes
    // onboarding in the state. ("Preview sample forecast" has its own test.)
    ASSERT_EQ(f.popover.screen(), PopoverScreen::onboarding);
    auto* first = qobject_cast<OnboardingScreen*>(f.popover.screenWidget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(visibleButtons(f.popover),
              (std::set<QAbstractButton*>{first->previewButton(), first->connectClaudeButton(),
                                          first->doneButton()}));
    first->connectClaudeButton()->click();
    EXPECT_TRUE(f.state.settings().claudeBridgeInstalled);
    EXPECT_TRUE(first->claudeMessage());
    const int refreshesBefore = f.harness.log->refreshes;
    first->doneButton()->click();
    EXPECT_TRUE(f.state.settings().hasOnboarded);
    EXPECT_GT(f.harness.log->refreshes, refreshesBefore);
    QApplication::processEvents();
    ASSERT_EQ(f.popover.screen(), PopoverScreen::main);

    // The dashboard with nothing read: the header's two buttons, the empty state's two pills and Quit
    // (a Linux build has no update control). Each is pressed below.
    HeaderView* header = f.popover.header();
    EmptyStateView* empty = f.popover.dashboard()->emptyState();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(visibleButtons(f.popover),
              (std::set<QAbstractButton*>{header->refreshButton(), header->settingsButton(),
                                          empty->connectClaudeButton(), empty->demoButton(),
                                          f.popover.footer()->quitButton()}));

    f.harness.finishAntigravityReads();
    f.harness.answerResetCredits(CodexResetCredits{1, {}});
    const int refreshes = f.harness.log->refreshes;
    const int requests = f.harness.log->resetCreditRequests;
    header->refreshButton()->click();
    EXPECT_EQ(f.harness.log->refreshes, refreshes + 1);
    EXPECT_EQ(f.harness.log->resetCreditRequests, requests + 1);

    // "Connect Claude" runs the status-line bridge installer and shows its message.
    empty->connectClaudeButton()->click();
    EXPECT_TRUE(empty->model().claudeMessage);

    f.popover.footer()->quitButton()->click();
    EXPECT_EQ(f.quits, 1);

    // Settings: the back button, the four switches of the Providers section, and the Display section's
    // grid boxes, group headers and remaining switch.
    header->settingsButton()->click();
    ASSERT_EQ(f.popover.screen(), PopoverScreen::settings);
    auto* settings = qobject_cast<SettingsScreen*>(f.popover.screenWidget());
    ASSERT_NE(settings, nullptr);
    auto* data = settings->findChild<DataSection*>();
    auto* feedback = settings->findChild<FeedbackSection*>();
    auto* diagnostics = settings->findChild<DiagnosticsSection*>();
    ASSERT_TRUE(data && feedback && diagnostics);
    auto* general = settings->findChild<GeneralSection*>();
    auto* notifications = settings->findChild<NotificationsSection*>();
    ASSERT_NE(general, nullptr);
    ASSERT_NE(notifications, nullptr);
    std::set<QAbstractButton*> expected{settings->backButton(), general->currencySwitch(),
                                        general->spendTrackingSwitch(), general->startAtLoginSwitch(),
                                        notifications->alertsSwitch()};
    expected.insert(settings->providerSwitches().begin(), settings->providerSwitches().end());
    // The activity switch and the bridge's three buttons ("Show running agents in the app" shows only
    // while activity is on).
    auto* activity = settings->findChild<ActivitySection*>();
    auto* bridge = settings->findChild<ClaudeBridgeSection*>();
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(bridge, nullptr);
    expected.insert(activity->activitySwitch());
    expected.insert(bridge->buttons().begin(), bridge->buttons().end());
    auto* display = settings->findChild<DisplaySection*>();
    ASSERT_NE(display, nullptr);
    for (const auto& [dashboard, menuBar] : display->gridBoxes())
        expected.insert({dashboard, menuBar});
    expected.insert({display->optionsGroup()->header(), display->sectionsGroup()->header(),
                     display->dashboardGroup()->header(), display->showRemaining()});
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             data->demoSwitch(), data->exportButton(), data->advancedButton(), feedback->reportButton(),
             diagnostics->copyButton()})
        expected.insert(button);
    EXPECT_EQ(visibleButtons(f.popover), expected);

    // Data: the export is written and revealed; "Reset history" only asks.
    data->exportButton()->click();
    EXPECT_EQ(f.harness.log->revealed.size(), 1u);
    EXPECT_FALSE(settings->flags().historyExportFailed());
    data->advancedButton()->click();
    ASSERT_TRUE(data->resetButton()->isVisibleTo(&f.popover));
    data->resetButton()->click();
    ASSERT_NE(settings->resetConfirmation(), nullptr);
    settings->resetConfirmationButtons().front()->click();
    // Diagnostics: the state's report goes on the clipboard as it is.
    QGuiApplication::clipboard()->clear();
    diagnostics->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(f.state.diagnosticsText()));
    // The General and Notifications switches reach the state, and each shows what came back.
    f.harness.home.setEnv("XDG_CONFIG_HOME", std::nullopt);
    general->currencySwitch()->click();
    general->spendTrackingSwitch()->click();
    general->startAtLoginSwitch()->click();
    general->budgetStepper()->stepUp();
    EXPECT_FALSE(f.state.settings().currencyGBP);
    EXPECT_FALSE(f.state.settings().showSpendTracking);
    EXPECT_TRUE(f.state.settings().startAtLogin);
    EXPECT_TRUE(LoginItemManager::isEnabled());
    EXPECT_EQ(f.state.settings().extraUsageBudgetGBP, 5);
    const int permissionRequests = f.harness.log->notificationRequests;
    notifications->alertsSwitch()->click();
    EXPECT_TRUE(f.state.settings().notificationsEnabled);
    EXPECT_EQ(f.harness.log->notificationRequests, permissionRequests + 1);
    QApplication::processEvents();
    EXPECT_TRUE(general->startAtLoginSwitch()->isChecked());
    EXPECT_FALSE(general->currencySwitch()->isChecked());
    EXPECT_TRUE(notifications->alertOptions()->isVisibleTo(settings));
    notifications->snoozeMenu()->actions()[0]->trigger();
    EXPECT_EQ(f.state.settings().notificationsSnoozedUntil, addSeconds(f.harness.loop.now(), 3600));
    notifications->usageWarningsSwitch()->click();
    EXPECT_FALSE(f.state.settings().notifyUsageWarnings);
    general->startAtLoginSwitch()->click();
    EXPECT_FALSE(LoginItemManager::isEnabled());
    notifications->alertsSwitch()->click();
    general->currencySwitch()->click();
    general->spendTrackingSwitch()->click();
    QApplication::processEvents();
    for (SwitchToggle* toggle : settings->providerSwitches())
        toggle->click();
    EXPECT_EQ(f.state.settings().enabledProviders, (std::set<Provider>{Provider::grok}));
    EXPECT_TRUE(f.state.settings().showAntigravityUsage);
    // The switches follow once the change is published.
    QApplication::processEvents();
    EXPECT_FALSE(settings->providerSwitches()[0]->isChecked());
    EXPECT_TRUE(settings->providerSwitches()[2]->isChecked());
    EXPECT_TRUE(settings->providerSwitches()[3]->isChecked());
    // Pressed again, each goes back.
    for (SwitchToggle* toggle : settings->providerSwitches())
        toggle->click();
    EXPECT_EQ(f.state.settings().enabledProviders, (std::set<Provider>{Provider::codex, Provider::claude}));
    EXPECT_FALSE(f.state.settings().showAntigravityUsage);
    QApplication::processEvents();

    // Activity on: the hooks go into this HOME and the agents switch appears; it writes its setting.
    activity->activitySwitch()->click();
    EXPECT_TRUE(f.state.settings().activityOrbEnabled);
    EXPECT_EQ(f.state.activityHookError(), std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(activity->activitySwitch()->isChecked());
    ASSERT_TRUE(activity->agentsSwitch()->isVisibleTo(settings));
    activity->agentsSwitch()->click();
    EXPECT_FALSE(f.state.settings().showAgentsInApp);
    activity->activitySwitch()->click();
    EXPECT_FALSE(f.state.settings().activityOrbEnabled);

    // The bridge, installed by "Connect Claude" above: out, repaired (the settings untouched) and in.
    bridge->buttons()[2]->click();
    EXPECT_FALSE(f.state.settings().claudeBridgeInstalled);
    EXPECT_EQ(bridge->bridgeMessage(), "Removed the Lumetra status line.");
    bridge->buttons()[1]->click();
    EXPECT_FALSE(f.state.settings().claudeBridgeInstalled);
    EXPECT_EQ(bridge->bridgeMessage(), "Installed Lumetra bridge as the Claude status line.");
    bridge->buttons()[0]->click();
    EXPECT_TRUE(f.state.settings().claudeBridgeInstalled);
    QApplication::processEvents();
    // Display: a grid box and the remaining switch write the state's settings.
    display->gridBoxes()[0].second->click();
    EXPECT_EQ(f.state.settings().hiddenMenuBarProviders,
              (std::set{DisplayProvider::codex, DisplayProvider::antigravity}));
    display->showRemaining()->click();
    EXPECT_FALSE(f.state.settings().showRemaining);
    QApplication::processEvents();
    EXPECT_FALSE(display->gridBoxes()[0].second->isChecked());
    settings->backButton()->click();
    ASSERT_EQ(f.popover.screen(), PopoverScreen::main);

    // "Demo mode" last: the empty state goes with it.
    f.popover.dashboard()->emptyState()->demoButton()->click();
    EXPECT_TRUE(f.state.settings().demoMode);
    // And off again from the Data section's switch, once the change is published.
    QApplication::processEvents();
    f.popover.header()->settingsButton()->click();
    auto* again = qobject_cast<SettingsScreen*>(f.popover.screenWidget());
    ASSERT_NE(again, nullptr);
    again->findChild<DataSection*>()->demoSwitch()->click();
    EXPECT_FALSE(f.state.settings().demoMode);
}

TEST(PopoverBinding, PreviewSampleForecastOpensTheDemoDashboardAtOnce) {
    BoundPopover f;
    auto* first = qobject_cast<OnboardingScreen*>(f.popover.screenWidget());
    ASSERT_NE(first, nullptr);
    const int refreshesBefore = f.harness.log->refreshes;
    first->previewButton()->click();
    EXPECT_TRUE(f.state.settings().demoMode);
    EXPECT_TRUE(f.state.settings().hasOnboarded);
    EXPECT_GT(f.harness.log->refreshes, refreshesBefore) << "a refresh starts at once, not at the next timer";
    // The refresh applies without any timer firing: the dashboard shows the demo readings and forecasts.
    f.harness.settle();
    QApplication::processEvents();
    ASSERT_EQ(f.popover.screen(), PopoverScreen::main);
    EXPECT_EQ(f.popover.dashboard()->emptyState(), nullptr);
    EXPECT_FALSE(f.binding.inputs().dashboard.forecastWindows.empty());
    EXPECT_EQ(f.popover.footer()->model()->status->text, "Demo data");
}
