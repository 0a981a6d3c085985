#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Utilities/TimeFormatting.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra::RecommendationEngine {

// One provider's current forecasts. The pace and the reading travel along for the views; the advice
// rules read only the two forecasts.
struct Input {
    Provider provider = Provider::codex;
    std::optional<ForecastResult> fiveHour;
    std::optional<ForecastResult> longWindow;
    std::optional<PaceResult> pace;
    std::optional<UsageSnapshot> snapshot;
};

// Lines of several providers that give the same action, shown once.
struct DashboardGroup {
    Recommendation recommendation; // the group's first line
    std::vector<Provider> providers;

    bool operator==(const DashboardGroup&) const = default;
    std::string id() const { return recommendation.id(); }
};

// Up to a long-window and a five-hour line per provider, plus one hint naming a provider with clearly
// more five-hour headroom than a stressed one; most severe first. Reset times are written as seen in
// `timeZone` at `now`.
std::vector<Recommendation> recommendations(const std::vector<Input>& inputs, Date now,
                                            const std::string& timeZone = TimeFormatting::hostTimeZone());

// Merges lines that carry the same status and action into one entry listing their providers.
std::vector<DashboardGroup> dashboardGroups(const std::vector<Recommendation>& recommendations);

} // namespace lumetra::RecommendationEngine
