/*
 * Builds the dashboard's Antigravity and remembered-accounts card models by reading the state's
 * settings and published values and handing them to the card presenters, which decide what is
 * shown.
 */
#include "core/App/DashboardCardState.h"

#include "core/Presenters/HistoryLabels.h"

namespace lumetra {

AntigravityCardModel antigravityCardModel(const AppState& state, Date now, const std::string& timeZone) {
    const AppSettings& settings = state.settings();
    const AppState::AntigravityReading& reading = state.antigravityReading();
    // The partner-model setting filters both the usage shown and the freshness label, so the two
    // describe the same set of models.
    const bool partners = settings.showAntigravityPartnerModels;
    return AntigravityCardPresenter::present(
        reading.usage.forDashboard(partners), settings.showRemaining,
        HistoryLabels::antigravityFreshnessLabel(reading.usage, reading.fetchedAt, partners, now), now,
        timeZone);
}

std::optional<OtherAccountsCardModel> otherAccountsCardModel(const AppState& state, Date now,
                                                             const std::string& timeZone) {
    return OtherAccountsCardPresenter::present(state.otherAccounts(), state.settings().dashboardProviders(),
                                               now, timeZone);
}

} // namespace lumetra
