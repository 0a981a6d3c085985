/*
 * Builds the connection list presenter's inputs by copying the application state's published
 * connections, health, quota reasons and demo flag, and by pointing at its working snapshots
 * instead of copying them.
 */
#include "core/App/ProviderConnectListState.h"

#include "core/Presenters/HistoryLabels.h"

#include <algorithm>

namespace lumetra {

ProviderConnectListPresenter::Inputs providerConnectListInputs(const AppState& state,
                                                               std::vector<Provider> providers, Date now) {
    const AppSettings& settings = state.settings();
    ProviderConnectListPresenter::Inputs inputs;
    inputs.providers = std::move(providers);
    inputs.connections = state.providerConnections();
    inputs.health = state.providerHealth();
    // The pointer refers into `state`, so the returned inputs must not outlive the state they were
    // built from.
    inputs.snapshots = &state.workingSnapshots();
    inputs.demoMode = settings.demoMode;
    inputs.quotaUnavailableReasons = state.quotaUnavailableReasons();
    const auto tracked = settings.trackedDisplayProviders();
    inputs.antigravityTracked =
        std::find(tracked.begin(), tracked.end(), DisplayProvider::antigravity) != tracked.end();
    // Antigravity usage and its freshness label are filled only when Antigravity is among the
    // tracked display providers; otherwise they keep their defaults.
    if (inputs.antigravityTracked) {
        const auto& reading = state.antigravityReading();
        inputs.antigravityUsage = reading.usage;
        inputs.antigravityFreshness = HistoryLabels::antigravityFreshnessLabel(
            reading.usage, reading.fetchedAt, settings.showAntigravityPartnerModels, now);
    }
    return inputs;
}

} // namespace lumetra
