#pragma once

#include "core/Forecasting/ClaudeUsage.h"
#include "core/Forecasting/UsageCalendar.h"

#include <cstdint>
#include <unordered_map>

namespace lumetra {

// Buckets of one piece of log text: tokens and dollars per day, hour of the day and minute.
struct UsageAggregation {
    std::unordered_map<DayKey, std::int64_t> day;
    std::unordered_map<std::int64_t, std::int64_t> hour;
    std::unordered_map<DayKey, double> cost;
    std::unordered_map<std::int64_t, std::int64_t> minute;
    std::unordered_map<std::int64_t, double> minuteCost;
    ClaudeUsageMap seen; // always empty for Codex
};

} // namespace lumetra
