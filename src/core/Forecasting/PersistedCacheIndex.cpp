/*
 * Builds and checks a binary index that sits beside the JSON usage-history cache, so that a later
 * run can reuse what an earlier read worked out. For each file's aggregate, the index records
 * where its text lies in the JSON and that file's metadata. It also holds the message-id hashes,
 * sorted by hash then file, and each provider's summed amounts. An Index comes from fromReading (a
 * reader's one-slice partial read) or fromLayout (the layout the cache writer recorded), and
 * encode packs it as a 144-byte header followed by the padded time zone, file records, id records,
 * pair records and path bytes. decode accepts bytes only when the header, checksum, cache file
 * identity, hash probe and every record agree, and unreadFiles turns the index back into slices of
 * the cache text.
 */
#include "core/Forecasting/PersistedCacheIndex.h"

#include "core/Forecasting/CacheRanges.h"
#include "core/Forecasting/LogAggregator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace lumetra::PersistedCacheIndex {

namespace {

using Provider = PersistedCacheReader::UnreadFile::Provider;

// Compared byte for byte at the start of decode; any other leading eight bytes make the file no
// index.
constexpr char kMagic[8] = {'L', 'U', 'M', 'H', 'I', 'D', 'X', '\n'};
// decode rejects every other format number, so a change to any record layout here needs a
// different value.
constexpr std::uint32_t kFormatVersion = 3;
// Hashed with the message-id hash when the index is written and read: an index whose ids were hashed
// some other way (another build's standard library) is not read.
constexpr std::string_view kHashProbe = "msg_01LumetraMessageIdHashProbe";

// Written and read raw with memcpy, so the bytes follow this platform's byte order; the fields are
// ordered so none needs padding.
struct Header {
    char magic[8];
    std::uint64_t checksum; // of every byte after it
    std::uint32_t formatVersion;
    std::uint32_t headerBytes;
    std::uint64_t totalBytes;
    std::uint64_t cacheSize;
    std::uint64_t cacheInode;
    std::uint64_t cacheDevice;
    std::int64_t cacheModified; // nanoseconds since 1970
    std::uint64_t hashProbe;
    std::int32_t version;
    std::uint32_t timeZoneBytes;
    std::uint32_t files;
    std::uint32_t ids;
    // Counts of PairRecords in each of the ten runs that follow the id records, provider 0 first,
    // runs in the order putAmounts writes them.
    std::uint32_t amounts[2]
                         [5]; // per provider: day tokens, hour tokens, day cost, minute tokens, minute cost
    std::uint64_t pathBytes;
    std::uint32_t settled; // 1: the amounts are settled (Index::settled)
    std::uint32_t unused;
};
// Field sizes in order: 8+8+4+4+8*6+4*4+40+8+4+4 = 144, with every field at its natural alignment.
static_assert(std::is_trivially_copyable_v<Header> && sizeof(Header) == 144);
// 16, the offset just past the checksum field: the checksum covers everything after it, so
// patching it into the encoded bytes does not change its own input.
constexpr std::size_t kChecked = offsetof(Header, formatVersion);

// 72 bytes: six 8-byte fields, the path offset, two 4-byte counts, two flag bytes and six zero
// bytes.
struct FileRecord {
    std::uint64_t textBegin;
    std::uint64_t textEnd;
    std::int64_t size;
    double mtime;
    // fileNumber and parsedBytes are written as 0 when absent; the flags, not the value, tell
    // presence.
    std::uint64_t fileNumber;
    std::int64_t parsedBytes;
    std::uint64_t pathOffset;
    std::uint32_t pathBytes;
    std::uint32_t ids;
    std::uint8_t flags;
    std::uint8_t provider;
    std::uint8_t unused[6];
};
static_assert(std::is_trivially_copyable_v<FileRecord> && sizeof(FileRecord) == 72);
// Bits of FileRecord::flags; decode rejects any value above 7, the three bits together.
enum : std::uint8_t { kHasFileNumber = 1, kHasParsedBytes = 2, kHasByMinute = 4 };

// One message id: its hash and the position in Index::files of the file whose aggregate holds it.
struct IdRecord {
    std::uint64_t hash;
    std::uint32_t file;
    std::uint32_t unused;
};
static_assert(sizeof(IdRecord) == 16);

struct PairRecord {
    std::int64_t key;
    std::uint64_t value; // an integer or a double's bits
};
static_assert(sizeof(PairRecord) == 16);

// The standard library's 64-bit string hash (the one message ids are hashed with, checked by the probe):
// it tells damage from the bytes written as surely as a cryptographic digest would here, without loading a
// cryptographic library into a process that needs none.
std::uint64_t checksumOf(std::string_view bytes) {
    // Hashes from kChecked on, so the magic and the checksum field itself are left out.
    return PersistedCacheReader::messageIdHash(bytes.substr(kChecked));
}

std::size_t padded(std::size_t bytes) {
    // Rounds up to a multiple of 8: 0 stays 0, 13 becomes 16, 16 stays 16, so every section starts
    // on an 8-byte boundary.
    return (bytes + 7) / 8 * 8;
}

// Whole nanoseconds since the epoch; decode compares them exactly with the cache file's current
// modification time.
std::int64_t nanoseconds(Date date) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}

