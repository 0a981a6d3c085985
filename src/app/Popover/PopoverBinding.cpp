#include "app/Popover/PopoverBinding.h"

#include "core/Utilities/Shell.h"

#include <QTimer>

namespace lumetra {

PopoverBinding::PopoverBinding(AppState& state, PopoverUpdateDriver& driver, Updater& updater,
                               Context context, QObject* parent)
    : QObject(parent), m_state(state), m_driver(driver), m_updater(updater), m_context(std::move(context)),
      m_observer(state.addObserver([this] { scheduleUpdate(); })) {
    m_driver.setOnChange([this](const UpdateUIState&) { scheduleUpdate(); });
}

PopoverBinding::~PopoverBinding() {
    m_state.removeObserver(m_observer);
    m_driver.setOnChange(nullptr);
}

PopoverView::Inputs PopoverBinding::inputs() const {
    PopoverView::Inputs inputs;
    DashboardInputs& dashboard = inputs.dashboard;
    dashboard.settings = m_state.settings();
    dashboard.readProviders = DashboardInputs::providersOf(m_state.workingSnapshots());
    for (const auto& [key, forecast] : m_state.forecasts())
        dashboard.forecastWindows.insert({forecast.provider, forecast.windowKind});
    for (const auto& [provider, reason] : m_state.quotaUnavailableReasons())
        dashboard.unavailableProviders.insert(provider);
    inputs.footer = {m_state.settings().demoMode, m_context.capture,        m_state.lastRefresh(),
                     m_context.timeZone,          m_updater.isConfigured(), m_driver.state()};
    inputs.codexFound = Shell::which("codex").has_value();
    return inputs;
}

PopoverView::Actions PopoverBinding::actions(std::function<void()> quit) {
    PopoverView::Actions actions;
    AppState& state = m_state;
    actions.refresh = [&state] {
        state.refreshAntigravityUsage(true);
        state.refresh();
        state.refreshResetCreditsIfStale(Seconds(0), state.loop().now());
    };
    actions.quit = std::move(quit);
    // Demo mode restarts the providers and refreshes at once, so the demo dashboard replaces the empty
    // state without waiting for the next timer.
    actions.enableDemo = [&state] { state.setDemoMode(true); };
    actions.installClaudeBridge = [&state] { return state.installClaudeBridge(); };
    actions.completeOnboarding = [&state] { state.completeOnboarding(); };
    actions.refreshConnections = [&state] { state.refreshConnections(); };
    actions.checkForUpdates = [this] { m_updater.checkForUpdates(); };
    actions.installUpdate = [this] { m_driver.chooseInstall(); };
    return actions;
}

void PopoverBinding::bind(PopoverView* view) {
    m_view = view;
    m_pending = false;
    update();
}

void PopoverBinding::scheduleUpdate() {
    if (m_pending || !m_view)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] { update(); });
}

void PopoverBinding::update() {
    m_pending = false;
    if (m_view)
        m_view->setInputs(inputs());
}

} // namespace lumetra
