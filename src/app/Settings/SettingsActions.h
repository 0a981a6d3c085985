#pragma once

#include "app/Kit/BoundAction.h"
#include "core/App/SettingsEdits.h"
#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"
#include "core/Providers/Claude/ClaudeBridgeStatus.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumetra {

// What the settings screen's sections do; the popover hands them on to each settings screen it makes.
struct SettingsActions {
    BoundAction<void(Provider, bool)> toggleProvider;
    BoundAction<void(bool)> setShowAntigravityUsage;
    // Writes the CSV export and answers where, none when it failed; the file manager's answer comes later
    // through the function given, on the main loop.
    BoundAction<std::optional<std::filesystem::path>(std::function<void(bool shown)> revealed)> exportCSV;
    // Answers whether it succeeded.
    BoundAction<bool()> resetLocalHistory;
    BoundAction<void(bool)> setActivityOrbEnabled;
    BoundAction<void(bool)> setShowAgentsInApp;
    // The bridge buttons (the first-run screen's too); each answers the installer's message for the user.
    BoundAction<std::string()> installClaudeBridge;
    BoundAction<std::string()> repairClaudeBridge;
    BoundAction<std::string()> uninstallClaudeBridge;
    // Reads Claude Code's settings afresh.
    BoundAction<ClaudeBridgeStatus()> claudeBridgeStatus;
    // A plain preference, by one of the named edits: applied to the settings in one write.
    BoundAction<void(const SettingsEdit&)> changeSettings;
    BoundAction<void(bool)> setDemoMode;
    // Starts a mail message to the maker in the user's mail application.
    BoundAction<void()> sendFeedback;
    // Puts the redacted diagnostics report on the clipboard.
    BoundAction<void()> copyDiagnostics;
    // Puts a text of the screen (an exported file's path) on the clipboard.
    BoundAction<void(const std::string&)> copyText;
    BoundAction<void(ForecastBasis)> setBasis;
    BoundAction<void(bool)> setStartAtLogin;
    BoundAction<void(bool)> setNotificationsEnabled;
    BoundAction<void(bool)> setNotifyOnReset;
    BoundAction<void(Seconds)> snooze;
    BoundAction<void()> snoozeUntilTomorrow;
    // Answers on the main loop whether alerts can be shown, or never.
    BoundAction<void(std::function<void(bool authorised)>)> readNotificationPermission;
};

} // namespace lumetra
