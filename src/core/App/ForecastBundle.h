#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Presenters/HistoryLabels.h"
#include "core/Providers/Claude/ClaudeEstimator.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Everything one refresh computed off the main thread, handed back whole so that it is shown whole or
// not at all.
struct ForecastBundle {
    // The readings the forecasts were made from; shared with the journal's list when it is used whole.
    SnapshotList snapshots;
    // The newest reading of each long-window forecast, keyed like the forecasts; for the ledger and the
    // warnings.
    std::map<std::string, UsageSnapshot> observations;
    // One forecast per provider window, keyed by ForecastResult::id().
    std::map<std::string, ForecastResult> forecasts;
    std::map<Provider, PaceResult> paces;
    std::map<Provider, CalibratedProjection> calibrated;
    std::vector<Recommendation> recommendations;
    std::optional<ClaudeEstimator::CurrentSettings> claudeCurrent;
    // What the history cards show of the local usage history, read beside the forecasts.
    HistoryLabels::HistoryFigures history;
    // The reasons captured when the refresh started.
    std::map<Provider, std::string> quotaUnavailableReasons;
    // Another process kept the journal's lock past the wait: the readings are those of an earlier read,
    // or none.
    bool journalBusy = false;
};

} // namespace lumetra
