#include "core/Forecasting/PersistedCacheReader.h"

#include "core/Forecasting/CacheRanges.h"
#include "core/Platform/ProcessorCount.h"
#include "core/Platform/Text.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace lumetra::PersistedCacheReader {

namespace {

// Thrown where the text leaves what this reader knows for sure; caught in read().
struct Unsure {};

struct Number {
    bool integer = true;
    std::int64_t i = 0;
    double d = 0;
};

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

class Cursor {
public:
    Cursor(const char* at, const char* end) : m_at(at), m_end(end) {}

    const char* position() {
        skipSpace();
        return m_at;
    }
    // Where the cursor stands, without passing white space first.
    const char* here() const { return m_at; }
    void skipSpace() {
        while (m_at < m_end && isSpace(*m_at))
            ++m_at;
    }
    char peek() {
        skipSpace();
        if (m_at == m_end)
            throw Unsure{};
        return *m_at;
    }
    void expect(char c) {
        if (peek() != c)
            throw Unsure{};
        ++m_at;
    }
    bool consume(char c) {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    bool consumeNull() {
        skipSpace();
        if (m_end - m_at < 4 || std::memcmp(m_at, "null", 4) != 0)
            return false;
        m_at += 4;
        return true;
    }

    // The text between the quotes; escapes are left to the document decoder.
    std::string_view string() {
        expect('"');
        const char* start = m_at;
        for (;; ++m_at) {
            if (m_at == m_end)
                throw Unsure{};
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"')
                break;
            if (c == '\\' || c < 0x20)
                throw Unsure{};
        }
        return std::string_view(start, static_cast<std::size_t>(m_at++ - start));
    }

    // JSON's number grammar; integers as the document decoder types them (up to 18 digits, so always
    // within 64 bits), everything else as the correctly rounded double.
    Number number() {
        skipSpace();
        const char* start = m_at;
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        const char* digits = m_at;
        if (m_at == m_end)
            throw Unsure{};
        if (*m_at == '0')
            ++m_at;
        else if (*m_at >= '1' && *m_at <= '9')
            skipDigits();
        else
            throw Unsure{};
        const char* integerEnd = m_at;
        Number n;
        if (m_at < m_end && *m_at == '.') {
            n.integer = false;
            ++m_at;
            requireDigits();
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            n.integer = false;
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            requireDigits();
        }
        if (n.integer) {
            const auto count = integerEnd - digits;
            // Minus zero is a double to some decoders and an integer to others.
            if (count > 18 || (start != digits && *digits == '0'))
                throw Unsure{};
            for (const char* p = digits; p < integerEnd; ++p)
                n.i = n.i * 10 + (*p - '0');
            if (start != digits)
                n.i = -n.i;
        } else {
            auto [end, error] = std::from_chars(start, m_at, n.d);
            if (error != std::errc() || end != m_at)
                throw Unsure{};
        }
        return n;
    }

    void skipValue(int depth = 0) {
        if (depth > 256)
            throw Unsure{};
        const char c = peek();
        if (c == '"') {
            string();
        } else if (c == '{') {
            ++m_at;
            if (consume('}'))
                return;
            do {
                string();
                expect(':');
                skipValue(depth + 1);
            } while (consume(','));
            expect('}');
        } else if (c == '[') {
            ++m_at;
            if (consume(']'))
                return;
            do
                skipValue(depth + 1);
            while (consume(','));
            expect(']');
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            number();
        } else {
            for (std::string_view word : {"true", "false", "null"}) {
                if (static_cast<std::size_t>(m_end - m_at) >= word.size() &&
                    std::memcmp(m_at, word.data(), word.size()) == 0) {
                    m_at += word.size();
                    return;
                }
            }
            throw Unsure{};
        }
    }

private:
    void skipDigits() {
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
    }
    void requireDigits() {
        const char* start = m_at;
        skipDigits();
        if (m_at == start)
            throw Unsure{};
    }

    const char* m_at;
    const char* m_end;
};

// Each member of an object, in order; `body` reads or skips the value.
template <typename Body> void members(Cursor& c, Body body) {
    c.expect('{');
    if (c.consume('}'))
        return;
    do {
        const std::string_view key = c.string();
        c.expect(':');
        body(key);
    } while (c.consume(','));
    c.expect('}');
}

std::int64_t readInt(Cursor& c) {
    const Number n = c.number();
    if (n.integer)
        return n.i;
    if (std::trunc(n.d) != n.d || !(n.d >= -9.2233720368547758e18 && n.d < 9.2233720368547758e18))
        throw Unsure{};
    return static_cast<std::int64_t>(n.d);
}

double readDouble(Cursor& c) {
    const Number n = c.number();
    return n.integer ? static_cast<double>(n.i) : n.d;
}

// A member that may appear once only: a repeated one is the document decoder's to resolve.
void once(bool& seen) {
    if (seen)
        throw Unsure{};
    seen = true;
}

template <typename Value> struct MapEntry {
    std::optional<std::int64_t> key;
    Value value;
};

// Buffers reused from map to map within one worker.
struct Scratch {
    std::vector<MapEntry<std::int64_t>> integers;
    std::vector<MapEntry<double>> doubles;
    std::vector<std::pair<std::string_view, ClaudeUsage>> usage;

