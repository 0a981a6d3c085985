/*
 * Turns Claude's extra-usage state and an optional pound budget into the overage card, or none. A
 * positive, finite budget counts only when the currency is GBP, and it overrides the account's own
 * limit. With a positive cap the card gets a status-coloured bar and a budget line; without one it
 * gets a note.
 */
#include "core/Presenters/ExtraUsageCardPresenter.h"

#include "core/Presenters/Palette.h"

#include <algorithm>
#include <cmath>

namespace lumetra::ExtraUsageCardPresenter {

std::optional<ExtraUsageCardModel> present(const std::optional<ClaudeExtraUsage>& extraUsage,
                                           double budgetGBP) {
    if (!extraUsage || !extraUsage->enabled)
        return std::nullopt;
    const ClaudeExtraUsage& usage = *extraUsage;
    const bool gbp = usage.currency == "GBP";
    const bool budget = gbp && std::isfinite(budgetGBP) && budgetGBP > 0;
    // A spend that is zero or not a number hides the card unless a pound budget is set.
    if (!(usage.usedAmount > 0) && !budget)
        return std::nullopt;

    const std::optional<double> cap = budget ? std::optional<double>(budgetGBP) : usage.limitAmount;
    ExtraUsageCardModel model;
    model.used = usage.formatted(usage.usedAmount) + " used";
    const double capValue = cap.value_or(0);
    // With used 40 and cap 50, ratio 0.8 is watch, the bar is 0.8 and the line ends "80%". With
    // used 60, ratio 1.2 is limited, the bar is clamped to 1 and the line reads "120%".
    if (capValue > 0) {
        const double ratio = usage.usedAmount / capValue;
        const ForecastStatus status = ratio >= 1     ? ForecastStatus::limited
                                      : ratio >= 0.8 ? ForecastStatus::watch
                                                     : ForecastStatus::safe;
        model.colour = Palette::statusText(status, Palette::safeText);
        model.barColour = Palette::statusFill(status);
        const double percent = ratio * 100;
        model.barFraction = std::clamp(percent, 0.0, 100.0) / 100;
        model.budgetLine = usage.formatted(usage.usedAmount) + " of " + usage.formatted(capValue) +
                           " budget \u00B7 " + std::to_string(std::llround(percent)) + "%";
    } else {
        model.colour = Palette::textPrimary;
        // Only pound accounts are pointed to the budget setting, since only a GBP budget is
        // applied.
        model.note = gbp ? "Extra usage beyond your plan. Set a budget in Settings to get warned."
                         : "Extra usage billed in " + usage.currency + ".";
    }
    return model;
}

} // namespace lumetra::ExtraUsageCardPresenter
