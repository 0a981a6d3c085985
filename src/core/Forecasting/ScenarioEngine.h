#pragma once

#include "core/Forecasting/ReadingSeries.h"
#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra::ScenarioEngine {

// What-if answers for one Codex or Claude window: the forecast's growth above the current use, rescaled
// for one effort level lower, one higher, the top level and (Codex) Fast Mode on or off. In that order;
// each at most once, and none when the forecast shows no growth worth scaling. `history` is the working
// set by address, as the refresh holds it.
std::vector<ScenarioResult> scenarios(const ForecastResult& forecast, const UsageSnapshot& snapshot,
                                      ReadingView history, Date now);

// The burn ratio of `target` to the snapshot's own effort, measured from the user's recent readings of
// the same account, model, speed and quota; none with the reason it could not be measured.
struct ObservedComparison {
    std::optional<double> ratio;
    std::string reason;
};
ObservedComparison observedComparison(const std::string& target, const UsageSnapshot& snapshot,
                                      ReadingView history, Date now);

} // namespace lumetra::ScenarioEngine
