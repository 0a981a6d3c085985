/*
 * Saves and loads the per-file usage cache as one JSON text. Encoding passes every file's
 * aggregate through a Writer, which builds the text in a reused buffer and hands it to a caller's
 * sink about a megabyte at a time. While writing, it notes where each aggregate starts and ends
 * and whether the text stayed plain. Decoding first tries PersistedCacheReader and otherwise
 * parses the whole document with simdjson's DOM parser, then reads the aggregates in slices on
 * several threads. Paths that are not UTF-8 go through keyOfPath and pathOfKey so that their bytes
 * survive the round trip.
 */
#include "core/Forecasting/PersistedCache.h"

#include "core/Forecasting/CacheRanges.h"
#include "core/Forecasting/LogAggregator.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Platform/ProcessorCount.h"
#include "core/Platform/Text.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace lumetra {

namespace {

// Integers from here on (in magnitude) are read by the document decoder alone.
constexpr std::int64_t kLongInteger = 1'000'000'000'000'000'000;

// Builds JSON in `out` and hands it to the sink in pieces. It keeps only a reference to the sink,
// so a Writer must not outlive the function it was given.
class Writer {
public:
    using Sink = std::function<bool(std::string_view)>;

    Writer(const Sink& sink, std::size_t flushBytes) : m_sink(sink), m_flushBytes(flushBytes) {
        // The extra quarter leaves room for the entry that pushes the buffer past the flush size,
        // so appending that entry usually needs no reallocation.
        out.reserve(flushBytes + flushBytes / 4);
    }

    std::string out;
    std::uint64_t flushed = 0; // bytes already handed to the sink
    // Cleared by a NaN or an infinity and never set again. The text then holds a 0 in that value's
    // place, and ok() stays false.
    bool finite = true;
    bool sent = true;  // the sink took every piece handed to it
    bool plain = true; // see PersistedCache::Layout

    // Where the next byte stands in the whole text.
    std::uint64_t at() const { return flushed + out.size(); }
    bool ok() const { return finite && sent; }
    // Hands on what is written once the buffer is full. Nothing goes out after a value that cannot be
    // written or after the sink refused a piece.
    void flushIfFull() {
        if (out.size() >= m_flushBytes)
            flush();
    }
    void flush() {
        // Sends nothing once a number was not finite or the sink refused a piece. After a refusal
        // `flushed` has still advanced, which keeps at() in step with the bytes written.
        if (!ok() || out.empty())
            return;
        sent = m_sink(out);
        flushed += out.size();
        out.clear();
    }

    void raw(std::string_view text) { out.append(text); }
    void string(std::string_view text) {
        // Text with any byte from 0x80 up is first repaired as a whole into this local copy, so
        // the string written is UTF-8 as repairUTF8 produces it. Pure ASCII skips the copy.
        std::string repaired;
        for (char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                LogAggregator::repairUTF8(text.data(), text.size(), repaired);
                text = repaired;
                break;
            }
        }
        out.push_back('"');
        // `run` marks the start of the bytes not yet copied, so each stretch of ordinary bytes
        // goes out in one append.
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto u = static_cast<unsigned char>(text[i]);
            if (u >= 0x20 && u != '"' && u != '\\')
                continue;
            out.append(text.data() + run, i - run);
            run = i + 1;
            plain = false;
            if (u == '"' || u == '\\') {
                out.push_back('\\');
                out.push_back(static_cast<char>(u));
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                out.append(escape);
            }
        }
        out.append(text.data() + run, text.size() - run);
        out.push_back('"');
    }
    void key(std::string_view text) {
        string(text);
        out.push_back(':');
    }
    void integer(std::int64_t value) {
        // An integer whose magnitude reaches 10^18 (kLongInteger) clears `plain`.
        plain = plain && value > -kLongInteger && value < kLongInteger;
        char buffer[24];
        // 24 bytes hold the longest int64, which is 20 characters with its sign.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr);
    }
    void unsignedInteger(std::uint64_t value) {
        plain = plain && value < static_cast<std::uint64_t>(kLongInteger);
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr);
    }
    void number(double value) {
        // A non-finite double has no JSON form. Writing a 0 keeps the text well formed, while
        // `finite` marks the write as failed.
        if (!std::isfinite(value)) {
            finite = false;
            out.push_back('0');
            return;
        }
        char buffer[40];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        // An integral double prints without a point or exponent (3.0 as "3") and is then held to
        // the integer rule. More than 18 digits, or a negative zero printed as "-0", clears
        // `plain`.
        if (text.find_first_of(".eE") == std::string_view::npos) {
            const std::size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
            plain = plain && digits <= 18 && text != "-0";
        }
        out.append(text);
    }
    // Writes a quoted integer key with its colon, so 42 becomes "42":.
    void integerKey(std::int64_t value) {
        out.push_back('"');
        integer(value);
        out.append("\":");
    }
    template <typename Map, typename WriteKey, typename WriteValue>
    void object(const Map& map, WriteKey writeKey, WriteValue writeValue) {
        out.push_back('{');
        bool first = true;
        for (const auto& [k, v] : map) {
            if (!first)
                out.push_back(',');
            first = false;
            writeKey(k);
            writeValue(v);
            // One aggregate can hold tens of thousands of messages: the buffer never holds it whole.
            flushIfFull();
        }
        out.push_back('}');
    }

