/*
 * Builds the dashboard's advice card. Advice for the dashboard's providers, or for no provider at
 * all, is grouped by `RecommendationEngine::dashboardGroups`, and at most `kMaxEntries` groups
 * become entries, in the order the groups come. A group with a dashboard action and providers
 * shows the providers' names joined the way the locale lists them, through `joinedNames`, beside
 * the action. Any other group shows its message alone.
 */
#include "core/Presenters/RecommendationsCardPresenter.h"

#include "core/Forecasting/RecommendationEngine.h"
#include "core/Presenters/ProviderLook.h"

#include <unicode/listformatter.h>

#include <memory>

namespace lumetra::RecommendationsCardPresenter {

std::string joinedNames(const std::vector<std::string>& names, const std::string& locale) {
    // An empty locale string selects ICU's default locale.
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // Creation can fail through `status` or by returning null, so both are checked before the
    // formatter is used.
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(where, status));
    std::vector<icu::UnicodeString> items;
    for (const auto& name : names)
        items.push_back(icu::UnicodeString::fromUTF8(name));
    icu::UnicodeString joined;
    if (U_SUCCESS(status) && formatter)
        formatter->format(items.data(), int32_t(items.size()), joined, status);
    std::string text;
    // Checked again: `format` can itself set a failure status.
    if (U_SUCCESS(status) && formatter) {
        joined.toUTF8String(text);
        return text;
    }
    // When ICU fails, names are joined with commas only: {"A", "B", "C"} gives "A, B, C", with no
    // "and".
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::optional<RecommendationsCardModel> present(const std::vector<Recommendation>& recommendations,
                                                const std::vector<Provider>& dashboardProviders,
                                                const std::string& locale) {
    // A set, for lookup; repeated providers collapse into one.
    const std::set<Provider> shown(dashboardProviders.begin(), dashboardProviders.end());
    std::vector<Recommendation> kept;
    // Advice with no provider concerns every provider and is always kept.
    for (const auto& recommendation : recommendations)
        if (!recommendation.provider || shown.count(*recommendation.provider) > 0)
            kept.push_back(recommendation);
    const auto groups = RecommendationEngine::dashboardGroups(kept);
    if (groups.empty())
        return std::nullopt;
    RecommendationsCardModel model;
    for (const auto& group : groups) {
        // At most `kMaxEntries` (3) entries; any later groups are dropped.
        if (model.entries.size() == kMaxEntries)
            break;
        RecommendationEntry entry;
        entry.id = group.id();
        // `providers` stays empty for a message alone, which is what the view uses to show the
        // text without names.
        if (group.recommendation.dashboardAction && !group.providers.empty()) {
            std::vector<std::string> names;
            for (auto provider : group.providers)
                names.emplace_back(ProviderLook::of(provider).name);
            entry.providers = joinedNames(names, locale);
            entry.text = *group.recommendation.dashboardAction;
        } else {
            entry.text = group.recommendation.message;
        }
        model.entries.push_back(std::move(entry));
    }
    return model;
}

} // namespace lumetra::RecommendationsCardPresenter
