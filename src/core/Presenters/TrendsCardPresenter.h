#pragma once

#include "core/Presenters/HistoryCardsInput.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One bar of a sparkline, its height in points.
struct SparkBar {
    double height = 0;
    RgbaColour colour;

    friend bool operator==(const SparkBar&, const SparkBar&) = default;
};

// A provider's week against the week before, or "No local history" when `noHistory`.
struct TrendRow {
    std::string name;
    bool noHistory = false;
    std::vector<SparkBar> sparkline;
    std::string thisWeek;
    std::string change; // "+12%", "-7%", "new"
    std::string symbol; // "arrow.up.right", "arrow.down.right"; empty for "new"
    RgbaColour changeColour;

    friend bool operator==(const TrendRow&, const TrendRow&) = default;
};

struct TrendsCardModel {
    std::string title = "Trend \u00B7 this week vs last";
    std::vector<TrendRow> rows;

    friend bool operator==(const TrendsCardModel&, const TrendsCardModel&) = default;
};

namespace TrendsCardPresenter {

inline constexpr double kSpacing = 10;
inline constexpr double kTitleSize = 11;
inline constexpr double kNameSize = 11;
inline constexpr double kNameWidth = 86;
inline constexpr double kSparkWidth = 64;
inline constexpr double kSparkHeight = 20;
inline constexpr double kSparkSpacing = 3;
inline constexpr double kSparkRadius = 1.5;
inline constexpr double kSparkStub = 2;
inline constexpr double kWeekSize = 11.5;
inline constexpr double kChangeSize = 10.5;
inline constexpr double kNewSize = 10;
inline constexpr const char* kNoHistory = "No local history";

std::vector<SparkBar> sparkline(const std::vector<std::int64_t>& weeks);
// Fills the change, its symbol and its colour of `row` from a change in percent.
void change(TrendRow& row, std::optional<double> deltaPct);

// None when no dashboard provider has local history in the last seven days.
std::optional<TrendsCardModel> present(const HistoryCardsInput& input);

} // namespace TrendsCardPresenter

} // namespace lumetra
