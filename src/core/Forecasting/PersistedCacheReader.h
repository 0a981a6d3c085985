#pragma once

#include "core/Forecasting/PersistedCache.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumetra::PersistedCacheReader {

// Reads "usage-history-cache.json" as this program writes it, in one pass over the text and without a
// parsed document, on a few threads when the text is large: the cache is read at every start, and a
// document of it takes several times its size in memory. Gives none for anything it is not sure of (an
// escaped string, a repeated member, a very long integer, text that is not valid JSON); the document
// decoder then decides. What it does give equals the document decoder's result, down to the order
// the maps were filled in.
std::optional<PersistedCache> read(std::string_view json);

// The amounts of aggregates left as text, summed by day and hour; minutes in the order of the text.
struct LeftAmounts {
    std::unordered_map<std::int64_t, std::int64_t> dayTokens, hourTokens;
    std::unordered_map<std::int64_t, double> dayCost;
    std::deque<std::pair<std::int64_t, std::int64_t>> minuteTokens;
    std::deque<std::pair<std::int64_t, double>> minuteCost;
};

// An aggregate left as text: what tells whether its file changed, and where its amounts and message ids
// are.
struct UnreadFile {
    enum class Provider : std::uint8_t { other, claude, codex };
    std::string_view path; // its key in the cache's files
    std::string_view text; // the aggregate's object, checked as closely as read() checks it
    std::int64_t size = 0;
    double mtime = 0;
    std::optional<std::uint64_t> fileNumber;
    std::optional<std::int64_t> parsedBytes;
    bool hasByMinute = false;
    Provider provider = Provider::other;
    std::size_t firstId = 0, ids = 0; // in PartlyReadCache::idHashes
};

// The same with every aggregate left as text, its amounts summed and its message ids hashed: building the
// aggregates is most of a cache's memory and reading time, and most of them are needed only once their
// file changes. A repeated path is listed twice.
struct PartlyReadCache {
    int version = 0;
    std::string timeZone;
    std::vector<UnreadFile> files;                   // in the order of the text
    std::vector<std::array<LeftAmounts, 2>> amounts; // by slice of the text: Claude's, Codex's
    std::vector<std::uint64_t> idHashes;
};
std::optional<PartlyReadCache> readLeavingAggregates(std::string_view json);

// One aggregate left by readLeavingAggregates(), as read() gives it.
std::optional<FileAgg> readAggregate(std::string_view text);
std::uint64_t messageIdHash(std::string_view id);

} // namespace lumetra::PersistedCacheReader
