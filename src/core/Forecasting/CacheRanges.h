#pragma once

#include "core/Forecasting/FileAgg.h"
#include "core/Forecasting/UsageCalendar.h"

#include <cmath>
#include <cstdint>

namespace lumetra::CacheRanges {

// What "usage-history-cache.json" and its index can hold. The history never writes a number outside
// these: its dates stay within some 285 years of 1970, and no log holds a trillion tokens in a minute or
// a day. A number outside them is damage, and a cache holding one is not read at all: kept within them,
// no sum the history makes of a cache can leave 64 bits.
inline constexpr std::int64_t kMaxMinute = 1'000'000'000; // either side of 1970
inline constexpr std::int64_t kMaxTokens = std::int64_t(1) << 40;
inline constexpr double kMaxCost = 1e12;
inline constexpr std::int64_t kMaxBytes = std::int64_t(1) << 62;

inline bool minute(std::int64_t key) {
    return key >= -kMaxMinute && key <= kMaxMinute;
}
inline bool hour(std::int64_t key) {
    return key >= 0 && key <= 23;
}
inline bool day(DayKey key) {
    const std::int64_t year = key / 10000, month = key / 100 % 100, dayOfMonth = key % 100;
    return key > 0 && year >= 1 && year <= 9999 && month >= 1 && month <= 12 && dayOfMonth >= 1 &&
           dayOfMonth <= 31;
}
// A bucket's tokens: a bucket of a file read in parts may hold a correction below zero.
inline bool tokens(std::int64_t value) {
    return value >= -kMaxTokens && value <= kMaxTokens;
}
// One message's count of one kind.
inline bool count(std::int64_t value) {
    return value >= 0 && value <= kMaxTokens;
}
inline bool cost(double value) {
    return std::isfinite(value) && value >= -kMaxCost && value <= kMaxCost;
}
// The sums of all files' buckets that an index holds, one per key: room for thousands of files at the
// bound of each.
inline bool sum(std::int64_t value) {
    return value >= -(kMaxTokens << 12) && value <= (kMaxTokens << 12);
}
inline bool costSum(double value) {
    return std::isfinite(value) && value >= -kMaxCost * 4096 && value <= kMaxCost * 4096;
}
// A file's size or a read offset.
inline bool bytes(std::int64_t value) {
    return value >= 0 && value <= kMaxBytes;
}

// Every number of an aggregate as read: its keys, amounts, sizes and message counts.
inline bool aggregate(const FileAgg& agg) {
    if (!bytes(agg.size) || !std::isfinite(agg.mtime) || (agg.parsedBytes && !bytes(*agg.parsedBytes)))
        return false;
    auto all = [](const auto& map, auto key, auto value) {
        for (const auto& [k, v] : map)
            if (!key(k) || !value(v))
                return false;
        return true;
    };
    auto absentOrAll = [&all](const auto& map, auto key, auto value) {
        return !map || all(*map, key, value);
    };
    if (!all(agg.byDay, day, tokens) || !absentOrAll(agg.byHour, hour, tokens) ||
        !absentOrAll(agg.byDayCost, day, cost) || !absentOrAll(agg.byMinute, minute, tokens) ||
        !absentOrAll(agg.costByMinute, minute, cost))
        return false;
    if (agg.claudeUsage)
        for (const auto& [id, usage] : *agg.claudeUsage)
            if (!count(usage.input) || !count(usage.output) || !count(usage.cacheRead) ||
                !count(usage.cacheWrite))
                return false;
    return true;
}

} // namespace lumetra::CacheRanges
