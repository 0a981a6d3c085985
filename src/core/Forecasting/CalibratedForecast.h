#pragma once

#include "core/Forecasting/ReadingSeries.h"
#include "core/Forecasting/UsageHistoryQueries.h"
#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The projection of a provider's long window (seven-day, weekly, monthly) at its reset: from the
// provider's own recent quota readings when they cover enough time, else from a token model over the
// local usage history, scaled by the effort scale and the learned calibration factor.
namespace lumetra::CalibratedForecast {

// Set only by the forecast-debug console mode: token-model projections then hand their figures to the
// trace sink of the call, when it has one.
extern std::atomic<bool> debug;

// Takes the trace one line at a time, without line breaks. The console mode supplies one; the desktop
// application does not, so nothing is printed from its worker threads.
using TraceSink = std::function<void(std::string_view line)>;

// None without reset time or window length, or when neither path has enough evidence. The quota readings
// come by address, as the forecast selection hands them on.
std::optional<CalibratedProjection> project(Provider provider, const UsageSnapshot& longSnapshot,
                                            const UsageHistoryQueries& history, ReadingView quotaSnapshots,
                                            double effortScale, double calibrationFactor, Date now,
                                            const TraceSink& trace = {});

// The intermediate figures of one token-model projection.
struct Trace {
    Date windowStart;
    double windowMins = 0;
    double used = 0;
    std::int64_t tokensThisWindow = 0;
    double pctPerToken = 0;
    double baselineDaily = 0;
    double recentDaily = 0;
    double fallbackDaily = 0;
    double rawDaysRemaining = 0;
    double effectiveDays = 0;
    double elapsedEffectiveDays = 0;
    double baseRate = 0;
    double realisedRate = 0;
    bool trust = false;
    double rate = 0;
    double projectedAdditional = 0;
};

// The eight lines the debug trace prints, without line breaks.
std::vector<std::string> traceLines(const Trace& trace);

} // namespace lumetra::CalibratedForecast
