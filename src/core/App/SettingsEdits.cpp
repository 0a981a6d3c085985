/*
 * Makes each named settings edit a closure that captures its arguments by value and changes one
 * field of AppSettings when the application state applies it. Plain values go through assign; the
 * show and hide edits go through visibility, which works on the hidden set as it stands when the
 * edit runs.
 */
#include "core/App/SettingsEdits.h"

#include "core/Presenters/DisplaySectionPresenter.h"

namespace lumetra::SettingsEdits {

namespace {

// Sets one member of the settings to `value`.
template <typename T, typename V> SettingsEdit assign(T AppSettings::*member, V value) {
    // The value is captured when the edit is made and is converted to the member's type only on
    // assignment.
    return [member, value](AppSettings& settings) { settings.*member = value; };
}

// Ticks (`shown`) or unticks `item` in the set of hidden items at `hidden`.
template <typename T> SettingsEdit visibility(std::set<T> AppSettings::*hidden, T item, bool shown) {
    return [hidden, item, shown](AppSettings& settings) {
        // The set is read when the edit runs, not when it was created, so two queued edits for
        // different items both take effect.
        settings.*hidden = DisplaySectionPresenter::withVisibility(settings.*hidden, item, shown);
    };
}

} // namespace

SettingsEdit showAntigravityUsage(bool on) {
    return assign(&AppSettings::showAntigravityUsage, on);
}

SettingsEdit showAntigravityPartnerModels(bool on) {
    return assign(&AppSettings::showAntigravityPartnerModels, on);
}

SettingsEdit menuBarDisplayMode(MenuBarDisplayMode mode) {
    return assign(&AppSettings::menuBarDisplayMode, mode);
}

SettingsEdit menuBarWindow(WindowKind window) {
    return assign(&AppSettings::menuBarWindow, window);
}

SettingsEdit menuBarFocusedProvider(DisplayProvider provider) {
    return assign(&AppSettings::menuBarFocusedProvider, provider);
}

SettingsEdit dashboardProviderShown(DisplayProvider provider, bool shown) {
    return visibility(&AppSettings::hiddenDashboardProviders, provider, shown);
}

SettingsEdit menuBarProviderShown(DisplayProvider provider, bool shown) {
    return visibility(&AppSettings::hiddenMenuBarProviders, provider, shown);
}

SettingsEdit dashboardSectionShown(DashboardSection section, bool shown) {
    return visibility(&AppSettings::hiddenDashboardSections, section, shown);
}

SettingsEdit showRemaining(bool on) {
    return assign(&AppSettings::showRemaining, on);
}

SettingsEdit currencyGBP(bool on) {
    return assign(&AppSettings::currencyGBP, on);
}

SettingsEdit showSpendTracking(bool on) {
    return assign(&AppSettings::showSpendTracking, on);
}

SettingsEdit extraUsageBudget(int pounds) {
    // The budget is stored exactly as given; no range is checked here.
    return assign(&AppSettings::extraUsageBudgetGBP, pounds);
}

SettingsEdit showAgentsInApp(bool on) {
    return assign(&AppSettings::showAgentsInApp, on);
}

SettingsEdit notifyUsageWarnings(bool on) {
    return assign(&AppSettings::notifyUsageWarnings, on);
}

SettingsEdit notificationThreshold(ThresholdRowModel::Field field, int value) {
    return [field, value](AppSettings& settings) {
        // Threshold edits go through the notifications presenter, which decides how `field` and
        // `value` change notificationThresholds.
        NotificationsSectionPresenter::setThreshold(settings.notificationThresholds, field, value);
    };
}

SettingsEdit clearSnooze() {
    // Emptying the optional ends the snooze whatever time it was set to run until.
    return [](AppSettings& settings) { settings.notificationsSnoozedUntil.reset(); };
}

} // namespace lumetra::SettingsEdits
