/*
 * Checks that each SettingsEdit from SettingsEdits changes only its own member of AppSettings.
 * Every case applies an edit to a starting point whose touched members hold non-default values. It
 * then compares the result, using AppSettings equality, with the same starting point changed by
 * hand. A write to any other member therefore fails the comparison. A second test shows that
 * visibility edits add or remove one item in the set as it is when applied, not in a set captured
 * when the edit was built.
 */
#include "core/App/SettingsEdits.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace lumetra;
using Field = ThresholdRowModel::Field;

namespace {

// Settings away from the defaults wherever an edit below writes, so that a write to the wrong member shows.
AppSettings startingPoint() {
    AppSettings settings;
    settings.hiddenDashboardProviders = {DisplayProvider::grok};
    settings.hiddenDashboardSections = {DashboardSection::scenarios};
    settings.hiddenMenuBarProviders = {DisplayProvider::antigravity, DisplayProvider::codex};
    // Cleared so that setting the focused provider is a change from no value.
    settings.menuBarFocusedProvider.reset();
    // A snooze far in the future, so that clearing it is a visible change.
    settings.notificationsSnoozedUntil = Date{} + std::chrono::hours(500000);
    settings.extraUsageBudgetGBP = 1500;
    return settings;
}

struct EditCase {
    std::string name;
    // An edit is applied by calling it on a mutable AppSettings.
    SettingsEdit edit;
    // What the edit should do to the starting point, and nothing else.
    std::function<void(AppSettings&)> expected;
};

} // namespace

TEST(SettingsEdits, EachEditWritesItsOwnPreferenceAndNothingElse) {
    // Some cases must change nothing. Claude is not hidden on the dashboard, so showing it changes
    // nothing. Codex is already hidden in the menu bar, so hiding it changes nothing. The budget
    // edit writes its whole-number GBP value, and 0 is stored as is.
    const std::vector<EditCase> cases = {
        {"antigravity usage", SettingsEdits::showAntigravityUsage(true),
         [](AppSettings& s) { s.showAntigravityUsage = true; }},
        {"partner models", SettingsEdits::showAntigravityPartnerModels(true),
         [](AppSettings& s) { s.showAntigravityPartnerModels = true; }},
        {"menu bar mode", SettingsEdits::menuBarDisplayMode(MenuBarDisplayMode::providerFocus),
         [](AppSettings& s) { s.menuBarDisplayMode = MenuBarDisplayMode::providerFocus; }},
        {"menu bar window", SettingsEdits::menuBarWindow(WindowKind::sevenDay),
         [](AppSettings& s) { s.menuBarWindow = WindowKind::sevenDay; }},
        {"focused provider from none", SettingsEdits::menuBarFocusedProvider(DisplayProvider::grok),
         [](AppSettings& s) { s.menuBarFocusedProvider = DisplayProvider::grok; }},
        {"dashboard provider hidden", SettingsEdits::dashboardProviderShown(DisplayProvider::codex, false),
         [](AppSettings& s) {
             // Hiding codex adds it beside the grok that the starting point already hides.
             s.hiddenDashboardProviders = {DisplayProvider::codex, DisplayProvider::grok};
         }},
        {"dashboard provider shown", SettingsEdits::dashboardProviderShown(DisplayProvider::grok, true),
         [](AppSettings& s) { s.hiddenDashboardProviders.clear(); }},
        {"dashboard provider shown already",
         SettingsEdits::dashboardProviderShown(DisplayProvider::claude, true), [](AppSettings&) {}},
        {"menu bar provider shown", SettingsEdits::menuBarProviderShown(DisplayProvider::codex, true),
         [](AppSettings& s) { s.hiddenMenuBarProviders = {DisplayProvider::antigravity}; }},
        {"menu bar provider hidden again", SettingsEdits::menuBarProviderShown(DisplayProvider::codex, false),
         [](AppSettings&) {}},
        {"section hidden", SettingsEdits::dashboardSectionShown(DashboardSection::trends, false),
         [](AppSettings& s) { s.hiddenDashboardSections.insert(DashboardSection::trends); }},
        {"section shown", SettingsEdits::dashboardSectionShown(DashboardSection::scenarios, true),
         [](AppSettings& s) { s.hiddenDashboardSections.clear(); }},
        {"remaining", SettingsEdits::showRemaining(false), [](AppSettings& s) { s.showRemaining = false; }},
        {"currency", SettingsEdits::currencyGBP(false), [](AppSettings& s) { s.currencyGBP = false; }},
        {"spend tracking", SettingsEdits::showSpendTracking(false),
         [](AppSettings& s) { s.showSpendTracking = false; }},
        {"budget", SettingsEdits::extraUsageBudget(1495),
         [](AppSettings& s) { s.extraUsageBudgetGBP = 1495; }},
        {"budget off", SettingsEdits::extraUsageBudget(0), [](AppSettings& s) { s.extraUsageBudgetGBP = 0; }},
        {"agents", SettingsEdits::showAgentsInApp(false), [](AppSettings& s) { s.showAgentsInApp = false; }},
        {"usage warnings", SettingsEdits::notifyUsageWarnings(false),
         [](AppSettings& s) { s.notifyUsageWarnings = false; }},
        {"usage threshold", SettingsEdits::notificationThreshold(Field::fiveHourUsageAbove, 75),
         [](AppSettings& s) { s.notificationThresholds.fiveHourUsageAbove = 75; }},
        {"forecast threshold", SettingsEdits::notificationThreshold(Field::fiveHourForecastAbove, 140),
         [](AppSettings& s) { s.notificationThresholds.fiveHourForecastAbove = 140; }},
        {"time threshold", SettingsEdits::notificationThreshold(Field::timeToLimitUnderMinutes, 55),
         [](AppSettings& s) { s.notificationThresholds.timeToLimitUnderMinutes = 55; }},
        {"clear snooze", SettingsEdits::clearSnooze(),
         [](AppSettings& s) { s.notificationsSnoozedUntil.reset(); }},
    };
    // Each case starts from a fresh copy, so edits never build up across cases.
    for (const EditCase& c : cases) {
        AppSettings edited = startingPoint();
        c.edit(edited);
        AppSettings expected = startingPoint();
        c.expected(expected);
        // The case name is attached to the failure so that a single broken edit can be identified.
        EXPECT_TRUE(edited == expected) << c.name;
    }
}

TEST(SettingsEdits, VisibilityEditsTickOneItemOfTheSetAsItStandsAtTheWrite) {
    // Two edits made from the same view of the settings, applied one after the other: neither undoes the
    // other.
    const SettingsEdit hideCodex = SettingsEdits::menuBarProviderShown(DisplayProvider::codex, false);
    const SettingsEdit hideClaude = SettingsEdits::menuBarProviderShown(DisplayProvider::claude, false);
    AppSettings settings;
    // Cleared so the result depends only on the two edits.
    settings.hiddenMenuBarProviders.clear();
    hideCodex(settings);
    hideClaude(settings);
    // Both providers are hidden, which shows each edit inserts into the current set instead of
    // writing back a set taken earlier.
    EXPECT_EQ(settings.hiddenMenuBarProviders, (std::set{DisplayProvider::codex, DisplayProvider::claude}));
}
