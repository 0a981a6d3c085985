#pragma once

#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace lumetra {

// One live forecast kept as evidence: what was forecast for a provider window, when, and (once a later
// window has begun) the peak use the window actually reached.
struct ForecastCheckpoint {
    Provider provider = Provider::codex;
    WindowKind windowKind = WindowKind::unknown;
    Date resetAt;
    Date forecastAt; // when the checkpoint was taken
    ForecastBasis basis = ForecastBasis::smart;
    double currentUsed = 0;   // percent used when the forecast was made
    double projectedUsed = 0; // percent projected at reset
    double peakUsed = 0;      // highest use observed in this window so far
    std::optional<Date> lastObservedAt;
    std::optional<double> actualUsed; // the peak, when the window was watched near its end
    std::optional<Date> settledAt;

    bool operator==(const ForecastCheckpoint&) const = default;

    bool isOpen() const { return !settledAt; }
    // Settled, but the window went unwatched during its last hours: nothing to score against.
    bool isUnscorable() const { return settledAt && !actualUsed; }

    // Keys in field order; dates as seconds since 2001-01-01 UTC; absent optionals left out.
    nlohmann::ordered_json toJson() const;
    // Strict: a missing required key, a wrong type or an unknown raw value gives none. Unknown keys are
    // ignored; a null optional counts as absent.
    static std::optional<ForecastCheckpoint> fromJson(const nlohmann::json& json);
};

} // namespace lumetra
