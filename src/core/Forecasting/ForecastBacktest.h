#pragma once

#include "core/Forecasting/ReadingSeries.h"
#include "core/Models/Enumerations.h"
#include "core/Models/UsageSnapshot.h"

#include <optional>
#include <vector>

namespace lumetra::ForecastBacktest {

// How well one basis would have forecast the use at reset of one provider window kind's completed windows.
struct Score {
    Provider provider = Provider::codex;
    WindowKind windowKind = WindowKind::unknown;
    ForecastBasis basis = ForecastBasis::smart;
    int checkpoints = 0; // replayed forecasts scored
    int windows = 0;     // distinct windows they came from
    double meanAbsoluteErrorPP = 0;
    double medianAbsoluteErrorPP = 0;
    double signedBiasPP = 0; // actual minus projected: positive when the forecasts were too low

    bool operator==(const Score&) const = default;
};

struct Report {
    std::optional<Date> earliestSnapshot;
    std::optional<Date> latestSnapshot;
    int retainedSnapshots = 0;
    int completedWindows = 0;
    // One per provider, window kind and basis with a scored forecast, in the order each was first scored.
    std::vector<Score> scores;

    bool operator==(const Report&) const = default;
};

// Cuts the readings taken up to `now` into quota windows and, for every window whose reset has passed,
// replays the forecasts that would have been made 3 days, 1 day and 6 hours before the reset from the
// readings known then, scoring each against the highest use the window reached.
Report evaluate(const std::vector<UsageSnapshot>& snapshots, Date now);
Report evaluate(ReadingView snapshots, Date now);

} // namespace lumetra::ForecastBacktest

template <> struct std::hash<lumetra::ForecastBacktest::Score> {
    std::size_t operator()(const lumetra::ForecastBacktest::Score& value) const noexcept;
};
template <> struct std::hash<lumetra::ForecastBacktest::Report> {
    std::size_t operator()(const lumetra::ForecastBacktest::Report& value) const noexcept;
};
