/*
 * Connects the application state to one popover. The constructor makes the state signals follow
 * the update driver and re-feeds the bound view on every change signal. inputs() takes a full
 * snapshot from the state, the context, the updater, the driver and the login-item manager.
 * actions() and settingsActions() wrap state operations in lambdas that capture the state by
 * reference, and some capture this, so they must not run after the binding or the state is gone.
 * bind() keeps the view in a QPointer and feeds it immediately.
 */
#include "app/Popover/PopoverBinding.h"

#include "app/Platform/DesktopLinks.h"
#include "app/Platform/StateSignals.h"
#include "core/App/DashboardInputsState.h"
#include "core/App/ProviderConnectListState.h"
#include "core/App/SettingsEdits.h"
#include "core/Platform/BuildInfo.h"
#include "core/Platform/LoginItemManager.h"
#include "core/Presenters/FeedbackSectionPresenter.h"
#include "core/Presenters/OnboardingPresenter.h"

#include <QSysInfo>

namespace lumetra {

PopoverBinding::PopoverBinding(StateSignals& stateSignals, PopoverUpdateDriver& driver, Updater& updater,
                               Context context, QObject* parent)
    : QObject(parent), m_state(stateSignals.state()), m_driver(driver), m_updater(updater),
      m_context(std::move(context)) {
    // Makes the driver's changes arrive through the same changed signal, so update changes also
    // refresh the popover.
    stateSignals.follow(driver);
    // Each change signal rebuilds the full inputs; nothing is computed incrementally.
    connect(&stateSignals, &StateSignals::changed, this, &PopoverBinding::update);
}

PopoverBinding::~PopoverBinding() = default;

// Builds a fresh snapshot on every call. It reads the loop's clock twice, once for `now` and once
// for the connection rows.
PopoverView::Inputs PopoverBinding::inputs() const {
    PopoverView::Inputs inputs;
    inputs.dashboard = dashboardInputs(m_state, m_context.timeZone);
    // The footer fields are positional: demo mode, capture flag, last refresh, time zone, whether
    // the updater is configured, and the driver's state.
    inputs.footer = {m_state.settings().demoMode, m_context.capture,        m_state.lastRefresh(),
                     m_context.timeZone,          m_updater.isConfigured(), m_driver.state()};
    inputs.codexFound = m_state.codexFound();
    inputs.activityHookError = m_state.activityHookError();
    inputs.forecasts = m_state.forecasts();
    inputs.antigravity = m_state.antigravityReading().usage;
    // Asks the login-item manager directly on each snapshot rather than reading a stored setting.
    inputs.loginItemEnabled = LoginItemManager::isEnabled();
    inputs.now = m_state.loop().now();
    // The rows cover the providers listed by the onboarding presenter, as of the loop's current
    // time.
    inputs.connections = ProviderConnectListPresenter::rows(
        providerConnectListInputs(m_state, OnboardingPresenter::connectionProviders(), m_state.loop().now()));
    inputs.enabledProviders = m_state.sortedEnabledProviders();
    inputs.providerHealth = m_state.providerHealth();
    inputs.dataFolderProblem = m_state.dataFolderProblem();
    inputs.writeFailures = m_state.writeFailures();
    return inputs;
}

PopoverView::Actions PopoverBinding::actions(BoundAction<void()> quit) {
    // A local reference lets most lambdas capture the state itself instead of this; quit is passed
    // through unchanged.
    AppState& state = m_state;
    return {
        .refresh = [&state] { state.refreshNow(); },
        .quit = std::move(quit),
        // Demo mode restarts the providers and refreshes at once, so the demo dashboard replaces the empty
        // state without waiting for the next timer.
        .enableDemo = [&state] { state.setDemoMode(true); },
        .completeOnboarding = [&state] { state.completeOnboarding(); },
        .refreshConnections = [&state] { state.refreshConnections(); },
        .checkForUpdates = [this] { m_updater.checkForUpdates(); },
        .installUpdate = [this] { m_driver.chooseInstall(); },
        .settings = settingsActions(),
    };
}

// The same pattern as actions(). Only snoozeUntilTomorrow needs this, because it also reads the
// context's time zone.
SettingsActions PopoverBinding::settingsActions() {
    AppState& state = m_state;
    return {
        .toggleProvider = [&state](Provider provider, bool on) { state.toggleProvider(provider, on); },
        .setShowAntigravityUsage =
            [&state](bool on) { state.updateSettings(SettingsEdits::showAntigravityUsage(on)); },
        .exportCSV =
            [&state](std::function<void(bool)> revealed) { return state.exportCSV(std::move(revealed)); },
        .resetLocalHistory = [&state] { return state.resetLocalHistory(); },
        .setActivityOrbEnabled = [&state](bool on) { state.setActivityOrbEnabled(on); },
        .setShowAgentsInApp = [&state](bool on) { state.updateSettings(SettingsEdits::showAgentsInApp(on)); },
        .installClaudeBridge = [&state] { return state.installClaudeBridge(); },
        .repairClaudeBridge = [&state] { return state.repairClaudeBridge(); },
        .uninstallClaudeBridge = [&state] { return state.uninstallClaudeBridge(); },
        .claudeBridgeStatus = [&state] { return state.claudeBridgeStatus(); },
        .changeSettings = [&state](const SettingsEdit& edit) { state.updateSettings(edit); },
        .setDemoMode = [&state](bool on) { state.setDemoMode(on); },
        .sendFeedback =
            [] {
                // Opens a mail link built from the feedback address, the build version and the
                // system's readable product name.
                DesktopLinks::open(
                    FeedbackSectionPresenter::mailLink(BuildInfo::feedbackAddress(), BuildInfo::version(),
                                                       QSysInfo::prettyProductName().toStdString()));
            },
        .copyDiagnostics = [&state] { DesktopLinks::copy(QString::fromStdString(state.diagnosticsText())); },
        .copyText = [](const std::string& text) { DesktopLinks::copy(QString::fromStdString(text)); },
        .setBasis = [&state](ForecastBasis basis) { state.setBasis(basis); },
        .setStartAtLogin = [&state](bool on) { state.setStartAtLogin(on); },
        .setNotificationsEnabled = [&state](bool on) { state.setNotificationsEnabled(on); },
        .setNotifyOnReset = [&state](bool on) { state.setNotifyOnReset(on); },
        .snooze = [&state](Seconds duration) { state.snooze(duration); },
        .snoozeUntilTomorrow = [this] { m_state.snoozeUntilTomorrow(m_context.timeZone); },
        .readNotificationPermission =
            [&state](std::function<void(bool)> answer) {
                // The callback is handed on; when it is answered is up to the state.
                state.readNotificationPermission(std::move(answer));
            },
    };
}

void PopoverBinding::bind(PopoverView* view) {
    // The QPointer turns null when the view is deleted, so later updates skip it.
    m_view = view;
    update();
}

void PopoverBinding::update() {
    // Before any view is bound, or after it is destroyed, a change signal does nothing.
    if (m_view)
        m_view->setInputs(inputs());
}

} // namespace lumetra
