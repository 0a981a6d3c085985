#pragma once

#include "core/Forecasting/UsageTokenSource.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Learns from Claude's status-line readings how many points of the seven-day quota one token costs at
// each effort level, so that a change of effort level can scale the long-window projection. Its only
// state is "claude-effort-rates.json" in the data folder, read anew by every call.
namespace lumetra::ClaudeEffortCalibration {

struct Rate {
    double pctPerToken = 0;   // moving average
    std::int64_t samples = 0; // observations folded in
    bool operator==(const Rate&) const = default;
};

struct Store {
    std::map<std::string, Rate> byEffort; // lowercased effort level
    // The newest status-line reading already considered, at whole seconds.
    std::optional<Date> learnedUpTo;
    bool operator==(const Store&) const = default;

    std::string encode() const;
    // Strict: a missing or wrong-typed member, or a date with a fraction, gives none.
    static std::optional<Store> decode(std::string_view text);
};

inline constexpr std::string_view kFileName = "claude-effort-rates.json";
std::filesystem::path fileURL();

// Folds the newest pair of Claude seven-day status-line readings into the rates when both have the same
// effort level and reset time, the use rose by a point or more and tokens were spent in between.
void learn(const SnapshotList& snaps, const UsageTokenSource& history);
// The learned rate of `current` over that of `recent`, once both have three observations.
std::optional<double> measuredScale(const std::optional<std::string>& current,
                                    const std::optional<std::string>& recent);
// Writes the empty store; false when the write failed.
bool reset();

} // namespace lumetra::ClaudeEffortCalibration
