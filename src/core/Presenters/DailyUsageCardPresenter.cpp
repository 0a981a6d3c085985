/*
 * Builds the daily usage card from the history input. present returns nothing when no provider has
 * history. It adds a spend line when tracking is on outside demo mode, then makes one row per
 * dashboard provider; a provider without figures gets a noHistory row. columns turns a provider's
 * day totals into bars scaled against its busiest day, with the last day highlighted.
 */
#include "core/Presenters/DailyUsageCardPresenter.h"

#include "core/Presenters/DashboardPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderLook.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <cstdint>

namespace lumetra::DailyUsageCardPresenter {

std::vector<DayColumn> columns(const std::vector<UsageHistoryQueries::DayTokens>& days) {
    // Starts at 1, so days that are all zero never divide by zero.
    std::int64_t scale = 1;
    for (const auto& day : days)
        scale = std::max(scale, day.tokens);
    std::vector<DayColumn> result;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const auto& day = days[i];
        DayColumn column;
        const bool used = day.tokens >= 1;
        column.count = used ? NumberFormatting::tokens(day.tokens) : "";
        // A day's share of the busiest day's height: 2,500 tokens against a peak of 10,000 gives
        // 9. Used days get at least 3 and empty days 1, so every bar stays visible.
        column.barHeight = std::max(double(day.tokens) / double(scale) * kBarMaxHeight, used ? 3.0 : 1.0);
        // The last day, taken as today, is drawn in full accent; earlier days at 55% opacity.
        column.barColour = i + 1 == days.size() ? Palette::accent : Palette::accent.withOpacity(0.55);
        // The last two characters of the day string: "2025-03-04" gives "04".
        column.dayLabel = day.day.size() >= 2 ? day.day.substr(day.day.size() - 2) : day.day;
        column.help =
            used ? day.day + ": " + NumberFormatting::tokens(day.tokens) + " tokens" : day.day + ": no usage";
        result.push_back(std::move(column));
    }
    return result;
}

std::optional<DailyUsageCardModel> present(const HistoryCardsInput& input) {
    if (input.historyProviders.empty())
        return std::nullopt;
    DailyUsageCardModel model;
    // The spend line needs tracking on and demo mode off. The weekly spend on each row below only
    // checks tracking.
    if (input.showSpendTracking && !input.demoMode)
        model.spend = "Today " + input.spendToday + " \u00B7 30d " + input.spendLast30Days;
    for (auto entry : input.dashboardProviders) {
        DailyUsageRow row;
        row.name = ProviderLook::of(entry).name;
        const HistoryCardsInput::ProviderFigures* figures = input.figuresOf(entry);
        if (!figures) {
            row.noHistory = true;
            model.rows.push_back(std::move(row));
            continue;
        }
        // The average is cut to a whole number of tokens before formatting.
        row.average = "avg " + NumberFormatting::tokens(std::int64_t(figures->averageDailyTokens)) + "/day";
        if (input.showSpendTracking)
            row.average += " \u00B7 approx " + figures->spendThisWeek + "/wk";
        row.columns = columns(figures->days);
        model.rows.push_back(std::move(row));
    }
    if (input.peakWindow)
        model.mostActive = "Most active " + *input.peakWindow;
    // The footnote explains estimated spend only when spend tracking is on.
    model.footnote = input.showSpendTracking
                         ? "This computer's local logs only. Spend is estimated metered cost; on a flat plan "
                           "it's the equivalent value you're getting."
                         : "This computer's local logs only.";
    return model;
}

} // namespace lumetra::DailyUsageCardPresenter
