#pragma once

#include "core/Models/ForecastModels.h"

namespace lumetra::testing {

// A forecast that says only where a window stands now: its provider, window, used percent (remaining to
// match) and status.
inline ForecastResult forecastOf(Provider provider, WindowKind window, double used,
                                 ForecastStatus status = ForecastStatus::safe) {
    ForecastResult result;
    result.provider = provider;
    result.windowKind = window;
    result.currentUsedPercent = used;
    result.currentRemainingPercent = 100 - used;
    result.status = status;
    return result;
}

} // namespace lumetra::testing
