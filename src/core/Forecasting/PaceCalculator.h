#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"

namespace lumetra::PaceCalculator {

// Judges a reading against an even spread of the quota over its window: more than 5 points ahead is
// over pace, more than 5 behind under pace. A reading without reset time or window length has no data.
PaceResult pace(const UsageSnapshot& snapshot, Date now);

} // namespace lumetra::PaceCalculator
