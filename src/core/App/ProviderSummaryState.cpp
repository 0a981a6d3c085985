/*
 * Reads the application state into the provider summary card's inputs. freshnessLabel gathers the
 * flags HistoryLabels needs for one provider's freshness line. providerSummaryInput collects the
 * settings, any unavailable reason, calibration, per-window forecasts and latest snapshots, reset
 * credits and Claude account facts, then reuses freshnessLabel for its freshness line.
 */
#include "core/App/ProviderSummaryState.h"

#include "core/Presenters/HistoryLabels.h"

namespace lumetra {

std::optional<std::string> freshnessLabel(const AppState& state, Provider provider, Date now) {
    const auto health = state.providerHealth().find(provider);
    HistoryLabels::Freshness input;
    input.demoMode = state.settings().demoMode;
    input.quotaUnavailable = state.quotaUnavailableReasons().count(provider) > 0;
    // A provider with no health entry counts as having no health error.
    input.healthError =
        health != state.providerHealth().end() && health->second.state == ProviderHealth::State::error;
    input.workingSnapshots = &state.workingSnapshots();
    input.now = now;
    return HistoryLabels::freshnessLabel(provider, input);
}

ProviderSummaryInput providerSummaryInput(const AppState& state, Provider provider, Date now,
                                          const std::string& timeZone) {
    ProviderSummaryInput input;
    input.provider = provider;
    input.showRemaining = state.settings().showRemaining;
    input.forecastBasis = state.settings().forecastBasis;
    if (auto reason = state.quotaUnavailableReasons().find(provider);
        reason != state.quotaUnavailableReasons().end())
        input.unavailableReason = reason->second;
    if (auto calibrated = state.calibrated().find(provider); calibrated != state.calibrated().end())
        input.calibrated = calibrated->second;
    // Every window kind is visited, but a window with no forecast or no latest snapshot is left
    // out of that map rather than stored empty.
    for (WindowKind window : allCases<WindowKind>()) {
        if (auto forecast = state.forecast(provider, window))
            input.forecasts.emplace(window, std::move(*forecast));
        if (auto latest = state.latestSnapshot(provider, window))
            input.latestSnapshots.emplace(window, std::move(*latest));
    }
    input.freshness = freshnessLabel(state, provider, now);
    input.resetCredits = state.codexResetCredits(now, timeZone);
    // The Claude account fields are set only when the state holds a Claude OAuth value, whichever
    // provider this input is for.
    if (const auto& oauth = state.claudeOAuth()) {
        input.claudePooledAccount = oauth->isPooledAccount();
        input.claudePersonalTierLabel = oauth->personalTierLabel();
    }
    input.now = now;
    input.timeZone = timeZone;
    return input;
}

} // namespace lumetra
