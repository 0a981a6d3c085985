/*
 * Logic checks of ForecastEngine, each printing its verdict lines through the runner. The run-out
 * and latest-series checks build small curves or reading sets around the fixtures' now and
 * resetAt. The burn check reuses the fixtures' per-provider burn forecasts. The status and
 * confidence checks call the engine's pure functions with fixed numbers.
 */
#include "core/SelfTest/ForecastEngineChecks.h"

#include "core/Forecasting/ForecastEngine.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <cmath>

namespace lumetra::SelfTest::ForecastEngineChecks {

void runOut(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // From 40 % now to 160 % at the reset ten hours later: 100 is reached halfway.
    const std::vector<ForecastCurvePoint> crossing = {{f.now, 40}, {f.resetAt, 160}};
    // The curve rises 120 points over 10 hours, 12 per hour, so the 60 points from 40 to 100 take
    // 5 hours.
    const auto at = ForecastEngine::runOut(crossing);
    // With no crossing, hours is NaN and the check fails on `at` alone; the label then shows
    // whatever fixed() makes of NaN.
    const double hours = at ? secondsBetween(f.now, *at) / 3600 : NAN;
    run.check("runOut crosses at ~5h (got " + NumberFormatting::fixed(hours, 2) + ")",
              at && std::abs(hours - 5) < 0.05);

    // Peaks at 99 at the reset, so no point reaches 100.
    const std::vector<ForecastCurvePoint> under = {
        {f.now, 40}, {addSeconds(f.now, 18000), 70}, {f.resetAt, 99}};
    run.check("runOut nil when projection stays under 100", !ForecastEngine::runOut(under));
}

void longWindowStatus(LogicCheckRunner& run) {
    using ForecastEngine::weeklyStatus;
    run.check("weeklyStatus(101) == risky", weeklyStatus(50, 101) == ForecastStatus::risky);
    run.check("weeklyStatus(96) == watch", weeklyStatus(50, 96) == ForecastStatus::watch);
    run.check("weeklyStatus(80) == safe", weeklyStatus(50, 80) == ForecastStatus::safe);
    // A current use of 100 gives limited even though the projection, 80, would be safe.
    run.check("weeklyStatus(currentUsed>=100) == limited", weeklyStatus(100, 80) == ForecastStatus::limited);
}

void burn(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    const std::vector<ForecastResult> forecasts = f.burnForecasts();
    run.check("positive burn projects upward for every provider",
              std::all_of(forecasts.begin(), forecasts.end(), [](const ForecastResult& r) {
                  // A forecast with no projection counts as 0 and fails unless its current use is
                  // negative.
                  return r.projectedUsedAtReset.value_or(0) > r.currentUsedPercent;
              }));
    run.check("cap-crossing burn is risky for every provider",
              std::all_of(forecasts.begin(), forecasts.end(),
                          [](const ForecastResult& r) { return r.status == ForecastStatus::risky; }));
}

void confidence(LogicCheckRunner& run) {
    using ForecastEngine::confidenceFromSamples;
    run.check("confidence(30 samples) == high", confidenceFromSamples(30) == SourceConfidence::high);
    run.check("confidence(5 samples) == medium", confidenceFromSamples(5) == SourceConfidence::medium);
    run.check("confidence(3 samples) == low", confidenceFromSamples(3) == SourceConfidence::low);
}

void latestSeries(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // Two readings of the window that resets at resetAt, then one taken now whose reset is a week
    // later; only the newest window's reading, at 5 %, may be kept.
    const std::vector<UsageSnapshot> readings = {
        f.claudeSnap(70, f.resetAt, addSeconds(f.now, -7200)),
        f.claudeSnap(75, f.resetAt, addSeconds(f.now, -3600)),
        f.claudeSnap(5, addSeconds(f.resetAt, 7 * 86400), f.now),
    };
    const ReadingRefs refs = referencesTo(readings);
    const ReadingRefs kept = ForecastEngine::latestSeries(refs);
    run.check("latestSeries drops pre-reset samples (" + std::to_string(kept.size()) + " kept)",
              kept.size() == 1 && kept.front()->usedPercent == 5);
}

} // namespace lumetra::SelfTest::ForecastEngineChecks
