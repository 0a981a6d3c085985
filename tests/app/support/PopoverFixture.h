#pragma once

#include "app/Dashboard/DashboardSlots.h"
#include "app/Popover/PopoverView.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Providers/DemoProvider.h"

#include <QLabel>
#include <QStringList>

#include <memory>

namespace lumetra::PopoverFixture {

// What the popover gets in demo mode after one refresh at `now`: the demo readings of the enabled
// providers, a forecast for each of their windows, and the refresh time.
inline PopoverView::Inputs demoInputs(Date now, bool capture) {
    PopoverView::Inputs inputs;
    AppSettings& settings = inputs.dashboard.settings;
    settings.demoMode = true;
    settings.hasOnboarded = true;
    for (auto provider : settings.enabledProviders)
        for (const auto& snapshot : DemoProvider::history(provider, now)) {
            inputs.dashboard.readProviders.insert(snapshot.provider);
            inputs.dashboard.forecastWindows.insert({snapshot.provider, snapshot.windowKind});
        }
    inputs.footer = {true, capture, now, "UTC", false, {}};
    return inputs;
}

// The settings screen's actions, doing nothing.
inline SettingsActions inertSettingsActions() {
    return {
        .toggleProvider = [](Provider, bool) {},
        .setShowAntigravityUsage = [](bool) {},
        .exportCSV =
            [](std::function<void(bool)>) { return std::optional<std::filesystem::path>("/tmp/x.csv"); },
        .resetLocalHistory = [] { return true; },
        .setActivityOrbEnabled = [](bool) {},
        .setShowAgentsInApp = [](bool) {},
        .installClaudeBridge = [] { return std::string(); },
        .repairClaudeBridge = [] { return std::string(); },
        .uninstallClaudeBridge = [] { return std::string(); },
        .claudeBridgeStatus = [] { return ClaudeBridgeStatus{}; },
        .changeSettings = [](const std::function<void(AppSettings&)>&) {},
        .setDemoMode = [](bool) {},
        .sendFeedback = [] {},
        .copyDiagnostics = [] {},
        .copyText = [](const std::string&) {},
        .setBasis = [](ForecastBasis) {},
        .setStartAtLogin = [](bool) {},
        .setNotificationsEnabled = [](bool) {},
        .setNotifyOnReset = [](bool) {},
        .snooze = [](Seconds) {},
        .snoozeUntilTomorrow = [] {},
        .readNotificationPermission = [](std::function<void(bool)>) {},
    };
}

// Actions that do nothing, for checks of what the popover shows; a check of a control sets its own.
inline PopoverView::Actions inertActions() {
    return {
        .refresh = [] {},
        .quit = [] {},
        .enableDemo = [] {},
        .completeOnboarding = [] {},
        .refreshConnections = [] {},
        .checkForUpdates = [] {},
        .installUpdate = [] {},
        .settings = inertSettingsActions(),
    };
}

// A popover with placeholder cards, the standard screens and the opaque look; `showSettings` opens it on
// the settings screen.
inline std::unique_ptr<PopoverView> make(PopoverView::Inputs inputs, PopoverView::Actions actions,
                                         bool showSettings) {
    return std::make_unique<PopoverView>(std::move(inputs), std::move(actions),
                                         DashboardSlots::placeholders(), PopoverView::Screens::standard(),
                                         showSettings, GlassSurfacePresenter::background(true, false, false));
}

// The texts of the labels that `root` shows.
inline QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

} // namespace lumetra::PopoverFixture
