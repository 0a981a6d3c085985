#pragma once

#include "core/Presenters/DashboardPresenter.h"

#include <string>

namespace lumetra {

class AppState;

// What the application state gives the dashboard's plan: the settings, the providers read, the windows
// forecast, the providers whose quota cannot be read and the sections whose card has something to show,
// from the last applied refresh, with times in `timeZone`. Main thread only.
DashboardInputs dashboardInputs(const AppState& state, const std::string& timeZone);

} // namespace lumetra
