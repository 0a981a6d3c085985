#pragma once

#include "core/App/AppState.h"
#include "core/Presenters/ExtraUsageCardPresenter.h"
#include "core/Presenters/HistoryCardsInput.h"
#include "core/Presenters/RecommendationsCardPresenter.h"
#include "core/Presenters/ScenarioCardPresenter.h"

#include <optional>
#include <string>

namespace lumetra {

// What the application state gives the dashboard's analysis cards, read from the published values of the
// last applied refresh at `now`. None when a card shows nothing. Main thread only.
std::optional<ScenarioCardModel> scenarioCardModel(const AppState& state, Date now,
                                                   const std::string& timeZone);
std::optional<RecommendationsCardModel> recommendationsCardModel(const AppState& state);
std::optional<ExtraUsageCardModel> extraUsageCardModel(const AppState& state);

// What the trends and daily-usage cards show of the history figures the last refresh read, under the
// current settings. Reads no history.
HistoryCardsInput historyCardsInput(const AppSettings& settings,
                                    const HistoryLabels::HistoryFigures& figures);

} // namespace lumetra
