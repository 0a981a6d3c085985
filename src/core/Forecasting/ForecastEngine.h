#pragma once

#include "core/Forecasting/ReadingSeries.h"
#include "core/Models/Enumerations.h"
#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace lumetra::ForecastEngine {

// What the selection shows for one provider window, with the calibrated projection it was offered and
// the reading that projection was anchored on.
struct Selection {
    ForecastResult forecast;
    std::optional<CalibratedProjection> calibration;
    std::optional<UsageSnapshot> anchor;
};

// (anchor reading, the provider window's readings up to now in time order, now) -> a long-window
// projection, or none. The readings are passed by address so that none is copied on the way.
using Projection =
    std::function<std::optional<CalibratedProjection>(const UsageSnapshot&, ReadingView, Date)>;
// Whether a high confidence may stand for a calibrated Claude window.
using ConfidenceTest = std::function<bool()>;

// sevenDay, weekly and monthly.
constexpr bool isLongWindow(WindowKind window) {
    return window == WindowKind::sevenDay || window == WindowKind::weekly || window == WindowKind::monthly;
}

// "30m", "1h", "3h", "6h", "24h", "Start", "Smart".
std::string_view basisLabel(ForecastBasis basis);

// The readings a forecast rests on: those of the newest reading's quota since its window last reset, in
// time order. `matching` holds one provider window's readings in any order.
ReadingRefs latestSeries(ReadingView matching);

// The burn-rate forecast of one provider window. `snapshots` may hold every provider and window in any
// order; readings after `now` are ignored.
ForecastResult forecast(Provider provider, WindowKind window, const std::vector<UsageSnapshot>& snapshots,
                        ForecastBasis basis, Date now);
ForecastResult forecast(Provider provider, WindowKind window, ReadingView snapshots, ForecastBasis basis,
                        Date now);

// The forecast shown for a provider window. An empty `reliableConfidence` always answers true; an empty
// `projection` projects from recent quota readings (`defaultProjection`).
Selection selection(Provider provider, WindowKind window, const std::vector<UsageSnapshot>& snapshots,
                    ForecastBasis basis, Date now, bool allowCalibration,
                    const ConfidenceTest& reliableConfidence = {}, const Projection& projection = {});
// The same over addresses. A refresh that forecasts every window of a large working set should group the
// addresses by provider window once and hand each window only its own readings.
Selection selection(Provider provider, WindowKind window, ReadingView snapshots, ForecastBasis basis,
                    Date now, bool allowCalibration, const ConfidenceTest& reliableConfidence = {},
                    const Projection& projection = {});

// Raises a smart long-window forecast to the recent daily pace when that pace runs out sooner or ends
// higher.
ForecastResult conservative(const ForecastResult& forecast, const std::vector<UsageSnapshot>& snapshots,
                            Date now);
ForecastResult conservative(const ForecastResult& forecast, ReadingView snapshots, Date now);

// The confidence of a burn-rate forecast from the readings its rate rests on: low below 5, medium below 24.
SourceConfidence confidenceFromSamples(int samples);

// The first moment a projected curve reaches 100 %, strictly before its last point.
std::optional<Date> runOut(const std::vector<ForecastCurvePoint>& curve);

// The status rule of long windows: limited at 100 % used, risky above 100 % projected, watch from 95 %.
ForecastStatus weeklyStatus(double currentUsedPercent, double projectedUsedPercent);

// The recent-quota projection reshaped as a calibrated one (no active days, no token model).
std::optional<CalibratedProjection> defaultProjection(const UsageSnapshot& anchor, ReadingView snapshots,
                                                      Date now);

} // namespace lumetra::ForecastEngine
