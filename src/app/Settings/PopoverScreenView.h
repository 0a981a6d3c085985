#pragma once

#include "app/Dashboard/DashboardSlots.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/DashboardPresenter.h"
#include "core/Presenters/MenuBarTitleBuilder.h"
#include "core/Presenters/ProviderConnectListPresenter.h"

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumetra {

// What the first-run and settings screens follow of the state while they show.
struct PopoverScreenInputs {
    AppSettings settings;
    // The connection list's rows for codex, claude and grok.
    std::vector<ProviderConnectRow> connections;
    // The Codex command-line tool is on the search path, as the state last found.
    bool codexFound = false;
    // The failure sentence of the last activity-hook change.
    std::optional<std::string> activityHookError;
    // What the status item is drawn from, for the settings' menu-bar preview.
    MenuBarTitleBuilder::Forecasts forecasts;
    std::optional<AntigravityUsage> antigravity;
    Date now{};
    // The dashboard as it stands, for the settings' dashboard preview.
    DashboardPlan dashboard;
    // The enabled providers in their order, each one's health, and the last refresh shown in `timeZone`
    // (empty: the host's).
    std::vector<Provider> enabledProviders;
    std::map<Provider, ProviderHealth> providerHealth;
    std::optional<Date> lastRefresh;
    std::string timeZone;
    // Whether the login item is on, read afresh for every change.
    bool loginItemEnabled = false;
};

// A screen that stands in for the dashboard; the popover feeds it each published change.
class PopoverScreenView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setInputs(const PopoverScreenInputs& inputs) = 0;

    // Where a copy of the dashboard takes its cards from; the placeholders until the popover gives its own.
    void setDashboardSlots(DashboardSlots factories) { m_slots = std::move(factories); }
    const DashboardSlots& dashboardSlots() const { return m_slots; }

private:
    DashboardSlots m_slots = DashboardSlots::placeholders();
};

} // namespace lumetra
