#pragma once

#include "core/Models/Enumerations.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/NotificationsSectionPresenter.h"

#include <functional>

namespace lumetra {

// One change of the user's preferences, which the application state applies and saves in one write.
using SettingsEdit = std::function<void(AppSettings&)>;

// The plain preferences that the settings screen and the tray menu change, each by name, so that no view
// writes a field of the settings itself. Preferences whose change does more than store a value are
// actions of the application state instead (AppStateActions.cpp).
namespace SettingsEdits {

// The Providers section.
SettingsEdit showAntigravityUsage(bool on);

// The Display section. The three "shown" edits tick or untick one item of a set of hidden items, leaving
// the other members as they are at the time of the write.
SettingsEdit showAntigravityPartnerModels(bool on);
SettingsEdit menuBarDisplayMode(MenuBarDisplayMode mode);
SettingsEdit menuBarWindow(WindowKind window);
SettingsEdit menuBarFocusedProvider(DisplayProvider provider);
SettingsEdit dashboardProviderShown(DisplayProvider provider, bool shown);
SettingsEdit menuBarProviderShown(DisplayProvider provider, bool shown);
SettingsEdit dashboardSectionShown(DashboardSection section, bool shown);
SettingsEdit showRemaining(bool on);

// The General section.
SettingsEdit currencyGBP(bool on);
SettingsEdit showSpendTracking(bool on);
SettingsEdit extraUsageBudget(int pounds);

// The Activity section.
SettingsEdit showAgentsInApp(bool on);

// The Notifications section.
SettingsEdit notifyUsageWarnings(bool on);
SettingsEdit notificationThreshold(ThresholdRowModel::Field field, int value);
// Alerts may sound again at once ("Resume" in the settings and in the tray menu).
SettingsEdit clearSnooze();

} // namespace SettingsEdits

} // namespace lumetra
