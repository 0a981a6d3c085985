#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Platform/Clock.h"

#include <vector>

namespace lumetra {

// A long window's use at reset, projected from the provider's own recent quota readings.
struct RecentQuotaProjection {
    double projectedUsedAtReset = 0;                // not clamped; may exceed 100
    std::vector<ForecastCurvePoint> projectedCurve; // (now, current use), (reset, projection)
    bool usageAheadOfUsual = false;
    Date evidenceStart; // start of the earliest reading interval that contributed
    Date evidenceEnd;   // end of the latest one
    double observedDays = 0;

    bool operator==(const RecentQuotaProjection&) const = default;
};

} // namespace lumetra
