#pragma once

#include "core/Models/ForecastModels.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra {

// One piece of advice: the providers it names (empty: the message stands alone) and its text.
struct RecommendationEntry {
    std::string id;
    std::string providers; // "Codex and Claude Code"; empty for a message alone
    std::string text;

    friend bool operator==(const RecommendationEntry&, const RecommendationEntry&) = default;
};

struct RecommendationsCardModel {
    std::vector<RecommendationEntry> entries;

    friend bool operator==(const RecommendationsCardModel&, const RecommendationsCardModel&) = default;
};

namespace RecommendationsCardPresenter {

inline constexpr double kSpacing = 7;
inline constexpr double kEntrySpacing = 2;
inline constexpr double kTextSize = 11;
inline constexpr std::size_t kMaxEntries = 3;

// The names joined as the user's language lists them ("A and B", "A, B, and C" in English); `locale`
// empty: the process's default.
std::string joinedNames(const std::vector<std::string>& names, const std::string& locale = {});

// None when no advice is for the dashboard's providers or for all providers.
std::optional<RecommendationsCardModel> present(const std::vector<Recommendation>& recommendations,
                                                const std::vector<Provider>& dashboardProviders,
                                                const std::string& locale = {});

} // namespace RecommendationsCardPresenter

} // namespace lumetra
