#pragma once

#include "core/Presenters/DashboardPresenter.h"

namespace lumetra {

class AppState;

// What the application state gives the dashboard's plan: the settings, the providers read, the windows
// forecast and the providers whose quota cannot be read, from the last applied refresh. Main thread only.
DashboardInputs dashboardInputs(const AppState& state);

} // namespace lumetra
