#pragma once

#include "core/Forecasting/ClaudeUsage.h"
#include "core/Forecasting/UsageAggregation.h"
#include "core/Forecasting/UsageCalendar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumetra {

// What one log file has contributed, and how far it has been read. The maps that may be absent let
// caches of an older format still load.
struct FileAgg {
    std::int64_t size = 0;
    double mtime = 0; // seconds since 1970
    std::optional<std::uint64_t> fileNumber;
    std::string provider; // "claude" or "codex"
    std::unordered_map<DayKey, std::int64_t> byDay;
    std::optional<std::unordered_map<std::int64_t, std::int64_t>> byHour;
    std::optional<std::unordered_map<DayKey, double>> byDayCost;
    std::optional<std::unordered_map<std::int64_t, std::int64_t>> byMinute;
    std::optional<std::int64_t> parsedBytes;
    std::optional<ClaudeUsageMap> claudeUsage;
    std::optional<std::unordered_map<std::int64_t, double>> costByMinute;

    // Adds freshly aggregated buckets (which may hold negative corrections) to these.
    void addBuckets(const UsageAggregation& aggregation);
};

} // namespace lumetra
