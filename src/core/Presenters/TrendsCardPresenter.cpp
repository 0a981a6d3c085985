/*
 * Turns each provider's weekly token history into a row of the trends card: bars scaled to the
 * busiest week, this week's total, and a coloured change against last week. present walks the
 * dashboard's providers in order and gives any provider without figures a placeholder row. It
 * returns nothing at all when the history list is empty.
 */
#include "core/Presenters/TrendsCardPresenter.h"

#include "core/Presenters/DashboardPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderLook.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <cmath>

namespace lumetra::TrendsCardPresenter {

std::vector<SparkBar> sparkline(const std::vector<std::int64_t>& weeks) {
    // A top below 2 (zero, one or negative) becomes 1, so the division never meets zero. Example:
    // weeks {0, 5, 10} give heights 2 (the stub), 10 and 20.
    std::int64_t top = weeks.empty() ? 1 : *std::max_element(weeks.begin(), weeks.end());
    if (top < 2)
        top = 1;
    std::vector<SparkBar> bars;
    for (std::size_t i = 0; i < weeks.size(); ++i) {
        const double height = std::max(double(weeks[i]) * kSparkHeight / double(top), kSparkStub);
        // The last entry, the newest week, is the accented bar; all earlier ones are faint white.
        bars.push_back({height, i + 1 == weeks.size() ? Palette::accent : RgbaColour::white(1, 0.22)});
    }
    return bars;
}

void change(TrendRow& row, std::optional<double> deltaPct) {
    // An empty value after this filter marks the row as new, with no symbol.
    deltaPct = NumberFormatting::finite(deltaPct);
    if (!deltaPct) {
        row.change = "new";
        row.symbol.clear();
        row.changeColour = Palette::textTertiary;
        return;
    }
    const double d = *deltaPct;
    const long long rounded = std::llround(d);
    // Example: 12.4 gives "+12%", -7.6 gives "-8%", and -0.4 gives "0%" with a down arrow.
    row.change = (d >= 0 ? "+" : "") + std::to_string(rounded == 0 ? 0 : rounded) + "%";
    row.symbol = d >= 0 ? "arrow.up.right" : "arrow.down.right";
    // Changes under 5% either way stay grey. Larger rises take the watch colour and larger falls
    // the safe colour.
    row.changeColour = std::abs(d) < 5 ? Palette::textTertiary
                       : d >= 0        ? Palette::watchText
                                       : Palette::safeText;
}

std::optional<TrendsCardModel> present(const HistoryCardsInput& input) {
    if (input.historyProviders.empty())
        return std::nullopt;
    TrendsCardModel model;
    for (auto entry : input.dashboardProviders) {
        TrendRow row;
        row.name = ProviderLook::of(entry).name;
        const HistoryCardsInput::ProviderFigures* figures = input.figuresOf(entry);
        if (!figures) {
            row.noHistory = true;
            model.rows.push_back(std::move(row));
            continue;
        }
        const auto& trend = figures->trend;
        row.sparkline = sparkline(trend.weeks);
        row.thisWeek = NumberFormatting::tokens(trend.thisWeek);
        change(row, trend.deltaPct);
        model.rows.push_back(std::move(row));
    }
    return model;
}

} // namespace lumetra::TrendsCardPresenter