// Carries a double or an int64 in PairRecord::value unchanged; the static_assert allows only
// 8-byte values.
template <typename Value> std::uint64_t bitsOf(Value value) {
    std::uint64_t bits;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <typename Value> Value valueOf(std::uint64_t bits) {
    Value value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Copies an unordered map in its own iteration order, which is how the day and hour sums are
// written and later handed back.
template <typename Value, typename Map> std::vector<std::pair<std::int64_t, Value>> inOrder(const Map& map) {
    return {map.begin(), map.end()};
}

// Amounts by minute, each minute's summed in the order they come. The minutes of a look-back are a few
// ten thousand in a row: they are summed in one array, widened as minutes outside it come; minutes
// spread wider than that go to a tree.
template <typename Value> class MinuteSums {
public:
    // Example: adding minute 100 starts the run at 100; adding 98 inserts two slots in front and
    // moves m_first to 98; adding 103 then grows the run to six slots.
    void add(std::int64_t minute, Value value) {
        if (!m_spread) {
            if (m_values.empty()) {
                m_first = minute;
            } else if (minute < m_first || minute - m_first >= static_cast<std::int64_t>(m_values.size())) {
                const std::int64_t first = std::min(m_first, minute);
                const std::int64_t last =
                    std::max(m_first + static_cast<std::int64_t>(m_values.size()) - 1, minute);
                // A span of 2^22 minutes or more would need too large an array, so everything
                // moves to the tree.
                if (last - first >= kMaxRun) {
                    spread();
                    m_tree[minute] += value;
                    return;
                }
                // Shifting the existing sums right by the gap keeps each minute at minute -
                // m_first after m_first moves down.
                m_values.insert(m_values.begin(), static_cast<std::size_t>(m_first - first), Value{});
                m_seen.insert(m_seen.begin(), static_cast<std::size_t>(m_first - first), false);
                m_first = first;
            }
            const auto at = static_cast<std::size_t>(minute - m_first);
            if (at >= m_values.size()) {
                m_values.resize(at + 1);
                m_seen.resize(at + 1);
            }
            // Sums in arrival order, so double costs round the same way they do in the reader.
            m_values[at] += value;
            // Marks the minute as added, so a minute whose sum is zero still comes out while gaps
            // in the run do not.
            m_seen[at] = true;
            return;
        }
        m_tree[minute] += value;
    }
    // Ascending by minute in both modes: the array by position, the tree by key.
    std::vector<std::pair<std::int64_t, Value>> sorted() const {
        if (m_spread)
            return {m_tree.begin(), m_tree.end()};
        std::vector<std::pair<std::int64_t, Value>> out;
        for (std::size_t i = 0; i < m_values.size(); ++i)
            if (m_seen[i])
                out.emplace_back(m_first + static_cast<std::int64_t>(i), m_values[i]);
        return out;
    }

private:
    static constexpr std::int64_t kMaxRun = std::int64_t(1) << 22;

    void spread() {
        // Each minute's sum so far moves over whole, so later additions continue the same running
        // sum.
        for (const auto& [minute, value] : sorted())
            m_tree.emplace(minute, value);
        m_values = {};
        m_seen = {};
        m_spread = true;
    }

    std::vector<Value> m_values;
    std::vector<bool> m_seen;
    std::int64_t m_first = 0;
    bool m_spread = false;
    std::map<std::int64_t, Value> m_tree;
};

// The reader's sums of one provider, built by the same steps in the same order.
struct Sums {
    // Day and hour sums keep unordered-map order; only the minute sums are sorted.
    std::unordered_map<std::int64_t, std::int64_t> dayTokens, hourTokens;
    std::unordered_map<std::int64_t, double> dayCost;
    MinuteSums<std::int64_t> minuteTokens;
    MinuteSums<double> minuteCost;

    // Builds Amounts in the field order dayTokens, hourTokens, dayCost, minuteTokens, minuteCost.
    Amounts amounts() const {
        return {inOrder<std::int64_t>(dayTokens), inOrder<std::int64_t>(hourTokens), inOrder<double>(dayCost),
                minuteTokens.sorted(), minuteCost.sorted()};
    }
};

// A text as the cache's writer puts it between quotes: invalid UTF-8 repaired.
std::string_view writtenText(const std::string& text, std::string& repaired) {
    // Eight bytes at a time: nearly every text is ASCII.
    std::size_t i = 0;
    // Scans eight bytes at a time while every byte so far is below 0x80, then checks the tail
    // bytes one by one.
    bool ascii = true;
    for (; ascii && i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // The mask picks the top bit of each of the eight bytes; any set bit means a non-ASCII
        // byte.
        ascii = (word & 0x8080808080808080ull) == 0;
    }
    for (; ascii && i < text.size(); ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii)
        return text;
    repaired.clear();
    // The view returned points into `repaired`, so it is only good until the next call that reuses
    // that buffer.
    LogAggregator::repairUTF8(text.data(), text.size(), repaired);
    return repaired;
}

Provider providerOf(std::string_view name) {
    // Any name other than these two counts as other, and files of that provider add nothing to the
    // sums.
    return name == "claude" ? Provider::claude : name == "codex" ? Provider::codex : Provider::other;
}

} // namespace

// Orders by hash, then file; decode takes back only ids already in this order.
void sortIds(std::vector<MessageId>& ids) {
    std::sort(ids.begin(), ids.end(), [](const MessageId& a, const MessageId& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.file < b.file;
    });
}

// The text slices are views into `json`, which has to be the cache text the index was checked
// against.
std::vector<PersistedCacheReader::UnreadFile> Index::unreadFiles(std::string_view json) const {
    std::vector<PersistedCacheReader::UnreadFile> out;
    out.reserve(files.size());
    std::size_t firstId = 0;
    for (const File& file : files) {
        PersistedCacheReader::UnreadFile unread;
        unread.path = file.path;
        unread.text = json.substr(file.textBegin, file.textEnd - file.textBegin);
        unread.size = file.size;
        unread.mtime = file.mtime;
        unread.fileNumber = file.fileNumber;
        unread.parsedBytes = file.parsedBytes;
        unread.hasByMinute = file.hasByMinute;
        unread.provider = file.provider;
        unread.firstId = firstId;
        unread.ids = file.ids;
        // Running total: each file's ids take the positions [firstId, firstId + ids) in file
        // order.
        firstId += file.ids;
        out.push_back(std::move(unread));
    }
    return out;
}

// Needs `reading`'s text views to point into `json`, since the offsets come from pointer
// differences.
std::optional<Index> fromReading(const PersistedCacheReader::PartlyReadCache& reading,
                                 std::string_view json) {
    // Amounts from more than one slice have no single order of sums to repeat, so no index is
    // built.
    if (reading.amounts.size() > 1)
        return std::nullopt; // read in slices: no one order of sums to keep
    Index index;
    index.version = reading.version;
    index.timeZone = reading.timeZone;
    index.files.reserve(reading.files.size());
    for (const auto& unread : reading.files) {
        File file;
        file.path = unread.path;
        file.textBegin = static_cast<std::uint64_t>(unread.text.data() - json.data());
        file.textEnd = file.textBegin + unread.text.size();
        file.size = unread.size;
        file.mtime = unread.mtime;
        file.fileNumber = unread.fileNumber;
        file.parsedBytes = unread.parsedBytes;
        file.hasByMinute = unread.hasByMinute;
        file.provider = unread.provider;
        file.ids = static_cast<std::uint32_t>(unread.ids);
        const auto number = static_cast<std::uint32_t>(index.files.size());
        // Gathers this file's id hashes from the reader's flat list, tagged with this file's
        // position.
        for (std::size_t k = 0; k < unread.ids; ++k)
            index.ids.push_back({reading.idHashes[unread.firstId + k], number});
        index.files.push_back(file);
    }
    sortIds(index.ids);
    if (!reading.amounts.empty()) {
        for (std::size_t p = 0; p < 2; ++p) {
            const auto& left = reading.amounts[0][p];
            Sums sums;
            // The minute sums are re-added through MinuteSums to come out ascending; the day and
            // hour sums keep the reading's order.
            for (const auto& [minute, tokens] : left.minuteTokens)
                sums.minuteTokens.add(minute, tokens);
            for (const auto& [minute, cost] : left.minuteCost)
                sums.minuteCost.add(minute, cost);
            index.amounts[p] = sums.amounts();
            index.amounts[p].dayTokens = inOrder<std::int64_t>(left.dayTokens);
            index.amounts[p].hourTokens = inOrder<std::int64_t>(left.hourTokens);
            index.amounts[p].dayCost = inOrder<double>(left.dayCost);
        }
    }
    return index;
}

std::optional<Index> fromLayout(const PersistedCache::Layout& layout, int version,
                                const std::string& timeZone) {
    // A layout that is not plain holds values the one-pass reader leaves to the document decoder,
    // so sums built here might not match.
    if (!layout.plain)
        return std::nullopt;
    Index index;
    index.version = version;
    index.timeZone = timeZone;
    index.files.reserve(layout.files.size());
    std::array<Sums, 2> sums;
    // Day keys go through the text: a key the reader does not take back is dropped, as it drops it.
    std::unordered_map<DayKey, std::optional<DayKey>> dayKeys;
    // Memoizes the format-then-parse round trip of each day key; an empty result drops that day
    // from the sums.
    auto dayKey = [&](DayKey key) {
        auto [it, added] = dayKeys.try_emplace(key);
        if (added)
            it->second = UsageCalendar::parseDayKey(UsageCalendar::formatDayKey(key));
        return it->second;
    };
    std::string repaired;
    for (const auto& written : layout.files) {
        const FileAgg& agg = *written.agg;
        File file;
        file.path = *written.path; // the file's name as bytes, as the listing gives it
        file.textBegin = written.begin;
        file.textEnd = written.end;
        file.size = agg.size;
        file.mtime = agg.mtime;
        file.fileNumber = agg.fileNumber;
        file.parsedBytes = agg.parsedBytes;
        file.hasByMinute = agg.byMinute.has_value();
        file.provider = providerOf(agg.provider);
        const auto number = static_cast<std::uint32_t>(index.files.size());
        if (agg.claudeUsage) {
            for (const auto& [id, record] : *agg.claudeUsage)
                index.ids.push_back({PersistedCacheReader::messageIdHash(writtenText(id, repaired)), number});
            file.ids = static_cast<std::uint32_t>(agg.claudeUsage->size());
        }
        if (file.provider != Provider::other) {
            // Claude sums go to slot 0 and codex sums to slot 1, matching amounts[p] in encode and
            // decode.
            Sums& into = sums[file.provider == Provider::claude ? 0 : 1];
            for (const auto& [day, tokens] : agg.byDay)
                if (auto key = dayKey(day))
                    into.dayTokens[*key] += tokens;
            if (agg.byHour)
                for (const auto& [hour, tokens] : *agg.byHour)
                    into.hourTokens[hour] += tokens;
            if (agg.byDayCost)
                for (const auto& [day, cost] : *agg.byDayCost)
                    if (auto key = dayKey(day))
                        into.dayCost[*key] += cost;
            if (agg.byMinute)
                for (const auto& [minute, tokens] : *agg.byMinute)
                    into.minuteTokens.add(minute, tokens);
            if (agg.costByMinute)
                for (const auto& [minute, cost] : *agg.costByMinute)
                    into.minuteCost.add(minute, cost);
        }
        index.files.push_back(file);
    }
    sortIds(index.ids);
    for (std::size_t p = 0; p < 2; ++p)
        index.amounts[p] = sums[p].amounts();
    return index;
}

namespace {

// Appends raw bytes into one string reserved for the exact total, so writing does not reallocate.
class Out {
public:
    explicit Out(std::size_t bytes) { m_bytes.reserve(bytes); }
    template <typename T> void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(std::string_view text) {
        m_bytes.append(text);
        // Pads each text with zero bytes to the next multiple of 8.
        m_bytes.append(padded(text.size()) - text.size(), '\0');
    }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

template <typename Value> void putPairs(Out& out, const std::vector<std::pair<std::int64_t, Value>>& pairs) {
    for (const auto& [key, value] : pairs)
        out.put(PairRecord{key, bitsOf(value)});
}

// get does no bounds check: decode checks the whole size against the counts before it reads
// anything.
class In {
public:
    explicit In(std::string_view bytes) : m_bytes(bytes) {}
    template <typename T> T get() {
        T value;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::string_view text(std::size_t bytes) {
        const std::string_view text = m_bytes.substr(m_at, bytes);
        // Advances by the padded length, skipping the zero padding Out::text wrote.
        m_at += padded(bytes);
        return text;
    }
    std::size_t at() const { return m_at; }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// None when a key or an amount is out of the cache's ranges.
template <typename Value, typename KeyInRange, typename ValueInRange>
std::optional<std::vector<std::pair<std::int64_t, Value>>>
getPairs(In& in, std::size_t count, KeyInRange keyInRange, ValueInRange valueInRange) {
    std::vector<std::pair<std::int64_t, Value>> pairs;
    pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto record = in.get<PairRecord>();
        const auto value = valueOf<Value>(record.value);
        if (!keyInRange(record.key) || !valueInRange(value))
            return std::nullopt;
        pairs.emplace_back(record.key, value);
    }
    return pairs;
}

// Strictly ascending: a repeated key fails as well.
template <typename Value> bool ascendingKeys(const std::vector<std::pair<std::int64_t, Value>>& pairs) {
    for (std::size_t i = 1; i < pairs.size(); ++i)
        if (pairs[i - 1].first >= pairs[i].first)
            return false;
    return true;
}

// Each key once, in whatever order the sums were held.
template <typename Value> bool uniqueKeys(const std::vector<std::pair<std::int64_t, Value>>& pairs) {
    // Sorts a copy of the keys so that any repeat ends up next to the key it repeats.
    std::vector<std::int64_t> keys;
    keys.reserve(pairs.size());
    for (const auto& pair : pairs)
        keys.push_back(pair.first);
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// Sizes are cut to 32 bits to fit the header's counts.
void countPairs(std::uint32_t (&counts)[5], const Amounts& amounts) {
    counts[0] = static_cast<std::uint32_t>(amounts.dayTokens.size());
    counts[1] = static_cast<std::uint32_t>(amounts.hourTokens.size());
    counts[2] = static_cast<std::uint32_t>(amounts.dayCost.size());
    counts[3] = static_cast<std::uint32_t>(amounts.minuteTokens.size());
    counts[4] = static_cast<std::uint32_t>(amounts.minuteCost.size());
}

std::uint64_t pairsOf(const std::uint32_t (&counts)[2][5]) {
    // At most ten counts below 2^32, so the sum fits easily in 64 bits.
    std::uint64_t pairs = 0;
    for (const auto& perProvider : counts)
        for (std::uint32_t count : perProvider)
            pairs += count;
    return pairs;
}

// The same run order as getAmounts and countPairs; changing one without the others misreads every
// later run.
void putAmounts(Out& out, const Amounts& amounts) {
    putPairs(out, amounts.dayTokens);
    putPairs(out, amounts.hourTokens);
    putPairs(out, amounts.dayCost);
    putPairs(out, amounts.minuteTokens);
    putPairs(out, amounts.minuteCost);
}

bool getAmounts(In& in, const std::uint32_t (&counts)[5], Amounts& amounts) {
    // Each run is bounded by CacheRanges: day, hour or minute keys, and token or cost sums.
    auto dayTokens = getPairs<std::int64_t>(in, counts[0], CacheRanges::day, CacheRanges::sum);
    auto hourTokens = getPairs<std::int64_t>(in, counts[1], CacheRanges::hour, CacheRanges::sum);
    auto dayCost = getPairs<double>(in, counts[2], CacheRanges::day, CacheRanges::costSum);
    auto minuteTokens = getPairs<std::int64_t>(in, counts[3], CacheRanges::minute, CacheRanges::sum);
    auto minuteCost = getPairs<double>(in, counts[4], CacheRanges::minute, CacheRanges::costSum);
    // Day and hour runs need only unique keys, since they come in unordered-map order; the minute
    // runs must be ascending, as sorted() gives them.
    if (!dayTokens || !hourTokens || !dayCost || !minuteTokens || !minuteCost || !uniqueKeys(*dayTokens) ||
        !uniqueKeys(*hourTokens) || !uniqueKeys(*dayCost) || !ascendingKeys(*minuteTokens) ||
        !ascendingKeys(*minuteCost))
        return false;
    amounts = {std::move(*dayTokens), std::move(*hourTokens), std::move(*dayCost), std::move(*minuteTokens),
               std::move(*minuteCost)};
    return true;
}

} // namespace

std::string encode(const Index& index, const Files::FileStat& cacheFile) {
    Header header;
    // Zeroing first makes the unused fields and the checksum slot zero, so the same index always
    // encodes to the same bytes.
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.formatVersion = kFormatVersion;
    header.headerBytes = sizeof(Header);
    header.cacheSize = cacheFile.size;
    header.cacheInode = cacheFile.inode;
    header.cacheDevice = cacheFile.device;
    header.cacheModified = nanoseconds(cacheFile.modified);
    // Records how this build hashes a fixed text, so decode can refuse ids hashed some other way.
    header.hashProbe = PersistedCacheReader::messageIdHash(kHashProbe);
    header.version = index.version;
    header.timeZoneBytes = static_cast<std::uint32_t>(index.timeZone.size());
    header.files = static_cast<std::uint32_t>(index.files.size());
    header.ids = static_cast<std::uint32_t>(index.ids.size());
    for (std::size_t p = 0; p < 2; ++p)
        countPairs(header.amounts[p], index.amounts[p]);
    header.settled = index.settled ? 1 : 0;
    std::uint64_t pathBytes = 0;
    for (const File& file : index.files)
        pathBytes += file.path.size();
    header.pathBytes = pathBytes;

    const std::size_t pairs = pairsOf(header.amounts);
    // The same sum decode recomputes as `expected`; the buffer is reserved once at this size.
    const std::size_t total = sizeof(Header) + padded(index.timeZone.size()) +
                              index.files.size() * sizeof(FileRecord) + index.ids.size() * sizeof(IdRecord) +
                              pairs * sizeof(PairRecord) + padded(pathBytes);
    header.totalBytes = total;
    Out out(total);
    out.put(header);
    out.text(index.timeZone);
    std::uint64_t pathOffset = 0;
    for (const File& file : index.files) {
        FileRecord record;
        std::memset(&record, 0, sizeof record);
        record.textBegin = file.textBegin;
        record.textEnd = file.textEnd;
        record.size = file.size;
        record.mtime = file.mtime;
        record.fileNumber = file.fileNumber.value_or(0);
        record.parsedBytes = file.parsedBytes.value_or(0);
        // Offset of this file's path within the one path section written after the pairs.
        record.pathOffset = pathOffset;
        record.pathBytes = static_cast<std::uint32_t>(file.path.size());
        record.ids = file.ids;
        record.flags = static_cast<std::uint8_t>((file.fileNumber ? kHasFileNumber : 0) |
                                                 (file.parsedBytes ? kHasParsedBytes : 0) |
                                                 (file.hasByMinute ? kHasByMinute : 0));
        record.provider = static_cast<std::uint8_t>(file.provider);
        out.put(record);
        pathOffset += file.path.size();
    }
    for (const MessageId& id : index.ids)
        out.put(IdRecord{id.hash, id.file, 0});
    for (const Amounts& amounts : index.amounts)
        putAmounts(out, amounts);
    std::string paths;
    paths.reserve(pathBytes);
    for (const File& file : index.files)
        paths.append(file.path);
    out.text(paths);
    std::string& bytes = out.bytes();
    // Taken after every byte is in place, then copied into the header slot that sits before
    // kChecked.
    const std::uint64_t checksum = checksumOf(bytes);
    std::memcpy(bytes.data() + offsetof(Header, checksum), &checksum, sizeof checksum);
    return std::move(bytes);
}

std::optional<Index> decode(std::string_view bytes, std::string_view json, const Files::FileStat& cacheFile) {
    // Too short even for a header: nothing further can be read.
    if (bytes.size() < sizeof(Header))
        return std::nullopt;
    Header header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.formatVersion != kFormatVersion ||
        header.headerBytes != sizeof(Header) || header.totalBytes != bytes.size())
        return std::nullopt;
    // Checked before any count or offset from the file is trusted.
    if (checksumOf(bytes) != header.checksum)
        return std::nullopt;
    // Inode, device, size and modification time must all match the cache file now, and the JSON
    // given must have that size.
    if (header.cacheSize != cacheFile.size || header.cacheInode != cacheFile.inode ||
        header.cacheDevice != cacheFile.device || header.cacheModified != nanoseconds(cacheFile.modified) ||
        json.size() != cacheFile.size || header.hashProbe != PersistedCacheReader::messageIdHash(kHashProbe))
        return std::nullopt;
    if (header.settled > 1 || header.unused != 0)
        return std::nullopt;
    // Every count is below 2^32 and every size is checked against the whole: nothing here overflows.
    const std::uint64_t pairs = pairsOf(header.amounts);
    // Bounds pathBytes first, so padding it below cannot wrap.
    if (header.pathBytes > bytes.size())
        return std::nullopt;
    const std::uint64_t expected =
        sizeof(Header) + padded(header.timeZoneBytes) + std::uint64_t(header.files) * sizeof(FileRecord) +
        std::uint64_t(header.ids) * sizeof(IdRecord) + pairs * sizeof(PairRecord) + padded(header.pathBytes);
    // Every section's size has to match the byte count exactly; with that, each In::get below
    // stays in range.
    if (expected != bytes.size())
        return std::nullopt;

    In in(bytes);
    in.get<Header>();
    Index index;
    index.version = header.version;
    index.timeZone = std::string(in.text(header.timeZoneBytes));
    // Paths are the final section, read by offset rather than through `in`.
    const std::size_t pathsAt = bytes.size() - padded(header.pathBytes);
    const std::string_view paths = bytes.substr(pathsAt, header.pathBytes);
    index.files.reserve(header.files);
    std::vector<std::uint32_t> idsOf(header.files);
    for (std::uint32_t i = 0; i < header.files; ++i) {
        const auto record = in.get<FileRecord>();
        // Each text slice must lie within the JSON and each path within the path section; the
        // provider, flags, size, mtime and parsed bytes must be valid too.
        if (record.textBegin > record.textEnd || record.textEnd > json.size() ||
            record.pathOffset > paths.size() || record.pathBytes > paths.size() - record.pathOffset ||
            record.provider > static_cast<std::uint8_t>(Provider::codex) || record.flags > 7 ||
            !CacheRanges::bytes(record.size) || !std::isfinite(record.mtime) ||
            ((record.flags & kHasParsedBytes) && !CacheRanges::bytes(record.parsedBytes)))
            return std::nullopt;
        File file;
        file.path = paths.substr(record.pathOffset, record.pathBytes);
        file.textBegin = record.textBegin;
        file.textEnd = record.textEnd;
        file.size = record.size;
        file.mtime = record.mtime;
        if (record.flags & kHasFileNumber)
            file.fileNumber = record.fileNumber;
        if (record.flags & kHasParsedBytes)
            file.parsedBytes = record.parsedBytes;
        file.hasByMinute = record.flags & kHasByMinute;
        file.provider = static_cast<Provider>(record.provider);
        file.ids = record.ids;
        index.files.push_back(file);
    }
    index.ids.reserve(header.ids);
    for (std::uint32_t i = 0; i < header.ids; ++i) {
        const auto record = in.get<IdRecord>();
        if (record.file >= header.files)
            return std::nullopt;
        const MessageId id{record.hash, record.file};
        // Ids must come in sortIds order; equal hash and file pairs are allowed.
        if (!index.ids.empty()) {
            const MessageId& last = index.ids.back();
            if (last.hash > id.hash || (last.hash == id.hash && last.file > id.file))
                return std::nullopt;
        }
        ++idsOf[record.file];
        index.ids.push_back(id);
    }
    // Each file's recorded id count must equal the ids that point to it, so the per-file ranges in
    // unreadFiles line up.
    for (std::uint32_t i = 0; i < header.files; ++i)
        if (idsOf[i] != index.files[i].ids)
            return std::nullopt;
    // The amounts are sums over files, settled or not: each is bounded as the sums of a cache text would be.
    for (std::size_t p = 0; p < 2; ++p)
        if (!getAmounts(in, header.amounts[p], index.amounts[p]))
            return std::nullopt;
    index.settled = header.settled == 1;
    return index;
}

} // namespace lumetra::PersistedCacheIndex
