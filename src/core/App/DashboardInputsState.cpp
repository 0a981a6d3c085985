#include "core/App/DashboardInputsState.h"

#include "core/App/AppState.h"

namespace lumetra {

DashboardInputs dashboardInputs(const AppState& state) {
    DashboardInputs inputs;
    inputs.settings = state.settings();
    inputs.readProviders = DashboardInputs::providersOf(state.workingSnapshots());
    for (const auto& [key, forecast] : state.forecasts())
        inputs.forecastWindows.insert({forecast.provider, forecast.windowKind});
    for (const auto& [provider, reason] : state.quotaUnavailableReasons())
        inputs.unavailableProviders.insert(provider);
    return inputs;
}

} // namespace lumetra
