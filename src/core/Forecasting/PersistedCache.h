#pragma once

#include "Forecasting/FileAgg.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumetra {

// The root of "usage-history-cache.json": the aggregates of every scanned log file and the time zone
// their day and hour keys were made in.
struct PersistedCache {
    static constexpr int kCurrentVersion = 2;

    int version = kCurrentVersion;
    std::string timeZone;
    std::unordered_map<std::string, FileAgg> files;

    // Compact JSON; none when a value cannot be written (a number that is not finite).
    std::optional<std::string> encode() const { return encode(version, timeZone, files); }
    static std::optional<std::string> encode(int version, const std::string& timeZone,
                                             const std::unordered_map<std::string, FileAgg>& files);
    // None when the text is not such a cache: invalid JSON, a required member missing or of another type.
    static std::optional<PersistedCache> decode(std::string_view json);
};

} // namespace lumetra
