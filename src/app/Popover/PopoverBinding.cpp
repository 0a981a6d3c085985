#include "app/Popover/PopoverBinding.h"

#include "core/App/DashboardCardState.h"
#include "core/Utilities/Shell.h"
#include "core/Utilities/TimeFormatting.h"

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
    // The sections the dashboard's cards draw: of them only the other-accounts card is built, and it
    // draws nothing without a remembered account.
    const std::string zone = m_context.timeZone.empty() ? TimeFormatting::hostTimeZone() : m_context.timeZone;
    if (otherAccountsCardModel(m_state, m_state.loop().now(), zone))
        dashboard.builtSections.insert(DashboardSection::otherAccounts);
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
    actions.enableDemo = [&state] { state.updateSettings([](AppSettings& s) { s.demoMode = true; }); };
    actions.completeOnboarding = [&state] {
        state.updateSettings([](AppSettings& s) { s.hasOnboarded = true; });
        if (state.servicesEnabled()) {
            state.refreshConnections();
            state.startProviders();
            state.refresh();
        }
    };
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
