#pragma once

#include "core/Models/Enumerations.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/Clock.h"

#include <filesystem>
#include <functional>
#include <string>

namespace lumetra {

// Where the parts of the application built around the state plug in. Every hook may be empty, and an
// empty hook does nothing, so the state runs (inert in those places) before they exist. The state calls
// each one on the main thread.
struct AppStateSeams {
    // Told of every refresh asked for, also one folded into a refresh already running.
    std::function<void()> refreshRequested;
    // Replaces the state's own usage ping (tests that only count the occasions).
    std::function<void(const std::string& path, const std::string& key)> pingOnce;
    // Notifications: ask for permission at launch, and say that an agent finished its task.
    std::function<void()> requestNotificationAuthorization;
    // Asks whether alerts can be shown now; the answer comes on the main loop, or never.
    std::function<void(std::function<void(bool authorised)> answer)> readNotificationPermission;
    std::function<void(Provider provider, const AppSettings& settings)> agentFinished;
    // Agent activity: the monitor's callback for a finished task, and starting and stopping the monitor.
    std::function<void(std::function<void(Provider)> onDone)> setActivityOnDone;
    std::function<void()> startActivityMonitor;
    std::function<void()> stopActivityMonitor;
    // Whether the user still has to agree to the hooks once the settings leave the question open; empty:
    // neither the Claude Code nor the Codex hook is installed.
    std::function<bool()> activityConsentNeeded;
    // Selects a written file in the file manager (else opens its folder); `done`, when given, hears on the
    // main loop whether either worked.
    std::function<void(const std::filesystem::path& file, std::function<void(bool shown)> done)> revealFile;
};

} // namespace lumetra
