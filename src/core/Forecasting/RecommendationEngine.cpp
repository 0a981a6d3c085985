/*
 * Turns each provider's five-hour and long-window forecasts into short advice lines. It can add
 * one cross-provider hint naming a provider with clearly more five-hour room, then stably sorts
 * all lines by severity, so equal-severity lines keep input order with the hint last.
 * dashboardGroups() then folds lines that share a status and a dashboard action into one entry
 * listing each provider once.
 */
#include "core/Forecasting/RecommendationEngine.h"

#include "core/Models/SettingsModels.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>

namespace lumetra::RecommendationEngine {

namespace {

// A stressed provider needs more than this many points of extra five-hour room elsewhere for a hint.
constexpr double kHeadroomMargin = 15;

// Watch does not count as stressed for the headroom hint.
bool isStressed(ForecastStatus status) {
    return status == ForecastStatus::risky || status == ForecastStatus::limitLikely ||
           status == ForecastStatus::limited;
}

std::string providerName(Provider provider) {
    return name(displayProvider(provider));
}

// The leading space lets the text be appended directly after a sentence; with no reset known,
// nothing is added.
std::string resetText(const std::optional<Date>& resetAt, Date now, const std::string& timeZone) {
    if (!resetAt)
        return "";
    return " Resets " + TimeFormatting::clockWithDay(resetAt, now, timeZone) + ".";
}

// A limited window gets a line even without a projection; every other status needs
// projectedRemainingAtReset. Any long window other than monthly is called "weekly".
std::optional<Recommendation> longWindowLine(Provider provider, const ForecastResult& f, Date now,
                                             const std::string& timeZone) {
    const std::string who = providerName(provider);
    const std::string word = f.windowKind == WindowKind::monthly ? "monthly" : "weekly";
    if (f.status == ForecastStatus::limited)
        return Recommendation{provider, ForecastStatus::limited,
                              who + " " + word + " limit reached." + resetText(f.resetAt, now, timeZone),
                              std::nullopt};
    if (!f.projectedRemainingAtReset)
        return std::nullopt;
    const std::string left = NumberFormatting::percent(f.projectedRemainingAtReset);
    switch (f.status) {
    case ForecastStatus::safe:
        return Recommendation{provider, ForecastStatus::safe,
                              who + " is on track: about " + left + " of your " + word +
                                  " left at reset (est.).",
                              std::nullopt};
    case ForecastStatus::watch:
        return Recommendation{provider, ForecastStatus::watch,
                              who + " " + word + " is getting tight, ~" + left +
                                  " left at reset. Ease off for routine work.",
                              "Use lower effort for routine work."};
    case ForecastStatus::risky:
    // limitLikely is reported under risky status with the same text and action, so both can merge
    // in dashboardGroups(). noData and any other status give no line.
    case ForecastStatus::limitLikely:
        return Recommendation{provider, ForecastStatus::risky,
                              who + " " + word +
                                  " will run out before reset at this pace. Lower effort or slow down.",
                              "Lower effort or slow down to reach reset."};
    default:
        return std::nullopt;
    }
}

// None of these lines carries a dashboard action, so dashboardGroups() never merges five-hour
// lines.
std::optional<Recommendation> fiveHourLine(Provider provider, const ForecastResult& f, Date now,
                                           const std::string& timeZone) {
    const std::string who = providerName(provider);
    switch (f.status) {
    case ForecastStatus::watch:
        return Recommendation{provider, ForecastStatus::watch,
                              who + " is near its 5h cap. Lower effort for routine edits.", std::nullopt};
    case ForecastStatus::risky:
        return Recommendation{provider, ForecastStatus::risky,
                              who + " 5h is risky. Lower effort or switch provider for routine edits.",
                              std::nullopt};
    case ForecastStatus::limitLikely:
        return Recommendation{provider, ForecastStatus::limitLikely,
                              who + " may hit the 5h limit in ~" +
                                  TimeFormatting::countdown(f.estimatedTimeToLimit) +
                                  ". Save it for complex work.",
                              std::nullopt};
    case ForecastStatus::limited:
        return Recommendation{provider, ForecastStatus::limited,
                              who + " hit the 5h limit." + resetText(f.resetAt, now, timeZone), std::nullopt};
    default:
        return std::nullopt;
    }
}

// The long-window line is pushed first, so after the stable sort it stays ahead of a five-hour
// line of equal severity.
void perProvider(const Input& input, Date now, const std::string& timeZone,
                 std::vector<Recommendation>& out) {
    if (input.longWindow)
        if (auto line = longWindowLine(input.provider, *input.longWindow, now, timeZone))
            out.push_back(std::move(*line));
    if (input.fiveHour)
        if (auto line = fiveHourLine(input.provider, *input.fiveHour, now, timeZone))
            out.push_back(std::move(*line));
}

// The stressed provider is the first input, in order, with a stressed five-hour status. The
// roomiest is the one with the highest current remaining, the first on ties. Inputs without a
// five-hour forecast take no part.
std::optional<Recommendation> headroomHint(const std::vector<Input>& inputs) {
    if (inputs.size() < 2)
        return std::nullopt;
    const Input* stressed = nullptr;
    const Input* roomiest = nullptr;
    for (const auto& input : inputs) {
        if (!input.fiveHour)
            continue;
        if (!stressed && isStressed(input.fiveHour->status))
            stressed = &input;
        if (!roomiest ||
            input.fiveHour->currentRemainingPercent > roomiest->fiveHour->currentRemainingPercent)
            roomiest = &input;
    }
    // Whenever `stressed` is set, `roomiest` is too, since the same input also passed the roomiest
    // check. Comparing providers rather than inputs means two inputs of one provider never produce
    // a hint.
    if (!stressed || roomiest->provider == stressed->provider)
        return std::nullopt;
    // The gap must exceed 15 points: 40 against 20 gives a hint, 35 against 20 does not. The
    // negated form also rejects NaN.
    if (!(roomiest->fiveHour->currentRemainingPercent - stressed->fiveHour->currentRemainingPercent >
          kHeadroomMargin))
        return std::nullopt;
    return Recommendation{roomiest->provider, ForecastStatus::safe,
                          providerName(roomiest->provider) +
                              " has more headroom right now. Consider it for routine edits.",
                          std::nullopt};
}

} // namespace

std::vector<Recommendation> recommendations(const std::vector<Input>& inputs, Date now,
                                            const std::string& timeZone) {
    std::vector<Recommendation> lines;
    for (const auto& input : inputs)
        perProvider(input, now, timeZone, lines);
    if (auto hint = headroomHint(inputs))
        lines.push_back(std::move(*hint));
    // The sort is descending by severityRank; stability keeps per-provider order from the inputs
    // and the hint after them.
    std::stable_sort(lines.begin(), lines.end(), [](const Recommendation& a, const Recommendation& b) {
        return severityRank(a.status) > severityRank(b.status);
    });
    return lines;
}

// Groups appear in order of first occurrence. A line without an action or a provider always starts
// its own group. A line with both joins the first group with the same status and action, adding
// its provider only if it is not listed yet.
std::vector<DashboardGroup> dashboardGroups(const std::vector<Recommendation>& recommendations) {
    std::vector<DashboardGroup> groups;
    for (const auto& line : recommendations) {
        if (line.dashboardAction && line.provider) {
            auto same = std::find_if(groups.begin(), groups.end(), [&](const DashboardGroup& g) {
                return g.recommendation.status == line.status &&
                       g.recommendation.dashboardAction == line.dashboardAction;
            });
            if (same != groups.end()) {
                auto& providers = same->providers;
                if (std::find(providers.begin(), providers.end(), *line.provider) == providers.end())
                    providers.push_back(*line.provider);
                continue;
            }
        }
        DashboardGroup group{line, {}};
        if (line.provider)
            group.providers.push_back(*line.provider);
        groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace lumetra::RecommendationEngine
