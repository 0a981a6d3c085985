#pragma once

#include "Forecasting/FileAgg.h"

#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // The same text in pieces to be written one after the other, without joining them in memory first.
    // The large pieces are held in huge pages.
    static std::optional<std::vector<std::pmr::string>>
    encodePieces(int version, const std::string& timeZone,
                 const std::unordered_map<std::string, FileAgg>& files);
    // None when the text is not such a cache: invalid JSON, a required member missing or of another type.
    static std::optional<PersistedCache> decode(std::string_view json);
    // The same through a parsed document: what decode() falls back on for text its one-pass reader
    // leaves alone.
    static std::optional<PersistedCache> decodeDocument(std::string_view json);
};

} // namespace lumetra
