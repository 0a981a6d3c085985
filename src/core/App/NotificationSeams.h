#pragma once

#include "core/App/ActivityMonitor.h"
#include "core/App/AppStateSeams.h"
#include "core/App/NotificationManager.h"

namespace lumetra::NotificationSeams {

// Plugs the notification service into the application state: the permission request at launch, and
// the agent-finished alert for every task the activity monitor sees finish (the state lets those
// through only while activity display is on), and the monitor itself, which the state starts at launch
// when activity display is on. The manager and the monitor must outlive the state.
void plug(AppStateSeams& seams, NotificationManager& manager, ActivityMonitor& monitor);

} // namespace lumetra::NotificationSeams
