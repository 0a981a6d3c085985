#pragma once

#include "core/Presenters/HistoryCardsInput.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One day's column: its count, its bar and the day of the month under it.
struct DayColumn {
    std::string count; // empty for a day without tokens
    double barHeight = 0;
    RgbaColour barColour;
    std::string dayLabel; // "04"
    std::string help;     // "2025-03-04: 12K tokens", "2025-03-04: no usage"

    friend bool operator==(const DayColumn&, const DayColumn&) = default;
};

// A provider's seven days, or "No local history" when `noHistory`.
struct DailyUsageRow {
    std::string name;
    bool noHistory = false;
    std::string average; // "avg 12K/day · approx $4.20/wk"
    std::vector<DayColumn> columns;

    friend bool operator==(const DailyUsageRow&, const DailyUsageRow&) = default;
};

struct DailyUsageCardModel {
    std::string title = "Daily usage";
    std::optional<std::string> spend; // "Today $1.20 · 30d $40.00"
    std::vector<DailyUsageRow> rows;
    std::optional<std::string> mostActive; // "Most active 14:00–18:00"
    std::string footnote;

    friend bool operator==(const DailyUsageCardModel&, const DailyUsageCardModel&) = default;
};

namespace DailyUsageCardPresenter {

inline constexpr double kSpacing = 12;
inline constexpr double kTitleSize = 13;
inline constexpr double kSpendSize = 11;
inline constexpr double kRowSpacing = 6;
inline constexpr double kNameSize = 11;
inline constexpr double kAverageSize = 10;
inline constexpr double kChartHeight = 70;
inline constexpr double kColumnSpacing = 5;
inline constexpr double kColumnInnerSpacing = 3;
inline constexpr double kCountSize = 10;
inline constexpr double kBarMaxHeight = 36;
inline constexpr double kBarRadius = 3;
inline constexpr double kDaySize = 10;
inline constexpr double kPeakSize = 10.5;
inline constexpr double kFootnoteSize = 9;
inline constexpr const char* kPeakSymbol = "clock.badge";
inline constexpr const char* kNoHistory = "No local history";

std::vector<DayColumn> columns(const std::vector<UsageHistoryQueries::DayTokens>& days);

// None when no dashboard provider has local history in the last seven days.
std::optional<DailyUsageCardModel> present(const HistoryCardsInput& input);

} // namespace DailyUsageCardPresenter

} // namespace lumetra
