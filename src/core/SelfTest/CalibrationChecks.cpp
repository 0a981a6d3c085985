/*
 * Builds small synthetic forecast inputs from the shared fixtures and records pass or fail lines
 * on the runner for the backtest, the what-if scenarios and the calibration's error and factor
 * rules. Each check function stands alone: it reads fixture values such as f.now and reports only
 * through run.check, so the functions may be called in any order.
 */
#include "core/SelfTest/CalibrationChecks.h"

#include "core/Forecasting/ForecastBacktest.h"
#include "core/Forecasting/ForecastCalibration.h"
#include "core/Forecasting/ForecastEngine.h"
#include "core/Forecasting/ScenarioEngine.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <cmath>

namespace lumetra::SelfTest::CalibrationChecks {

namespace {

// Seconds in an hour and in a day, the offsets passed to addSeconds below.
constexpr double kHour = 3600;
constexpr double kDay = 86400;

using Samples = std::vector<ForecastCalibration::Sample>;

// (predicted, actual) pairs, all settled at `now`.
Samples samples(Date now, std::initializer_list<std::pair<double, double>> pairs) {
    Samples out;
    for (auto [predicted, actual] : pairs)
        out.push_back({now, predicted, actual});
    return out;
}

} // namespace

void backtest(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // Five readings of a window that ended an hour ago, then the first of the window still running.
    const Date ended = addSeconds(f.now, -kHour);
    // The running window resets a week from now, so its reset differs from the one shared by the
    // five earlier readings.
    const Date next = addSeconds(f.now, 7 * kDay);
    // Remaining percent is passed as 100 minus used, so each reading's two percentages agree.
    const auto codex = [&](Date at, double used, Date reset) {
        return f.reading(Provider::codex, WindowKind::sevenDay, 10080, at, used, 100 - used, reset);
    };
    // Used percent climbs 0, 12, 24, 48 and 57 over the five days before `ended`; the reading
    // taken now drops to 5 under the new reset.
    const std::vector<UsageSnapshot> readings = {
        codex(addSeconds(ended, -5 * kDay), 0, ended),   codex(addSeconds(ended, -4 * kDay), 12, ended),
        codex(addSeconds(ended, -3 * kDay), 24, ended),  codex(addSeconds(ended, -1 * kDay), 48, ended),
        codex(addSeconds(ended, -6 * kHour), 57, ended), codex(f.now, 5, next),
    };
    const ForecastBacktest::Report report = ForecastBacktest::evaluate(readings, f.now);
    // Only the window that ended an hour ago counts as completed; the one resetting a week ahead
    // is still running at f.now.
    run.check("backtest excludes active window", report.completedWindows == 1);
    run.check("backtest scores retained completed checkpoints",
              std::any_of(report.scores.begin(), report.scores.end(),
                          [](const ForecastBacktest::Score& s) { return s.checkpoints >= 1; }));
}

void scenarios(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    const std::vector<UsageSnapshot> history = f.demoHistory(Provider::codex, f.now);
    const auto last = std::find_if(history.rbegin(), history.rend(), [](const UsageSnapshot& s) {
        return s.windowKind == WindowKind::fiveHour;
    });
    if (last == history.rend()) {
        run.check("scenario fixture available", false);
        return;
    }
    // The baseline is forecast from the single newest five-hour reading, then its status, current
    // use and curve are overwritten so that the scenarios start from a known shape.
    ForecastResult baseline = ForecastEngine::forecast(Provider::codex, WindowKind::fiveHour,
                                                       std::vector{*last}, ForecastBasis::smart, f.now);
    // 40 points an hour from 80 %: the limit is 30 minutes away.
    baseline.status = ForecastStatus::limitLikely;
    baseline.currentUsedPercent = 80;
    // The curve rises 160 points over 14400 s, which is 40 points an hour, so from 80 % the 100 %
    // limit comes 20 / 40 h = 30 minutes later.
    baseline.projectedCurve = std::vector<ForecastCurvePoint>{{f.now, 80}, {addSeconds(f.now, 14400), 240}};
    UsageSnapshot snapshot = *last;
    snapshot.speedMode.reset();

    // Scenarios are evaluated at the clock's time, which may differ from f.now; the Fast Mode
    // check below measures from this `now`.
    const Date now = f.clock->now();
    const std::vector<ScenarioResult> results = ScenarioEngine::scenarios(baseline, snapshot, {}, now);

    const auto fast = std::find_if(results.begin(), results.end(),
                                   [](const ScenarioResult& s) { return s.title == "Fast Mode on"; });
    // Fast Mode must run out strictly between now and the 30-minute baseline mark at now + 1800 s.
    run.check("faster usage exhausts sooner than the 30-minute baseline",
              fast != results.end() && fast->runOutAt && now < *fast->runOutAt &&
                  *fast->runOutAt < addSeconds(now, 1800));

    // Takes the largest absolute saving among the scenarios that report one; starting at 0 makes a
    // run with no saving fail the check.
    double saving = 0;
    for (const auto& s : results)
        if (s.estimatedSavingPercent)
            saving = std::max(saving, std::abs(*s.estimatedSavingPercent));
    // The check name carries the saving rounded to whole points, so a failing line shows the value
    // that was reached.
    run.check("scenario saving survives clamp (" + NumberFormatting::fixed(saving, 0) + "pp)", saving > 20);
}

void accuracy(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    const auto medianAbsError = &ForecastCalibration::medianAbsError;
    // Empty samples must yield no value at all rather than a zero error.
    run.check("no graded windows makes no accuracy claim", !medianAbsError(Samples{}));
    run.check("single window reports its own error", medianAbsError(samples(f.now, {{80, 83}})) == 3.0);
    run.check("accuracy uses absolute error in both directions",
              medianAbsError(samples(f.now, {{80, 77}})) == 3.0);
    // The errors 2, 1 and 35 sort to 1, 2, 35; the median of 2 is unaffected by the 35.
    run.check("median ignores one freak window",
              medianAbsError(samples(f.now, {{80, 82}, {70, 71}, {60, 95}})) == 2.0);
    // The errors 2 and 4: with an even count the median is their mean, 3.
    run.check("even sample count averages the middle pair",
              medianAbsError(samples(f.now, {{80, 82}, {70, 74}})) == 3.0);
}

void validatedFactor(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    const auto validatedFactor = &ForecastCalibration::validatedFactor;
    // With the optional last argument empty, the 0.7 factor is replaced by the neutral 1.0 even
    // though samples are present.
    run.check("legacy factor without evidence is ignored",
              validatedFactor(0.7, 6, samples(f.now, {{80, 70}, {70, 60}}), std::nullopt) == 1.0);
    // The absolute errors 39, 29 and 87 have a median of 39, and the 0.7 factor is dropped for
    // 1.0.
    run.check("poor calibration accuracy is ignored",
              validatedFactor(0.7, 3, samples(f.now, {{59, 98}, {92, 63}, {140, 53}}), f.now) == 1.0);
    // The errors 5 and 4 have a median of 4.5, and the offered 0.8 comes back unchanged.
    run.check("two accurate outcomes permit calibration",
              validatedFactor(0.8, 2, samples(f.now, {{80, 85}, {70, 74}}), f.now) == 0.8);
}

} // namespace lumetra::SelfTest::CalibrationChecks
