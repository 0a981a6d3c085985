#pragma once

#include "core/Forecasting/ClaudeModelContext.h"
#include "core/Forecasting/UsageTokenSource.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Estimates Claude's five-hour and seven-day use between live readings from the transcript tokens
// counted since, and merges Claude's current model settings. Its only state is "claude-anchor.json".
namespace lumetra::ClaudeEstimator {

// Claude's current model settings: the content of "claude-meta.json", or the merge with the newest
// transcript context.
struct CurrentSettings {
    std::optional<std::string> modelId;
    std::optional<std::string> modelDisplayName;
    std::optional<std::string> effortLevel;
    std::optional<bool> thinkingEnabled;
    std::optional<Date> capturedAt;
    std::optional<std::string> metadataSource;
    std::optional<bool> isMixed;
    std::optional<std::string> speedMode;

    bool operator==(const CurrentSettings&) const = default;

    nlohmann::json toJson() const;
    // Every key optional; a present key of the wrong type makes the whole value undecodable.
    static std::optional<CurrentSettings> fromJson(const nlohmann::json& json);
    static std::optional<CurrentSettings> decode(std::string_view text);
};

// The calibration of one window by a live reading.
struct WindowAnchor {
    double usedPercent = 0;
    double pctPerToken = 0; // percent of the window per Claude token; 0 when no rate is known
    Date resetAt;
    double windowDurationMins = 0;
    Date capturedAt;
    std::optional<Date> accountScopeStartedAt;

    bool operator==(const WindowAnchor&) const = default;
};

// The whole content of "claude-anchor.json"; bound to one Claude account.
struct Anchor {
    std::optional<std::string> accountKey;
    std::optional<Date> scopeStartedAt;
    std::optional<WindowAnchor> fiveHour;
    std::optional<WindowAnchor> sevenDay;

    bool operator==(const Anchor&) const = default;

    // None when a value cannot be written as JSON (a non-finite number).
    std::optional<std::string> encode() const;
    static std::optional<Anchor> decode(std::string_view text);
};

inline constexpr std::array<std::string_view, 2> liveSources{"claude.statusline", "claude.oauth"};
inline constexpr std::string_view kTranscriptSource = "claude.transcript";
inline constexpr std::string_view kMetaFileName = "claude-meta.json";
inline constexpr std::string_view kAnchorFileName = "claude-anchor.json";

bool isLiveSource(std::string_view source);

// Dates in both files: "2025-03-01T12:34:56Z" (a zone designator and whole seconds).
std::string encodeDate(Date date);
std::optional<Date> decodeDate(const nlohmann::json& value);

std::filesystem::path metaFile();
std::filesystem::path anchorFile();
// "claude-meta.json" decoded, or none when it is missing, unreadable or undecodable.
std::optional<CurrentSettings> readCurrentSettings();
// The anchor file, or the empty anchor when it is missing, unreadable or undecodable.
Anchor readAnchor();

// The status line's settings merged with the newest transcript context; each counts only when captured
// within the last hour and not before `since` (the start of the verified identity).
std::optional<CurrentSettings> mergingCurrentSettings(const std::optional<CurrentSettings>& statusLine,
                                                      const std::optional<ClaudeModelContext>& transcript,
                                                      Date now, std::optional<Date> since);

// Re-anchors the windows from the live readings of the last 20 minutes; writes the file only on change,
// and never over one that is there but cannot be read.
void calibrate(std::span<const UsageSnapshot* const> readings, const UsageTokenSource& history, Date now);
// At most two estimates, the five-hour one first.
std::vector<UsageSnapshot> estimatedSnapshots(const UsageTokenSource& history, Date now);
// Whether the anchors may be used for this account; a new account rebinds (and empties) the file. Not
// when the file is there but cannot be read: it is left as it is.
bool useAccountScope(const std::optional<std::string>& key, std::optional<Date> since);
// The start of the account scope to remember for a verified identity.
Date scopeStart(const std::string& verifiedKey, Date now);
// Clears both windows and keeps the account binding.
bool reset();
// "claude-opus-4-1-20250805" gives "Opus 4.1".
std::string displayName(std::string_view modelId);
Date estimatedFiveHourWindowStart(const WindowAnchor& anchor, Date now);

// Steps of the above, open for tests and the logic checks.
// An estimate's used percentage: 0 for a negative or undefined value, at most 140.
double clampPercent(double value);
// Whether `reading` starts a new window against the anchor: use fell by 12 points or more, or its reset
// time lies more than 600 s after the anchor's.
bool isReset(const WindowAnchor& anchor, const UsageSnapshot& reading);
// The five-hour estimate from its anchor; it keeps the anchor's reset time only while that lies ahead.
UsageSnapshot estimateFiveHour(const WindowAnchor& anchor, const std::optional<std::string>& accountKey,
                               const UsageTokenSource& history, Date now);
std::optional<WindowAnchor> calibratedWindow(const UsageSnapshot& reading,
                                             const std::optional<WindowAnchor>& prior,
                                             std::optional<Date> scopeStart, const UsageTokenSource& history);
bool usable(const WindowAnchor& anchor, bool rolling, Date now);
bool saveAnchor(const Anchor& anchor);

} // namespace lumetra::ClaudeEstimator
