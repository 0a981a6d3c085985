/*
 * Gathers what the dashboard's plan needs from the application state. It copies the settings and
 * notes which providers were read, which provider windows have a forecast and which providers have
 * no readable quota. It then builds each optional card and records the sections whose card came
 * out non-empty.
 */
#include "core/App/DashboardInputsState.h"

#include "core/App/AnalysisCardsState.h"
#include "core/App/AppState.h"
#include "core/App/DashboardCardState.h"
#include "core/App/ForecastCardState.h"
#include "core/Presenters/DailyUsageCardPresenter.h"
#include "core/Presenters/TrendsCardPresenter.h"

namespace lumetra {

DashboardInputs dashboardInputs(const AppState& state, const std::string& timeZone) {
    DashboardInputs inputs;
    inputs.settings = state.settings();
    inputs.readProviders = DashboardInputs::providersOf(state.workingSnapshots());
    // Only the provider and window of each forecast are kept; the map key itself is not needed.
    for (const auto& [key, forecast] : state.forecasts())
        inputs.forecastWindows.insert({forecast.provider, forecast.windowKind});
    for (const auto& [provider, reason] : state.quotaUnavailableReasons())
        inputs.unavailableProviders.insert(provider);
    // A section counts once its card is built and has something to draw.
    const Date now = state.loop().now();
    if (otherAccountsCardModel(state, now, timeZone))
        inputs.builtSections.insert(DashboardSection::otherAccounts);
    if (forecastCardShows(state))
        inputs.builtSections.insert(DashboardSection::forecast);
    if (scenarioCardModel(state, now, timeZone))
        inputs.builtSections.insert(DashboardSection::scenarios);
    if (recommendationsCardModel(state))
        inputs.builtSections.insert(DashboardSection::recommendations);
    if (extraUsageCardModel(state))
        inputs.builtSections.insert(DashboardSection::extraUsage);
    // The trends and daily-usage cards share one input, built once from the history figures.
    const HistoryCardsInput figures = historyCardsInput(state.settings(), state.historyFigures());
    if (TrendsCardPresenter::present(figures))
        inputs.builtSections.insert(DashboardSection::trends);
    if (DailyUsageCardPresenter::present(figures))
        inputs.builtSections.insert(DashboardSection::dailyUsage);
    return inputs;
}

} // namespace lumetra
