#pragma once

#include "core/Platform/Clock.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Presenters/StatusPillPresenter.h"
#include "core/Providers/Antigravity/AntigravityUsage.h"
#include "core/Utilities/TimeFormatting.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One bucket of an Antigravity model group: live buckets show a percentage and a bar, buckets whose reset
// has passed only say they await the refresh.
struct AntigravityBucketRow {
    std::string label; // "5h" or "Weekly"
    bool live = true;
    std::string percent;
    std::string unit; // "left" or "used"
    bool limitReached = false;
    std::optional<std::string> reset;
    std::optional<std::string> resetAccessibility;
    std::optional<double> barUsed; // 0 ... 100, only while live

    friend bool operator==(const AntigravityBucketRow&, const AntigravityBucketRow&) = default;
};

struct AntigravityGroupModel {
    std::string title;
    bool dividerAbove = false;
    // Every bucket has passed its reset: one line replaces the rows.
    bool awaitingAll = false;
    std::vector<AntigravityBucketRow> rows;

    friend bool operator==(const AntigravityGroupModel&, const AntigravityGroupModel&) = default;
};

struct AntigravityCardModel {
    std::string title = "Google Antigravity";
    std::optional<ReadingLabelModel> freshness;
    std::string freshnessHelp = "Account quota read by the Antigravity CLI.";
    // Loading or unavailable: one wrapped sentence instead of groups.
    std::optional<std::string> status;
    std::vector<AntigravityGroupModel> groups;

    friend bool operator==(const AntigravityCardModel&, const AntigravityCardModel&) = default;
};

namespace AntigravityCardPresenter {

inline constexpr const char* kAwaitingAll = "Awaiting 5h and weekly quota refresh";
inline constexpr const char* kAwaitingBucket = "Awaiting quota refresh";
inline constexpr const char* kLimitReached = "Limit reached";
inline constexpr const char* kLimitReachedSymbol = "exclamationmark.triangle.fill";
inline constexpr RgbaColour kLimitReachedSymbolColour = Palette::limitedFill;
// Before a reset time and before the awaiting note.
inline constexpr const char* kClockSymbol = "clock";
// The Antigravity tint the bars are drawn in.
inline constexpr RgbaColour kBarColour{152.0 / 255, 151.0 / 255, 239.0 / 255, 1};

AntigravityCardModel present(const AntigravityUsage& usage, bool showRemaining,
                             const std::optional<std::string>& freshness, Date now,
                             const std::string& timeZone = TimeFormatting::hostTimeZone());

// A percentage with at most one fraction digit: "42%", "42.5%".
std::string percentText(double percent);

} // namespace AntigravityCardPresenter

} // namespace lumetra