    auto& entries(std::int64_t) { return integers; }
    auto& entries(double) { return doubles; }
};

// As the document decoder fills a map: room for every member first, then in document order, summing
// repeated keys and dropping keys no query could match.
enum class Kind { day, hour, dayCost, minute, minuteCost };

// Where the amounts and message ids of aggregates left as text go; none when everything is read.
struct Left {
    std::array<LeftAmounts, 2>& amounts; // Claude's, Codex's
    std::vector<std::uint64_t>& idHashes;
    LeftAmounts* current = nullptr; // the aggregate's provider's; none for another provider
    bool providerRead = false;

    template <typename Value> void add(Kind kind, std::int64_t key, Value value) {
        if (!current)
            return;
        if constexpr (std::is_integral_v<Value>) {
            if (kind == Kind::day)
                current->dayTokens[key] += value;
            else if (kind == Kind::hour)
                current->hourTokens[key] += value;
            else
                current->minuteTokens.emplace_back(key, value);
        } else {
            if (kind == Kind::dayCost)
                current->dayCost[key] += value;
            else
                current->minuteCost.emplace_back(key, value);
        }
    }
};

template <typename Value, typename ParseKey, typename ParseValue>
void readMap(Cursor& c, std::unordered_map<std::int64_t, Value>& out, Scratch& scratch, ParseKey parseKey,
             ParseValue parseValue, Left* left = nullptr, Kind kind = Kind::day) {
    auto& entries = scratch.entries(Value{});
    entries.clear();
    members(c, [&](std::string_view key) { entries.push_back({parseKey(key), parseValue()}); });
    if (left) {
        // The amounts go to the provider's totals, which must be known by then (it is written first).
        if (!left->providerRead)
            throw Unsure{};
        for (const auto& entry : entries)
            if (entry.key)
                left->add(kind, *entry.key, entry.value);
        return;
    }
    out.reserve(out.size() + entries.size());
    for (const auto& entry : entries)
        if (entry.key)
            out[*entry.key] += entry.value;
}

// A number out of the cache's ranges is damage: the document decoder then refuses the cache too.
template <typename Value, typename InRange> Value checked(Value value, InRange inRange) {
    if (!inRange(value))
        throw Unsure{};
    return value;
}

// Keys that do not parse are dropped, as the document decoder drops them; keys that parse must be in
// range.
std::optional<std::int64_t> dayKey(std::string_view key) {
    auto day = UsageCalendar::parseDayKey(key);
    if (day)
        checked(*day, CacheRanges::day);
    return day;
}

template <bool (*InRange)(std::int64_t)> std::optional<std::int64_t> integerKey(std::string_view key) {
    if (auto value = Text::parseInteger(key))
        return checked<std::int64_t>(*value, InRange);
    return std::nullopt;
}

template <typename Value, typename ParseKey, typename ParseValue>
void readOptionalMap(Cursor& c, std::optional<std::unordered_map<std::int64_t, Value>>& out, bool& seen,
                     Scratch& scratch, ParseKey parseKey, ParseValue parseValue, Left* left, Kind kind) {
    once(seen);
    if (c.consumeNull())
        return;
    out.emplace(); // present, even when its buckets are left
    readMap(c, *out, scratch, parseKey, parseValue, left, kind);
}

// One message's record as it stands in the text: checked whole, its model name not copied yet.
struct UsageFields {
    ClaudeUsage usage; // without the model
    std::optional<std::string_view> model;
};

UsageFields readUsageFields(Cursor& c) {
    UsageFields fields;
    ClaudeUsage& usage = fields.usage;
    bool date = false, input = false, output = false, cacheRead = false, cacheWrite = false, model = false;
    members(c, [&](std::string_view key) {
        if (key == "date") {
            once(date);
            usage.date = fromReferenceSeconds(readDouble(c));
        } else if (key == "input") {
            once(input);
            usage.input = checked(readInt(c), CacheRanges::count);
        } else if (key == "output") {
            once(output);
            usage.output = checked(readInt(c), CacheRanges::count);
        } else if (key == "cacheRead") {
            once(cacheRead);
            usage.cacheRead = checked(readInt(c), CacheRanges::count);
        } else if (key == "cacheWrite") {
            once(cacheWrite);
            usage.cacheWrite = checked(readInt(c), CacheRanges::count);
        } else if (key == "model") {
            once(model);
            if (!c.consumeNull())
                fields.model = c.string();
        } else {
            c.skipValue();
        }
    });
    if (!date || !input || !output || !cacheRead || !cacheWrite)
        throw Unsure{};
    return fields;
}

ClaudeUsage readUsage(Cursor& c) {
    UsageFields fields = readUsageFields(c);
    if (fields.model)
        fields.usage.model = std::string(*fields.model);
    return std::move(fields.usage);
}

// The members of a "claudeUsage" object into `out`, as the document decoder fills it.
void readUsageMap(Cursor& c, ClaudeUsageMap& out,
                  std::vector<std::pair<std::string_view, ClaudeUsage>>& records) {
    records.clear();
    members(c, [&](std::string_view id) { records.emplace_back(id, readUsage(c)); });
    out.reserve(records.size());
    for (auto& [id, record] : records)
        out.insert_or_assign(std::string(id), std::move(record));
}

// With `left`, the maps stay empty (the optional ones present where the text has them): their buckets and
// the message ids go to `left`.
void readAgg(Cursor& c, FileAgg& agg, Scratch& scratch, Left* left = nullptr) {
    bool size = false, mtime = false, provider = false, byDay = false, fileNumber = false,
         parsedBytes = false, byHour = false, byDayCost = false, byMinute = false, costByMinute = false,
         claudeUsage = false;
    auto intValue = [&c] { return checked(readInt(c), CacheRanges::tokens); };
    auto doubleValue = [&c] { return checked(readDouble(c), CacheRanges::cost); };
    members(c, [&](std::string_view key) {
        if (key == "size") {
            once(size);
            agg.size = checked(readInt(c), CacheRanges::bytes);
        } else if (key == "mtime") {
            once(mtime);
            agg.mtime = readDouble(c);
        } else if (key == "provider") {
            once(provider);
            agg.provider = std::string(c.string());
            if (left) {
                left->providerRead = true;
                left->current = agg.provider == "claude"  ? &left->amounts[0]
                                : agg.provider == "codex" ? &left->amounts[1]
                                                          : nullptr;
            }
        } else if (key == "byDay") {
            once(byDay);
            readMap(c, agg.byDay, scratch, dayKey, intValue, left, Kind::day);
        } else if (key == "fileNumber") {
            once(fileNumber);
            if (!c.consumeNull()) {
                const Number n = c.number();
                if (!n.integer || n.i < 0)
                    throw Unsure{};
                agg.fileNumber = static_cast<std::uint64_t>(n.i);
            }
        } else if (key == "parsedBytes") {
            once(parsedBytes);
            if (!c.consumeNull())
                agg.parsedBytes = checked(readInt(c), CacheRanges::bytes);
        } else if (key == "byHour") {
            readOptionalMap(c, agg.byHour, byHour, scratch, integerKey<CacheRanges::hour>, intValue, left,
                            Kind::hour);
        } else if (key == "byDayCost") {
            readOptionalMap(c, agg.byDayCost, byDayCost, scratch, dayKey, doubleValue, left, Kind::dayCost);
        } else if (key == "byMinute") {
            readOptionalMap(c, agg.byMinute, byMinute, scratch, integerKey<CacheRanges::minute>, intValue,
                            left, Kind::minute);
        } else if (key == "costByMinute") {
            readOptionalMap(c, agg.costByMinute, costByMinute, scratch, integerKey<CacheRanges::minute>,
                            doubleValue, left, Kind::minuteCost);
        } else if (key == "claudeUsage") {
            once(claudeUsage);
            if (c.consumeNull())
                return;
            if (!left) {
                agg.claudeUsage.emplace();
                readUsageMap(c, *agg.claudeUsage, scratch.usage);
                return;
            }
            // Checked as closely as when read, so that reading it later cannot fail.
            members(c, [&](std::string_view id) {
                left->idHashes.push_back(messageIdHash(id));
                readUsageFields(c);
            });
        } else {
            c.skipValue();
        }
    });
    if (!size || !mtime || !provider || !byDay)
        throw Unsure{};
}

struct FileEntry {
    std::string_view path;
    FileAgg agg;
};

// One slice of the "files" object: the aggregates read, or those left as text with their buckets and ids.
struct FileEntries {
    std::deque<FileEntry> entries; // aggregates are large: grown in place, never moved
    std::vector<UnreadFile> unread;
    std::array<LeftAmounts, 2> amounts;
    std::vector<std::uint64_t> idHashes;
};

UnreadFile unreadFile(std::string_view path, std::string_view text, const FileAgg& agg) {
    UnreadFile file;
    file.path = path;
    file.text = text;
    file.size = agg.size;
    file.mtime = agg.mtime;
    file.fileNumber = agg.fileNumber;
    file.parsedBytes = agg.parsedBytes;
    file.hasByMinute = agg.byMinute.has_value();
    return file;
}

// The members of the "files" object from the cursor (at a member's key) on: up to the member that starts
// at `stop`, or to the end of the object when there is no stop. False when the text does not fit that.
bool readFiles(Cursor& c, const char* stop, bool leave, FileEntries& out) noexcept {
    try {
        Scratch scratch;
        Left left{out.amounts, out.idHashes};
        FileAgg head; // what is kept of an aggregate left as text
        for (;;) {
            const std::string_view path = c.string();
            c.expect(':');
            if (leave) {
                head = FileAgg();
                left.current = nullptr;
                left.providerRead = false;
                const std::size_t ids = out.idHashes.size();
                const char* start = c.position();
                readAgg(c, head, scratch, &left);
                UnreadFile file = unreadFile(
                    path, std::string_view(start, static_cast<std::size_t>(c.here() - start)), head);
                if (head.provider == "claude")
                    file.provider = UnreadFile::Provider::claude;
                else if (head.provider == "codex")
                    file.provider = UnreadFile::Provider::codex;
                file.firstId = ids;
                file.ids = out.idHashes.size() - ids;
                out.unread.push_back(file);
            } else {
                auto& [entryPath, agg] = out.entries.emplace_back();
                entryPath = path;
                readAgg(c, agg, scratch);
            }
            if (!c.consume(','))
                break;
            if (stop && c.position() >= stop)
                return c.position() == stop;
        }
        c.expect('}');
        return !stop;
    } catch (const Unsure&) {
        return false;
    }
}

// Where the first member of "files" at or after `from` starts, as this program writes them: a path
// key followed by an aggregate whose first member is "size", after a comma. Only a guess: reading the
// slice before it confirms it.
const char* memberStart(const char* from, const char* end) {
    static constexpr std::string_view marker = "\":{\"size\":";
    const std::string_view rest(from, static_cast<std::size_t>(end - from));
    const std::size_t at = rest.find(marker);
    if (at == std::string_view::npos)
        return nullptr;
    const char* open = static_cast<const char*>(::memrchr(from, '"', at));
    if (!open)
        return nullptr;
    const char* before = open;
    while (before > from && isSpace(before[-1]))
        --before;
    return before > from && before[-1] == ',' ? open : nullptr;
}

// The members of "files", the cursor standing just after its opening brace. Large caches are read in
// slices on a few threads; the slices' starts are confirmed by the slice before each ending there.
// With `left`, the aggregates are left as text there instead.
void readFilesObject(Cursor& c, const char* end, std::unordered_map<std::string, FileAgg>& files,
                     PartlyReadCache* left) {
    if (c.consume('}'))
        return;
    const char* first = c.position();
    constexpr std::size_t kSliceBytes = 1 << 20;
    const std::size_t bytes = static_cast<std::size_t>(end - first);
    // Leaving the aggregates as text allocates next to nothing: one thread reads that faster than several
    // start, take memory for their own heaps and have the pages mapped for them.
    const std::size_t wanted =
        left ? 1 : std::clamp<std::size_t>(bytes / kSliceBytes, 1, std::min(8u, ProcessorCount::available()));
    std::vector<const char*> starts{first};
    for (std::size_t i = 1; i < wanted; ++i) {
        const char* guess = memberStart(first + bytes * i / wanted, end);
        if (guess && guess > starts.back())
            starts.push_back(guess);
    }
    std::vector<FileEntries> slices(starts.size());
    if (left) {
        // Sized from the text (this program writes some 4 KB per file and 200 bytes per message), so that
        // neither list is copied as it grows.
        slices[0].unread.reserve(bytes / 2048);
        slices[0].idHashes.reserve(bytes / 128);
    }
    std::vector<Cursor> cursors;
    for (const char* start : starts)
        cursors.emplace_back(start, end);
    std::atomic<bool> confirmed{true};
    auto readSlice = [&](std::size_t i) {
        const char* stop = i + 1 < starts.size() ? starts[i + 1] : nullptr;
        if (!readFiles(cursors[i], stop, left != nullptr, slices[i]))
            confirmed = false;
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < starts.size(); ++i)
        threads.emplace_back(readSlice, i);
    readSlice(0);
    for (auto& thread : threads)
        thread.join();
    if (!confirmed) {
        if (starts.size() == 1)
            throw Unsure{};
        // A guess fell inside a member: read the whole object in one piece.
        starts.resize(1);
        slices.assign(1, {});
        cursors.assign(1, Cursor(first, end));
        confirmed = true;
        readSlice(0);
        if (!confirmed)
            throw Unsure{};
    }
    c = cursors[starts.size() - 1];
    if (left) {
        for (auto& slice : slices) {
            if (left->files.empty() && left->idHashes.empty()) {
                left->files = std::move(slice.unread);
                left->idHashes = std::move(slice.idHashes);
            } else {
                for (UnreadFile file : slice.unread) {
                    file.firstId += left->idHashes.size();
                    left->files.push_back(file);
                }
                left->idHashes.insert(left->idHashes.end(), slice.idHashes.begin(), slice.idHashes.end());
            }
            left->amounts.push_back(std::move(slice.amounts));
        }
        return;
    }
    std::size_t count = 0;
    for (const auto& slice : slices)
        count += slice.entries.size();
    files.reserve(count);
    for (auto& slice : slices)
        for (auto& [path, agg] : slice.entries)
            files.insert_or_assign(std::string(path), std::move(agg));
}

std::optional<PersistedCache> readCache(std::string_view json, PartlyReadCache* left) {
    if (!simdjson::validate_utf8(json.data(), json.size()))
        return std::nullopt;
    const char* end = json.data() + json.size();
    Cursor c(json.data(), end);
    PersistedCache cache;
    try {
        bool version = false, timeZone = false, files = false;
        members(c, [&](std::string_view key) {
            if (key == "version") {
                once(version);
                const std::int64_t value = readInt(c);
                if (value < INT_MIN || value > INT_MAX)
                    throw Unsure{};
                cache.version = static_cast<int>(value);
            } else if (key == "timeZone") {
                once(timeZone);
                cache.timeZone = std::string(c.string());
            } else if (key == "files") {
                once(files);
                c.expect('{');
                readFilesObject(c, end, cache.files, left);
            } else {
                c.skipValue();
            }
        });
        if (!version || !timeZone || !files || c.position() != end)
            return std::nullopt;
    } catch (const Unsure&) {
        return std::nullopt;
    }
    return cache;
}

} // namespace

std::uint64_t messageIdHash(std::string_view id) {
    return std::hash<std::string_view>()(id);
}

std::optional<PersistedCache> read(std::string_view json) {
    return readCache(json, nullptr);
}

std::optional<PartlyReadCache> readLeavingAggregates(std::string_view json) {
    PartlyReadCache result;
    auto cache = readCache(json, &result);
    if (!cache)
        return std::nullopt;
    result.version = cache->version;
    result.timeZone = std::move(cache->timeZone);
    return result;
}

std::optional<FileAgg> readAggregate(std::string_view text) {
    try {
        Cursor c(text.data(), text.data() + text.size());
        FileAgg agg;
        thread_local Scratch scratch; // aggregates are read one by one, often many in a row
        readAgg(c, agg, scratch);
        if (c.position() != text.data() + text.size())
            return std::nullopt;
        return agg;
    } catch (const Unsure&) {
        return std::nullopt;
    }
}

} // namespace lumetra::PersistedCacheReader
