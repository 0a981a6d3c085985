#pragma once

#include "core/Forecasting/ReadingSeries.h"
#include "core/Forecasting/RecentQuotaProjection.h"
#include "core/Models/UsageSnapshot.h"

#include <optional>
#include <vector>

namespace lumetra::RecentQuotaForecast {

// The one rule for whether `reading` belongs to the same quota (account and limit) as `reference`.
bool sameQuota(const UsageSnapshot& reading, const UsageSnapshot& reference);

// Projects a long window's use at reset from how fast its reported use rose over the last 14 days,
// weighted towards recent days. None unless the readings cover at least two days. `current` is the
// window's latest reading; `snapshots` may hold every provider and window and `current` itself.
std::optional<RecentQuotaProjection> project(const UsageSnapshot& current,
                                             const std::vector<UsageSnapshot>& snapshots, Date now);
std::optional<RecentQuotaProjection> project(const UsageSnapshot& current, ReadingView snapshots, Date now);

} // namespace lumetra::RecentQuotaForecast
