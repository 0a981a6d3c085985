#pragma once

#include "core/Forecasting/FileAgg.h"

#include <cstdint>
#include <functional>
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
    // Where each aggregate's object stands in the text written, in the order written. `plain` when the
    // aggregates hold nothing the one-pass reader leaves to the document decoder: no escaped string, no
    // integer of more than 18 digits, no minus zero. The paths around them may hold escapes.
    struct Layout {
        struct File {
            const std::string* path = nullptr;
            const FileAgg* agg = nullptr;
            std::uint64_t begin = 0, end = 0; // byte offsets of the object's braces, end past the last
        };
        std::vector<File> files;
        bool plain = true;
    };
    // The same text handed to `sink` in order, piece after piece of about a megabyte, never whole in
    // memory. False, and the sink may have had part of the text (but nothing after the fault), when a
    // value cannot be written or the sink returns false.
    static bool encodeTo(int version, const std::string& timeZone,
                         const std::unordered_map<std::string, FileAgg>& files,
                         const std::function<bool(std::string_view)>& sink, Layout* layout = nullptr);
    // None when the text is not such a cache: invalid JSON, a required member missing or of another type.
    static std::optional<PersistedCache> decode(std::string_view json);
    // The same through a parsed document: what decode() falls back on for text its one-pass reader
    // leaves alone.
    static std::optional<PersistedCache> decodeDocument(std::string_view json);
};

} // namespace lumetra
