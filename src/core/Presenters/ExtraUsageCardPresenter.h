#pragma once

#include "core/Models/ClaudeExtraUsage.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>

namespace lumetra {

// Claude Code's paid overage: the amount spent, and against a cap a bar with its budget line, else a note.
struct ExtraUsageCardModel {
    std::string title = "Claude Code overage";
    std::string used; // "£12.40 used"
    RgbaColour colour;
    // With a cap: the bar's fill (0 ... 1) in the status's fill colour, and "£40.00 of £50.00 budget · 80%".
    std::optional<double> barFraction;
    RgbaColour barColour;
    std::string budgetLine;
    std::string note; // without a cap

    friend bool operator==(const ExtraUsageCardModel&, const ExtraUsageCardModel&) = default;
};

namespace ExtraUsageCardPresenter {

inline constexpr double kSpacing = 8;
inline constexpr double kTitleSize = 11;
inline constexpr double kUsedSize = 12;
inline constexpr double kBarHeight = 9;
inline constexpr double kLineSize = 10;

// None when the overage is off, or nothing is spent and no pound budget is set.
std::optional<ExtraUsageCardModel> present(const std::optional<ClaudeExtraUsage>& extraUsage,
                                           double budgetGBP);

} // namespace ExtraUsageCardPresenter

} // namespace lumetra
