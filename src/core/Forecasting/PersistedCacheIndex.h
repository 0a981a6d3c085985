#pragma once

#include "core/Forecasting/PersistedCache.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Platform/Files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumetra::PersistedCacheIndex {

// What reading "usage-history-cache.json" with every aggregate left as text gives
// (PersistedCacheReader::readLeavingAggregates), laid out to be read back without walking the text:
// the history writes it beside the cache file each time it writes that file, and reads the text only
// when the index is not there for that very file. A start with nothing changed then reads a few
// megabytes of fixed records instead of tens of megabytes of JSON, and hashes no message id.
//
// The index is good for the one cache file it was written with (its size, file number and time), and
// only whole: one that is damaged, cut short or of another form is not read at all.

inline constexpr const char* kFileName = "usage-history-cache.bin";

// A message id's hash and the aggregate holding it. Ids are only ever compared by hash to find which
// aggregates to build: the messages themselves are matched by their whole ids once built, so two ids
// sharing a hash cost an aggregate built early, never a message miscounted.
struct MessageId {
    std::uint64_t hash = 0;
    std::uint32_t file = 0;

    bool operator==(const MessageId&) const = default;
};

// By hash, then file.
void sortIds(std::vector<MessageId>& ids);

// The amounts of the aggregates left as text, per provider.
struct Amounts {
    // Summed by day and hour, in the order the reader's sums hold them: adding them up in this order builds
    // the very totals the reading builds.
    std::vector<std::pair<std::int64_t, std::int64_t>> dayTokens, hourTokens;
    std::vector<std::pair<std::int64_t, double>> dayCost;
    // By minute, ascending; each minute's amounts summed in the order of the text.
    std::vector<std::pair<std::int64_t, std::int64_t>> minuteTokens;
    std::vector<std::pair<std::int64_t, double>> minuteCost;

    bool operator==(const Amounts&) const = default;
};

struct File {
    std::string_view path;       // the file's path, as bytes
    std::uint64_t textBegin = 0; // where its aggregate's object stands in the cache text
    std::uint64_t textEnd = 0;
    std::int64_t size = 0;
    double mtime = 0;
    std::optional<std::uint64_t> fileNumber;
    std::optional<std::int64_t> parsedBytes;
    bool hasByMinute = false;
    PersistedCacheReader::UnreadFile::Provider provider = PersistedCacheReader::UnreadFile::Provider::other;
    std::uint32_t ids = 0;

    bool operator==(const File&) const = default;
};

struct Index {
    int version = 0;
    std::string timeZone;
    std::vector<File> files;        // in the order of the text
    std::vector<MessageId> ids;     // by hash, then file
    std::array<Amounts, 2> amounts; // Claude's, Codex's
    // The amounts are the history's sums once the messages that several aggregates hold are merged
    // (with the order of their sums kept), not the aggregates' own sums: a start from them need not build
    // those aggregates until something changes.
    bool settled = false;

    // The files as the reader leaves them, their texts in `json`.
    std::vector<PersistedCacheReader::UnreadFile> unreadFiles(std::string_view json) const;
};

// From a reading of the cache text `json`.
std::optional<Index> fromReading(const PersistedCacheReader::PartlyReadCache& reading, std::string_view json);
// From the layout of a cache text just written: what reading that text gives. None when the text is
// not plain (the reader would leave it to the document decoder).
std::optional<Index> fromLayout(const PersistedCache::Layout& layout, int version,
                                const std::string& timeZone);

// The bytes of the index of the cache file whose attributes are `cacheFile`.
std::string encode(const Index& index, const Files::FileStat& cacheFile);
// None unless `bytes` is a whole, undamaged index of this form written for the cache file whose
// attributes are `cacheFile` and whose text is `json`. The files' paths view `bytes`.
std::optional<Index> decode(std::string_view bytes, std::string_view json, const Files::FileStat& cacheFile);

} // namespace lumetra::PersistedCacheIndex
