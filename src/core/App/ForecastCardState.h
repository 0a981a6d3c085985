#pragma once

#include "core/App/AppState.h"
#include "core/Presenters/ForecastCardPresenter.h"

#include <optional>
#include <string>

namespace lumetra {

// What the application state gives the dashboard's forecast section, read from the published values of
// the last applied refresh at `now`. None when the section shows nothing. Main thread only.
// Whether the forecast section shows a card, without building its content (which reads every reading of
// the series in focus).
bool forecastCardShows(const AppState& state);
std::optional<ForecastCardModel> forecastCardModel(const AppState& state, Date now,
                                                   const std::string& timeZone);
ForecastContentInput forecastContentInput(const AppState& state, Provider provider, WindowKind window,
                                          Date now, const std::string& timeZone);

// What the forecast section's controls do to the state.
namespace ForecastCardActions {

// A tab: the Antigravity note, or the provider's forecast with automatic focus off.
void chooseTab(AppState& state, DisplayProvider provider);
// "Auto · most at risk": automatic focus on; the refresh that follows moves the focus.
void chooseAutomaticFocus(AppState& state);
// One window from the focus menu, focused at once and kept there: automatic focus off, no refresh.
void chooseSeries(AppState& state, ForecastSeriesChoice choice);

} // namespace ForecastCardActions

} // namespace lumetra
