/*
 * Fills the application state's seams with lambdas that hold the manager and the monitor by
 * reference. Permission requests and reads, and the agent-finished alert, go to the manager. The
 * done callback, start and stop go to the activity monitor.
 */
#include "core/App/NotificationSeams.h"

namespace lumetra::NotificationSeams {

void plug(AppStateSeams& seams, NotificationManager& manager, ActivityMonitor& monitor) {
    seams.requestNotificationAuthorization = [&manager] { manager.requestAuthorizationIfNeeded(); };
    seams.readNotificationPermission = [&manager](std::function<void(bool)> answer) {
        manager.readAuthorization(std::move(answer));
    };
    seams.agentFinished = [&manager](Provider provider, const AppSettings& settings) {
        manager.agentFinished(provider, settings);
    };
    seams.setActivityOnDone = [&monitor](std::function<void(Provider)> onDone) {
        // Each call overwrites the callback set by the one before.
        monitor.onDone = std::move(onDone);
    };
    seams.startActivityMonitor = [&monitor] { monitor.start(); };
    seams.stopActivityMonitor = [&monitor] { monitor.stop(); };
}

} // namespace lumetra::NotificationSeams
