#pragma once

#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One quota window of the Codex app-server's rate-limit report.
struct CodexRateLimitWindow {
    std::optional<double> usedPercent;
    std::optional<double> windowDurationMins;
    std::optional<Date> resetAt; // "resetsAt" on the wire

    bool operator==(const CodexRateLimitWindow&) const = default;
};

// One limit with up to two windows.
struct CodexRateLimitBucket {
    std::optional<std::string> limitId;
    std::optional<std::string> limitName;
    std::optional<CodexRateLimitWindow> primary;
    std::optional<CodexRateLimitWindow> secondary;
    std::optional<std::string> planType;
    std::optional<std::string> rateLimitReachedType;

    bool operator==(const CodexRateLimitBucket&) const = default;
};

// The whole report: the reply to "account/rateLimits/read" or the params of an update.
struct CodexRateLimitsPayload {
    std::optional<CodexRateLimitBucket> rateLimits;
    std::optional<std::map<std::string, CodexRateLimitBucket>> rateLimitsByLimitId;
    // Not on the wire: true for the reply to a read, false for a pushed update.
    bool isFullAccountRead = false;

    // Strict about member types (apart from "resetsAt"); none when the payload cannot be decoded.
    static std::optional<CodexRateLimitsPayload> decode(const nlohmann::json& json);

    // The usable Codex bucket, as a list of zero or one element.
    std::vector<CodexRateLimitBucket> allBuckets() const;
    // Whether the account has a five-hour window; none when this report cannot tell.
    std::optional<bool> hasFiveHourLimit() const;
};

namespace CodexParsing {

// The window kind for a window length in minutes.
WindowKind windowKind(std::optional<double> minutes);
// A "resetsAt" value: seconds or (above 5e9) milliseconds since 1970, or a date text.
std::optional<Date> resetDate(const nlohmann::json& value);
// One snapshot per window with a used value, primary first.
std::vector<UsageSnapshot> snapshots(const CodexRateLimitBucket& bucket, Date now);

} // namespace CodexParsing

} // namespace lumetra
