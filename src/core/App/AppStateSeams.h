#pragma once

#include "core/Models/Enumerations.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/Clock.h"

#include <functional>
#include <string>

namespace lumetra {

// Where the parts of the application built around the state plug in. Every hook may be empty, and an
// empty hook does nothing, so the state runs (inert in those places) before they exist. The state calls
// each one on the main thread.
struct AppStateSeams {
    // Told of every refresh asked for, also one folded into a refresh already running.
    std::function<void()> refreshRequested;
    // Sends the usage ping at `path` unless the flag under `key` says it already went out.
    std::function<void(const std::string& path, const std::string& key)> pingOnce;
    // Notifications: ask for permission at launch, and say that an agent finished its task.
    std::function<void()> requestNotificationAuthorization;
    std::function<void(Provider provider, const AppSettings& settings)> agentFinished;
    // Agent activity: the monitor's callback for a finished task, whether the user still has to agree to
    // the hooks, and starting the monitor.
    std::function<void(std::function<void(Provider)> onDone)> setActivityOnDone;
    std::function<bool()> activityConsentNeeded;
    std::function<void()> startActivityMonitor;
};

} // namespace lumetra