private:
    const Sink& m_sink;
    std::size_t m_flushBytes;
};

// File names on Linux are bytes, and a JSON text holds only Unicode. A path that is not UTF-8 is
// written as a NUL, which no path holds (so it never meets a real one, and a reader that does not know
// this form keeps an entry that no file matches), then the path with '%' and every byte from 0x80 as
// %XX. Every other path is written as it is.
constexpr char kBytesKey = '\0';

// Returns UTF-8 paths unchanged. Otherwise it builds the NUL-prefixed form: the byte 0xE9 becomes
// %E9, '%' itself becomes %25, and every other byte below 0x80 is kept as it is.
std::string keyOfPath(const std::string& path) {
    if (simdjson::validate_utf8(path.data(), path.size()))
        return path;
    static const char* const kHex = "0123456789ABCDEF";
    std::string key(1, kBytesKey);
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && c != '%') {
            key.push_back(c);
        } else {
            key.push_back('%');
            key.push_back(kHex[u >> 4]);
            key.push_back(kHex[u & 0xF]);
        }
    }
    return key;
}

// A key that is not of that form is its path; one that is but does not decode is left as it is.
std::string pathOfKey(std::string_view key) {
    // Only keys that start with the NUL marker are decoded. Each %XX must use digits or uppercase
    // A–F, which is the form keyOfPath writes.
    if (key.empty() || key.front() != kBytesKey)
        return std::string(key);
    auto hex = [](char c) -> int {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string path;
    for (std::size_t i = 1; i < key.size(); ++i) {
        if (key[i] != '%') {
            path.push_back(key[i]);
            continue;
        }
        // `high` is read only when two characters follow the '%', and `low` only when `high` was
        // valid. A trailing "%E" or a lowercase "%e9" therefore makes the whole key come back
        // undecoded.
        const int high = i + 2 < key.size() ? hex(key[i + 1]) : -1, low = high >= 0 ? hex(key[i + 2]) : -1;
        if (low < 0)
            return std::string(key);
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return path;
}

using simdjson::dom::element;
using simdjson::dom::object;

bool readInt(element value, std::int64_t& out) {
    if (value.is_int64())
        return !value.get_int64().get(out);
    if (value.is_double()) {
        double d = value.get_double().value_unsafe();
        // The upper bound is exclusive because 2^63 itself does not fit in int64.
        if (std::trunc(d) != d || !(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
            return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

// Any JSON number is accepted, and an integer is converted to a double.
bool readDouble(element value, double& out) {
    if (!value.is_number())
        return false;
    return !value.get_double().get(out);
}

// Treats a missing member and an explicit null the same way. Any other lookup error is not
// absence, and the callers fail on it.
bool isAbsent(simdjson::simdjson_result<element> member) {
    return member.error() == simdjson::NO_SUCH_FIELD || (!member.error() && member.value_unsafe().is_null());
}

// Reads a JSON object into `out`, adding to what `out` already holds. One bad value fails the
// whole map, and keys that don't parse are skipped. Keys that parse to the same value get the sum
// of their values.
template <typename Key, typename Value, typename ParseKey, typename ParseValue>
bool readMap(element value, std::unordered_map<Key, Value>& out, ParseKey parseKey, ParseValue parseValue) {
    object map;
    if (value.get_object().get(map))
        return false;
    out.reserve(out.size() + map.size());
    for (auto [key, item] : map) {
        Value parsed{};
        if (!parseValue(item, parsed))
            return false;
        // Keys the queries could never match are dropped; they would add nothing anywhere.
        if (auto k = parseKey(key))
            out[*k] += parsed;
    }
    return true;
}

auto dayKeyParser = [](std::string_view key) { return UsageCalendar::parseDayKey(key); };
// Keys of the minute and hour maps: an optional sign and at least one digit, within 64 bits.
auto integerKeyParser = [](std::string_view key) -> std::optional<std::int64_t> {
    if (auto value = Text::parseInteger(key))
        return *value;
    return std::nullopt;
};

// A missing or null member leaves `out` untouched and succeeds. A present member resets `out` to a
// fresh map even when the object is empty, so an empty map and an absent one stay distinct.
template <typename Key, typename Value, typename ParseKey, typename ParseValue>
bool readOptionalMap(object agg, const char* name, std::optional<std::unordered_map<Key, Value>>& out,
                     ParseKey parseKey, ParseValue parseValue) {
    auto member = agg[name];
    if (isAbsent(member))
        return true;
    if (member.error())
        return false;
    out.emplace();
    return readMap(member.value_unsafe(), *out, parseKey, parseValue);
}

// Reads one message record. The date and the four token counts are required; the model is optional
// but must be a string when present.
bool readUsage(element value, ClaudeUsage& usage) {
    object record;
    if (value.get_object().get(record))
        return false;
    element item;
    double date;
    if (record["date"].get(item) || !readDouble(item, date))
        return false;
    // Stored dates are seconds counted as toReferenceSeconds counts them, which is how writeAgg
    // writes them.
    usage.date = fromReferenceSeconds(date);
    const std::pair<const char*, std::int64_t*> counts[] = {{"input", &usage.input},
                                                            {"output", &usage.output},
                                                            {"cacheRead", &usage.cacheRead},
                                                            {"cacheWrite", &usage.cacheWrite}};
    for (const auto& [name, target] : counts)
        if (record[name].get(item) || !readInt(item, *target))
            return false;
    auto model = record["model"];
    if (!isAbsent(model)) {
        std::string_view text;
        if (model.get_string().get(text))
            return false;
        usage.model = std::string(text);
    }
    return true;
}

// Reads one file's aggregate. size, mtime, provider and byDay are required, while fileNumber,
// parsedBytes, the other four maps and claudeUsage may be missing or null. Any wrong field fails
// the entry, and CacheRanges::aggregate then checks the finished whole.
bool readAgg(element value, FileAgg& agg) {
    object fields;
    if (value.get_object().get(fields))
        return false;
    element item;
    if (fields["size"].get(item) || !readInt(item, agg.size))
        return false;
    if (fields["mtime"].get(item) || !readDouble(item, agg.mtime))
        return false;
    std::string_view provider;
    if (fields["provider"].get_string().get(provider))
        return false;
    agg.provider = std::string(provider);
    // Amounts are checked as they are read, before repeated keys are summed; the rest once read whole.
    auto intValue = [](element v, std::int64_t& o) { return readInt(v, o) && CacheRanges::tokens(o); };
    auto doubleValue = [](element v, double& o) { return readDouble(v, o) && CacheRanges::cost(o); };
    if (fields["byDay"].get(item) || !readMap(item, agg.byDay, dayKeyParser, intValue))
        return false;
    auto fileNumber = fields["fileNumber"];
    if (!isAbsent(fileNumber)) {
        std::uint64_t number;
        // fileNumber must be a non-negative integer within 64 bits; a value written as a double is
        // refused.
        if (fileNumber.get_uint64().get(number))
            return false;
        agg.fileNumber = number;
    }
    auto parsedBytes = fields["parsedBytes"];
    if (!isAbsent(parsedBytes)) {
        std::int64_t bytes;
        if (parsedBytes.error() || !readInt(parsedBytes.value_unsafe(), bytes))
            return false;
        agg.parsedBytes = bytes;
    }
    if (!readOptionalMap(fields, "byHour", agg.byHour, integerKeyParser, intValue) ||
        !readOptionalMap(fields, "byDayCost", agg.byDayCost, dayKeyParser, doubleValue) ||
        !readOptionalMap(fields, "byMinute", agg.byMinute, integerKeyParser, intValue) ||
        !readOptionalMap(fields, "costByMinute", agg.costByMinute, integerKeyParser, doubleValue))
        return false;
    auto usage = fields["claudeUsage"];
    if (!isAbsent(usage)) {
        object map;
        if (usage.get_object().get(map))
            return false;
        agg.claudeUsage.emplace();
        agg.claudeUsage->reserve(map.size());
        for (auto [id, record] : map) {
            ClaudeUsage parsed;
            if (!readUsage(record, parsed))
                return false;
            // A repeated message id keeps its last record rather than being summed, unlike the
            // amount maps.
            agg.claudeUsage->insert_or_assign(std::string(id), std::move(parsed));
        }
    }
    return CacheRanges::aggregate(agg);
}

} // namespace

namespace {

// Writes the fields in a fixed order and leaves out each optional one that is unset, giving the
// form readAgg reads back.
void writeAgg(Writer& w, const FileAgg& agg) {
    auto intValue = [&](std::int64_t v) { w.integer(v); };
    auto doubleValue = [&](double v) { w.number(v); };
    auto dayKey = [&](DayKey k) {
        // A key in this range is read as yyyymmdd and written zero-padded through the fixed
        // template, so year 1 comes out as 0001. Any other key goes through formatDayKey.
        if (k >= 10101 && k <= 99991231) { // "yyyy-MM-dd" without the formatter
            char text[13] = {'"', 0, 0, 0, 0, '-', 0, 0, '-', 0, 0, '"', ':'};
            const int year = static_cast<int>(k / 10000), month = static_cast<int>(k / 100 % 100),
                      day = static_cast<int>(k % 100);
            text[1] = static_cast<char>('0' + year / 1000);
            text[2] = static_cast<char>('0' + year / 100 % 10);
            text[3] = static_cast<char>('0' + year / 10 % 10);
            text[4] = static_cast<char>('0' + year % 10);
            text[6] = static_cast<char>('0' + month / 10);
            text[7] = static_cast<char>('0' + month % 10);
            text[9] = static_cast<char>('0' + day / 10);
            text[10] = static_cast<char>('0' + day % 10);
            w.raw(std::string_view(text, sizeof text));
        } else {
            w.key(UsageCalendar::formatDayKey(k));
        }
    };
    auto minuteKey = [&](std::int64_t k) { w.integerKey(k); };
    auto hourKey = [&](std::int64_t k) {
        // Keys 0 to 99 take the two-digit fast path, so 7 becomes "07":. Larger or negative keys
        // go through snprintf with the same padding, so 123 stays "123".
        if (k >= 0 && k <= 99) {
            const char text[5] = {'"', static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10), '"',
                                  ':'};
            w.raw(std::string_view(text, sizeof text));
            return;
        }
        char text[24];
        std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(k));
        w.key(text);
    };

    w.raw("{\"size\":");
    w.integer(agg.size);
    w.raw(",\"mtime\":");
    w.number(agg.mtime);
    if (agg.fileNumber) {
        w.raw(",\"fileNumber\":");
        w.unsignedInteger(*agg.fileNumber);
    }
    w.raw(",\"provider\":");
    w.string(agg.provider);
    w.raw(",\"byDay\":");
    w.object(agg.byDay, dayKey, intValue);
    if (agg.byHour) {
        w.raw(",\"byHour\":");
        w.object(*agg.byHour, hourKey, intValue);
    }
    if (agg.byDayCost) {
        w.raw(",\"byDayCost\":");
        w.object(*agg.byDayCost, dayKey, doubleValue);
    }
    if (agg.byMinute) {
        w.raw(",\"byMinute\":");
        w.object(*agg.byMinute, minuteKey, intValue);
    }
    if (agg.parsedBytes) {
        w.raw(",\"parsedBytes\":");
        w.integer(*agg.parsedBytes);
    }
    if (agg.claudeUsage) {
        w.raw(",\"claudeUsage\":");
        w.object(
            *agg.claudeUsage, [&](const std::string& id) { w.key(id); },
            [&](const ClaudeUsage& usage) {
                w.raw("{\"date\":");
                w.number(toReferenceSeconds(usage.date));
                w.raw(",\"input\":");
                w.integer(usage.input);
                w.raw(",\"output\":");
                w.integer(usage.output);
                w.raw(",\"cacheRead\":");
                w.integer(usage.cacheRead);
                w.raw(",\"cacheWrite\":");
                w.integer(usage.cacheWrite);
                if (usage.model) {
                    w.raw(",\"model\":");
                    w.string(*usage.model);
                }
                w.raw("}");
            });
    }
    if (agg.costByMinute) {
        w.raw(",\"costByMinute\":");
        w.object(*agg.costByMinute, minuteKey, doubleValue);
    }
    w.raw("}");
}

} // namespace

// Collects the whole text in memory. With this sink, which always accepts, encodeTo fails only on
// a non-finite number, and that gives nullopt.
std::optional<std::string> PersistedCache::encode(int version, const std::string& timeZone,
                                                  const std::unordered_map<std::string, FileAgg>& files) {
    std::string text;
    if (!encodeTo(version, timeZone, files, [&](std::string_view piece) {
            text.append(piece);
            return true;
        }))
        return std::nullopt;
    return text;
}

// Writes the version, the time zone and every file's aggregate. When `layout` is given, it
// receives for each file pointers to the path and aggregate in `files`, valid while `files` is
// unchanged. It also gets the byte range of that file's aggregate in the whole text and whether
// the whole text stayed plain.
bool PersistedCache::encodeTo(int version, const std::string& timeZone,
                              const std::unordered_map<std::string, FileAgg>& files,
                              const std::function<bool(std::string_view)>& sink, Layout* layout) {
    // In the order of the text, a megabyte at a time from one buffer used again: however large the
    // cache, writing it holds no more than that.
    constexpr std::size_t kFlushBytes = std::size_t(1) << 20;
    Writer w(sink, kFlushBytes);
    if (layout) {
        layout->files.clear();
        layout->files.reserve(files.size());
        layout->plain = true;
    }
    w.raw("{\"version\":");
    w.integer(version);
    w.raw(",\"timeZone\":");
    w.string(timeZone);
    w.raw(",\"files\":{");
    bool first = true;
    for (const auto& [path, agg] : files) {
        if (!first)
            w.raw(",");
        first = false;
        // The index holds each path's bytes itself: an escape in a path leaves the aggregates readable.
        const bool plain = w.plain;
        w.key(keyOfPath(path));
        w.plain = plain;
        // at() includes the bytes already flushed, so begin and end are offsets in the whole text
        // rather than in the buffer.
        const std::uint64_t begin = w.at();
        writeAgg(w, agg);
        if (layout)
            layout->files.push_back({&path, &agg, begin, w.at()});
        w.flushIfFull();
        // Stops at the first failure; the sink may already hold part of the text.
        if (!w.ok())
            return false;
    }
    // Closes the files object and then the outer object before the final flush.
    w.raw("}}");
    w.flush();
    if (layout)
        layout->plain = w.plain;
    return w.ok();
}

// Tries PersistedCacheReader first and falls back to the full document parser when it returns
// nothing.
std::optional<PersistedCache> PersistedCache::decode(std::string_view json) {
    if (auto cache = PersistedCacheReader::read(json))
        return cache;
    return decodeDocument(json);
}

std::optional<PersistedCache> PersistedCache::decodeDocument(std::string_view json) {
    simdjson::dom::parser parser;
    element root;
    // padded_string copies the text with the padding that simdjson's parser requires.
    if (parser.parse(simdjson::padded_string(json)).get(root))
        return std::nullopt;
    object fields;
    if (root.get_object().get(fields))
        return std::nullopt;
    PersistedCache cache;
    element item;
    std::int64_t version;
    // The version must be an integer within int's range.
    if (fields["version"].get(item) || !readInt(item, version) || version < INT32_MIN || version > INT32_MAX)
        return std::nullopt;
    cache.version = static_cast<int>(version);
    std::string_view zone;
    if (fields["timeZone"].get_string().get(zone))
        return std::nullopt;
    cache.timeZone = std::string(zone);
    object files;
    if (fields["files"].get_object().get(files))
        return std::nullopt;
    // The parsed document is only read: its aggregates are built in slices on a few threads.
    std::vector<std::pair<std::string_view, element>> entries;
    entries.reserve(files.size());
    for (auto [path, value] : files)
        entries.emplace_back(path, value);
    std::vector<FileAgg> aggs(entries.size());
    std::atomic<bool> failed{false};
    // One slice per 64 files, at least one and at most the processor count or 8. So 200 files on 4
    // processors make 3 slices, and 1000 files on 16 make 8.
    const std::size_t slices =
        std::clamp<std::size_t>(entries.size() / 64, 1, std::min(8u, ProcessorCount::available()));
    auto readSlice = [&](std::size_t slice) {
        // Slice s of S covers [n·s/S, n·(s+1)/S), so 200 files in 3 slices split at 66 and 133.
        // Each thread writes only its own `aggs` entries, and `failed` lets the others stop early.
        const std::size_t from = entries.size() * slice / slices, to = entries.size() * (slice + 1) / slices;
        for (std::size_t i = from; i < to && !failed; ++i)
            if (!readAgg(entries[i].second, aggs[i]))
                failed = true;
    };
    std::vector<std::thread> threads;
    // Slices from 1 up run on new threads while this thread reads slice 0. All threads are joined
    // before `aggs` is read.
    for (std::size_t slice = 1; slice < slices; ++slice)
        threads.emplace_back(readSlice, slice);
    readSlice(0);
    for (auto& thread : threads)
        thread.join();
    if (failed)
        return std::nullopt;
    cache.files.reserve(entries.size());
    // Keys turn back into paths here. If two keys yield the same path, the later one in the
    // document wins.
    for (std::size_t i = 0; i < entries.size(); ++i)
        cache.files.insert_or_assign(pathOfKey(entries[i].first), std::move(aggs[i]));
    return cache;
}

} // namespace lumetra
