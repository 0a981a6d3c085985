/*
 * Builds the models of the dashboard's analysis cards from the application state, and the trends
 * and daily-usage cards' input from the settings and the history figures. The scenario,
 * recommendations and extra-usage models each pass state values to their presenter.
 * historyCardsInput copies the display switches, picks the providers whose history is shown, fills
 * in each one's figures, then adds the totals shared by all of them.
 */
#include "core/App/AnalysisCardsState.h"

#include "core/Presenters/DashboardPresenter.h"
#include "core/Providers/DemoProvider.h"

namespace lumetra {

namespace {

// Number of days in the demo daily series each shown provider gets in demo mode.
constexpr int kDays = 7;

} // namespace

std::optional<ScenarioCardModel> scenarioCardModel(const AppState& state, Date now,
                                                   const std::string& timeZone) {
    const auto focus = state.dashboardForecastFocus();
    if (!focus)
        return std::nullopt;
    ScenarioCardInput input;
    input.baseline = state.forecast(focus->provider, focus->window);
    // A focus without a baseline forecast gives no card, and its scenarios are never read.
    if (!input.baseline)
        return std::nullopt;
    input.scenarios = state.scenarios(focus->provider, focus->window);
    input.showRemaining = state.settings().showRemaining;
    input.now = now;
    input.timeZone = timeZone;
    return ScenarioCardPresenter::present(input);
}

std::optional<RecommendationsCardModel> recommendationsCardModel(const AppState& state) {
    return RecommendationsCardPresenter::present(state.recommendations(), state.dashboardForecastProviders());
}

std::optional<ExtraUsageCardModel> extraUsageCardModel(const AppState& state) {
    return ExtraUsageCardPresenter::present(state.claudeExtraUsage(), state.settings().extraUsageBudgetGBP);
}

HistoryCardsInput historyCardsInput(const AppSettings& settings,
                                    const HistoryLabels::HistoryFigures& history) {
    HistoryCardsInput input;
    input.dashboardProviders = settings.dashboardProviders();
    input.showSpendTracking = settings.showSpendTracking;
    input.demoMode = settings.demoMode;
    const auto providers = DashboardPresenter::forecastProviders(settings);
    const auto shown = HistoryLabels::dashboardHistoryProviders(providers, history);
    input.historyProviders.insert(shown.begin(), shown.end());
    // With no provider shown, the per-provider figures, spend totals and peak window keep
    // HistoryCardsInput's defaults.
    if (shown.empty())
        return input;
    // Built once and used for each provider's weekly spend and for both spend totals.
    const HistoryLabels::Spend spend{settings.demoMode, settings.currencyGBP, providers};
    for (Provider provider : shown) {
        HistoryCardsInput::ProviderFigures figures;
        // Outside demo mode, history.at requires every shown provider to have an entry in
        // `history`.
        figures.days =
            settings.demoMode ? DemoProvider::dailySeries(provider, kDays) : history.at(provider).days;
        figures.averageDailyTokens = HistoryLabels::avgDailyTokens(provider, settings.demoMode, history);
        figures.spendThisWeek = HistoryLabels::spendThisWeek(provider, spend, history);
        figures.trend = HistoryLabels::weekTrend(provider, history);
        input.figures.emplace(provider, std::move(figures));
    }
    input.spendToday = HistoryLabels::spendTodayTotal(spend, history);
    input.spendLast30Days = HistoryLabels::spendLast30DaysTotal(spend, history);
    input.peakWindow = HistoryLabels::peakUsageWindowLabel(providers, history);
    return input;
}

} // namespace lumetra
