/*
 * Turns the application state into the dashboard forecast section's inputs and models, and maps
 * the section's controls onto state changes. forecastContentInput gathers what the content
 * presenter needs for one provider window. forecastCardModel finds the focus, builds its content
 * through that helper and adds the Antigravity freshness label when the details are shown.
 * forecastCardShows asks the card presenter the same question from the focus and the Antigravity
 * flag alone. The actions switch tab, set the focus settings, or turn automatic focus on and
 * refresh.
 */
#include "core/App/ForecastCardState.h"

#include "core/Presenters/HistoryLabels.h"

namespace lumetra {

ForecastContentInput forecastContentInput(const AppState& state, Provider provider, WindowKind window,
                                          Date now, const std::string& timeZone) {
    const AppSettings& settings = state.settings();
    ForecastContentInput input;
    input.provider = provider;
    input.window = window;
    input.forecast = state.forecast(provider, window);
    input.series = state.series(provider, window);
    // The seven-day and weekly forecasts are fetched whatever `window` is; each stays empty when
    // no such forecast exists.
    input.sevenDayForecast = state.forecast(provider, WindowKind::sevenDay);
    input.weeklyForecast = state.forecast(provider, WindowKind::weekly);
    if (auto found = state.paces().find(provider); found != state.paces().end())
        input.publishedPace = found->second;
    input.showRemaining = settings.showRemaining;
    input.focusAuto = settings.focusAuto;
    input.basis = settings.forecastBasis;
    for (const auto& series : state.availableSeries())
        input.availableSeries.push_back({series.provider, series.window});
    if (auto reason = state.quotaUnavailableReasons().find(provider);
        reason != state.quotaUnavailableReasons().end())
        input.unavailableReason = reason->second;
    // Pooled-account and tier details are filled only for Claude, and only when the state has a
    // Claude OAuth object; otherwise they keep their defaults.
    if (provider == Provider::claude && state.claudeOAuth()) {
        input.pooledAccount = state.claudeOAuth()->isPooledAccount();
        input.tierLabel = state.claudeOAuth()->personalTierLabel();
    }
    input.now = now;
    input.timeZone = timeZone;
    return input;
}

bool forecastCardShows(const AppState& state) {
    return ForecastCardPresenter::shows(state.dashboardForecastFocus().has_value(),
                                        state.showsAntigravityDetails());
}

std::optional<ForecastCardModel> forecastCardModel(const AppState& state, Date now,
                                                   const std::string& timeZone) {
    const AppSettings& settings = state.settings();
    ForecastCardInput input;
    input.dashboardProviders = settings.dashboardProviders();
    input.showsAntigravityDetails = state.showsAntigravityDetails();
    // Without a focus, the card input keeps neither a focus nor content, and the costly content
    // build is skipped.
    if (auto focus = state.dashboardForecastFocus()) {
        input.focus = ForecastSeriesChoice{focus->provider, focus->window};
        input.content = ForecastContentPresenter::present(
            forecastContentInput(state, focus->provider, focus->window, now, timeZone));
    }
    if (input.showsAntigravityDetails) {
        const auto& reading = state.antigravityReading();
        input.antigravityFreshness = HistoryLabels::antigravityFreshnessLabel(
            reading.usage, reading.fetchedAt, settings.showAntigravityPartnerModels, now);
    }
    return ForecastCardPresenter::present(input);
}

namespace ForecastCardActions {

void chooseTab(AppState& state, DisplayProvider provider) {
    if (provider == DisplayProvider::antigravity) {
        state.selectAntigravityTab();
        return;
    }
    // A display provider maps to a quota provider through its raw value; one with no quota
    // counterpart leaves the focus unchanged.
    if (auto quota = fromRaw<Provider>(rawValue(provider)))
        state.setFocusedProvider(*quota);
}

void chooseAutomaticFocus(AppState& state) {
    state.updateSettings([](AppSettings& s) { s.focusAuto = true; });
    state.refresh();
}

void chooseSeries(AppState& state, ForecastSeriesChoice choice) {
    state.updateSettings([choice](AppSettings& s) {
        s.focusAuto = false;
        s.focusedProvider = choice.provider;
        s.focusedWindow = choice.window;
    });
}

} // namespace ForecastCardActions

} // namespace lumetra
