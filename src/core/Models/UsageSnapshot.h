#pragma once

#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"
#include "core/Utilities/SharedText.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumetra {

// "5h", "7d", "Weekly", "Monthly" or "Window": a window kind's short label.
const char* windowKindLabel(WindowKind kind);

// One quota reading of one provider window. One JSON line each in the snapshot journal. Tens of thousands
// are held at once, so the texts that repeat from reading to reading are shared rather than copied.
struct UsageSnapshot {
    // The members are grouped by size rather than in the journal's order, so that no padding sits
    // between the one-byte fields; the JSON keeps its own order.
    std::string id; // upper-case UUID text
    Date timestamp;
    double usedPercent = 0;
    double remainingPercent = 0;
    std::optional<Date> resetAt;
    std::optional<double> windowDurationMins;
    std::optional<Date> metadataAt;
    SharedText accountKey;
    SharedText metadataSource;
    SharedText limitId;
    SharedText limitName;
    SharedText modelId;
    SharedText modelDisplayName;
    SharedText effortLevel;
    SharedText speedMode;
    SharedText planType;
    SharedText rateLimitReachedType;
    SharedText source = SharedText::emptyText(); // always a text
    Provider provider = Provider::codex;
    WindowKind windowKind = WindowKind::unknown;
    SourceConfidence sourceConfidence = SourceConfidence::low;
    std::optional<bool> thinkingEnabled;
    std::optional<bool> codexHasFiveHourLimit;
    std::optional<bool> claudeFiveHourLimitAbsent;

    bool operator==(const UsageSnapshot&) const = default;

    // Equal apart from id and timestamp, with metadataAt compared to the whole second (rounded down).
    bool sameContent(const UsageSnapshot& other) const;
    // A Claude five-hour reading that follows a weekly reading of the same account that reported the
    // five-hour limit as absent, where that weekly reading is not older than `last`.
    bool restoresClaudeFiveHour(const UsageSnapshot& last, const std::optional<UsageSnapshot>& weekly) const;
    bool belongsToAccount(const std::optional<std::string>& key,
                          const std::optional<Date>& unattributedSince) const;
    static std::optional<UsageSnapshot>
    latestCodexFiveHourEvidence(std::span<const UsageSnapshot* const> snapshots,
                                const std::string& accountKey);
    // "5h", "7d", "24h", … from the window length, else from the window kind.
    std::string windowLabel() const;

    nlohmann::json toJson() const;
    // Strict: a missing or wrong-typed required member, or a wrong-typed optional one, gives none.
    static std::optional<UsageSnapshot> fromJson(const nlohmann::json& json);
};

} // namespace lumetra
