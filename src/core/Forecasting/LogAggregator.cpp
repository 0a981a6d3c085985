/*
 * Adds up token counts and costs per day, hour and minute from JSON-lines logs of two kinds,
 * Claude and Codex. aggregateFile() reads a log from a byte offset into one reusable buffer and
 * hands each run of complete lines to region(). region() finds candidate lines with a vectorised
 * search for a kind-specific quoted key and passes only those to line(), which parses them with
 * simdjson. claudeLine() and codexLine() extract the timestamp and counts and add them to a
 * UsageAggregation through a per-minute cache of bucket pointers. The parser, repair string,
 * buffer and cache are members reused across calls; only the long-line mutex is shared between
 * instances.
 */
#include "core/Forecasting/LogAggregator.h"

#include "core/Forecasting/Pricing.h"
#include "core/Platform/HugePages.h"
#include "core/Utilities/JSONLines.h"

#include <cerrno>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace lumetra {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

// Parser capacity above 4 MiB is given back after the line that needed it. Lines longer than a
// quarter of this (1 MiB) are parsed one at a time across all instances.
constexpr std::size_t kParserKeepBytes = 4u << 20;
struct Key {
    std::string_view text;
    std::size_t first, second; // two characters that rarely meet at these distances in other text
};
// Offsets 1 and 4 pick 'u' and 'g' of the quoted key, and offsets 3 and 6 pick 'k' and '_' of the
// Codex key. Lane i of each vector compares the byte at p + i + offset, so a set bit marks p + i
// as a possible start.
constexpr Key kClaudeKey{"\"usage\"", 1, 4};
constexpr Key kCodexKey{"\"token_count\"", 3, 6};

// Substring search that tests two characters of the needle at once over a whole vector of positions, and
// compares the needle only where both match.
const char* findKeyPortable(const char* begin, const char* end, const Key& key) {
    const std::size_t n = key.text.size();
    if (static_cast<std::size_t>(end - begin) < n)
        return nullptr;
    return static_cast<const char*>(
        ::memmem(begin, static_cast<std::size_t>(end - begin), key.text.data(), n));
}

#if defined(__x86_64__)
// 64 positions at a time, testing the key's closing quote as well: the third byte leaves so few
// candidates that comparing the whole key costs next to nothing.
__attribute__((target("avx512f,avx512bw,bmi"))) const char* findKeyAVX512(const char* begin, const char* end,
                                                                          const Key& key) {
    const std::size_t n = key.text.size();
    const __m512i first = _mm512_set1_epi8(key.text[key.first]);
    const __m512i second = _mm512_set1_epi8(key.text[key.second]);
    const __m512i last = _mm512_set1_epi8(key.text[n - 1]);
    const char* p = begin;
    // The loop runs while n + 64 bytes remain, so all three 64-byte loads and the memcmp of any of
    // the 64 candidates stay inside the range. For the 7-byte Claude key that means at least 71
    // bytes.
    while (end - p >= static_cast<std::ptrdiff_t>(n + 64)) {
        const __m512i a = _mm512_loadu_si512(p + key.first);
        const __m512i b = _mm512_loadu_si512(p + key.second);
        const __m512i c = _mm512_loadu_si512(p + n - 1);
        std::uint64_t mask = _mm512_cmpeq_epi8_mask(a, first) & _mm512_cmpeq_epi8_mask(b, second) &
                             _mm512_cmpeq_epi8_mask(c, last);
        while (mask) {
            // The lowest set bit is the earliest candidate, so the first match in the range is
            // returned; _blsr_u64 clears that bit for the next candidate.
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(mask));
            if (std::memcmp(p + bit, key.text.data(), n) == 0)
                return p + bit;
            mask = _blsr_u64(mask);
        }
        p += 64;
    }
    // Every start before p has been tested, so the tail search from p misses nothing.
    return findKeyPortable(p, end, key);
}

__attribute__((target("avx2,bmi"))) const char* findKeyAVX2(const char* begin, const char* end,
                                                            const Key& key) {
    const std::size_t n = key.text.size();
    const __m256i first = _mm256_set1_epi8(key.text[key.first]);
    const __m256i second = _mm256_set1_epi8(key.text[key.second]);
    const char* p = begin;
    while (end - p >= static_cast<std::ptrdiff_t>(n + 32)) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + key.first));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + key.second));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(p + bit, key.text.data(), n) == 0)
                return p + bit;
            mask = _blsr_u32(mask);
        }
        p += 32;
    }
    return findKeyPortable(p, end, key);
}

// Same scheme over 16 positions. SSE2 is part of every x86-64 processor, so it needs no target
// attribute or runtime check, and mask &= mask - 1 clears the lowest bit without BMI.
const char* findKeySSE2(const char* begin, const char* end, const Key& key) {
    const std::size_t n = key.text.size();
    const __m128i first = _mm_set1_epi8(key.text[key.first]);
    const __m128i second = _mm_set1_epi8(key.text[key.second]);
    const char* p = begin;
    while (end - p >= static_cast<std::ptrdiff_t>(n + 16)) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + key.first));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + key.second));
        auto mask = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(p + bit, key.text.data(), n) == 0)
                return p + bit;
            mask &= mask - 1;
        }
        p += 16;
    }
    return findKeyPortable(p, end, key);
}
#endif

const char* findKey(const char* begin, const char* end, const Key& key) {
#if defined(__x86_64__)
    // The CPU is probed once, when these statics are first initialised; every later call reuses
    // the answer.
    static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi");
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    if (avx512)
        return findKeyAVX512(begin, end, key);
    return avx2 ? findKeyAVX2(begin, end, key) : findKeySSE2(begin, end, key);
#else
    return findKeyPortable(begin, end, key);
#endif
}

// Clamps toward the sign of b on overflow: INT64_MAX - 1 plus 5 gives INT64_MAX.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// A JSON number as a whole count: fractions truncated toward zero; anything else, and numbers outside the
// signed 64-bit range, count as 0.
std::int64_t readCount(element value) {
    switch (value.type()) {
    case element_type::INT64:
        return value.get_int64().value_unsafe();
    case element_type::DOUBLE: {
        const double d = std::trunc(value.get_double().value_unsafe());
        // 9.2233720368547758e18 is 2^63: anything from 2^63 up would overflow the cast, while
        // -2^63 itself is exact and allowed. Examples: 12.9 becomes 12, -3.7 becomes -3.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            return 0;
        return static_cast<std::int64_t>(d);
    }
    // Large positives that simdjson types as unsigned, strings, booleans and null all land here.
    default:
        return 0;
    }
}

// On a non-string, out is left as it was and false is returned, so the caller's flag says whether
// out holds this value.
bool stringValue(element value, std::string_view& out) {
    if (value.type() != element_type::STRING)
        return false;
    out = value.get_string().value_unsafe();
    return true;
}

struct ClaudeCounts {
    std::int64_t input = 0, output = 0, cacheRead = 0, cacheWrite = 0;
};

void readClaudeCounts(simdjson::dom::object usage, ClaudeCounts& counts) {
    // Fields missing from the object stay 0; a key repeated within it keeps its last value.
    counts = {};
    for (auto [key, member] : usage) {
        if (key == "input_tokens")
            counts.input = readCount(member);
        else if (key == "output_tokens")
            counts.output = readCount(member);
        else if (key == "cache_read_input_tokens")
            counts.cacheRead = readCount(member);
        else if (key == "cache_creation_input_tokens")
            counts.cacheWrite = readCount(member);
    }
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "é" as two bytes counts as
// 1.
std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace

// Maximal subparts of an invalid sequence each become one U+FFFD.
void LogAggregator::repairUTF8(const char* data, std::size_t length, std::string& out) {
    out.clear();
    out.reserve(length + 16);
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    auto replacement = [&] { out.append("\xEF\xBF\xBD"); };
    while (i < length) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t need;
        unsigned char lo = 0x80, hi = 0xBF;
        // Lead bytes C2–DF, E0–EF and F0–F4 need 1, 2 and 3 continuation bytes. Narrowing the
        // first continuation's range rejects overlong forms after E0 and F0, surrogates after ED
        // and code points above U+10FFFF after F4. C0, C1, F5–FF and stray continuation bytes each
        // become one replacement on their own.
        if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            replacement();
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= need && i + j < length; ++j) {
            unsigned char b = s[i + j];
            if (j == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
                break;
        }
        // On failure, the lead and the valid continuations before the break become one U+FFFD, and
        // the breaking byte is examined again: E2 82 41 gives U+FFFD then 'A'. A sequence cut off
        // by the end of input, such as a final E2 82, also becomes one U+FFFD.
        if (j == need + 1) {
            out.append(data + i, need + 1);
            i += need + 1;
        } else {
            replacement();
            i += j;
        }
    }
}

LogAggregator::LogAggregator(const std::string& zoneIdentifier, std::size_t maxLineBytes)
    : m_maxLineBytes(maxLineBytes), m_calendar(zoneIdentifier),
      m_parser(std::make_unique<simdjson::dom::parser>()) {}

LogAggregator::~LogAggregator() = default;

// The buffer is one 2 MiB-aligned block advised to be a huge page: filling it then costs one page fault
// instead of hundreds, and it is never cleared, as every byte read is written by read() first.
void LogAggregator::ensureBuffer(std::size_t bytes) {
    // simdjson reads up to SIMDJSON_PADDING bytes past a line's end, so every requested size
    // includes that spare room.
    bytes += simdjson::SIMDJSON_PADDING;
    if (bytes <= m_bufferSize)
        return;
    const std::size_t size = HugePages::rounded(std::max(bytes, m_bufferSize * 2));
    HugePages::Block buffer = HugePages::allocate(size);
    // The old bytes are copied because a partial line may sit at the front of the buffer while
    // aggregateFile() waits for its end.
    if (m_bufferSize)
        std::memcpy(buffer.get(), m_buffer.get(), m_bufferSize);
    m_buffer = std::move(buffer);
    m_bufferSize = size;
}

void LogAggregator::aggregateText(Kind kind, std::string_view text, UsageAggregation& into) {
    // The cached bucket pointers are dropped on every call: a new aggregation could occupy an old
    // one's address, and the cache would take it for a hit.
    m_buckets = {};
    std::string padded;
    padded.reserve(text.size() + 1 + simdjson::SIMDJSON_PADDING);
    padded.append(text);
    // A missing final newline is added so the last line ends like the others, then spaces pad the
    // copy for simdjson; region() sees the text only up to that newline.
    if (padded.empty() || padded.back() != '\n')
        padded.push_back('\n');
    const std::size_t length = padded.size();
    padded.resize(length + simdjson::SIMDJSON_PADDING, ' ');
    region(kind, padded.data(), padded.data() + length, padded.data() + padded.size(), into);
}

// result.end becomes the offset just past the last newline consumed, so a later call can resume
// there; a trailing unfinished line is left for that call.
LogAggregator::FileResult LogAggregator::aggregateFile(Kind kind, const std::filesystem::path& path,
                                                       std::int64_t offset, UsageAggregation& into) {
    m_buckets = {};
    FileResult result;
    result.end = offset;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    // Seeks only for a positive offset. A negative one leaves at as 0, which differs from offset,
    // so the call fails with EIO.
    if (const off_t at = offset > 0 ? ::lseek(fd, offset, SEEK_SET) : 0; at != offset) {
        result.error = at < 0 ? errno : EIO;
        ::close(fd);
        return result;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // have counts the unprocessed bytes at the buffer's front, and base is their file offset; both
    // move as lines are consumed or dropped.
    std::int64_t base = offset; // file offset of the buffer's first byte
    std::size_t have = 0;
    bool skipping = false;
    bool failed = false;
    for (;;) {
        // Fill what the buffer has room for; only a line longer than the whole buffer grows it.
        ensureBuffer(have + 1);
        const std::size_t room = m_bufferSize - simdjson::SIMDJSON_PADDING - have;
        ssize_t n = ::read(fd, m_buffer.get() + have, room);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            failed = true;
            break;
        }
        // At end of file, any bytes after the last newline stay unconsumed, and result.end still
        // points just past that newline.
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
        char* buffer = m_buffer.get();
        std::size_t start = 0;
        // While an overlong line is being dropped, everything up to its newline is discarded;
        // reaching that newline moves result.end past it.
        if (skipping) {
            auto* newline = static_cast<char*>(std::memchr(buffer, '\n', have));
            if (!newline) {
                base += static_cast<std::int64_t>(have);
                have = 0;
                continue;
            }
            start = static_cast<std::size_t>(newline - buffer) + 1;
            skipping = false;
            result.end = base + static_cast<std::int64_t>(start);
            result.consumedLines = true;
        }
        // Everything up to the last newline is complete lines. region() gets the buffer's full end
        // as capacity, so the padding after them stays readable.
        if (auto* last = static_cast<char*>(::memrchr(buffer + start, '\n', have - start))) {
            const std::size_t regionEnd = static_cast<std::size_t>(last - buffer) + 1;
            region(kind, buffer + start, buffer + regionEnd, buffer + m_bufferSize, into);
            result.end = base + static_cast<std::int64_t>(regionEnd);
            result.consumedLines = true;
            start = regionEnd;
        }
        const std::size_t rest = have - start;
        // A leftover longer than m_maxLineBytes can never be accepted, so it is dropped now and
        // counted once instead of growing the buffer. Otherwise the partial line moves to the
        // front, to be completed by the next read.
        if (rest > m_maxLineBytes) {
            // The unfinished line is already too long: drop it and look for its end.
            skipping = true;
            ++m_skippedLongLines;
            base += static_cast<std::int64_t>(have);
            have = 0;
        } else {
            std::memmove(buffer, buffer + start, rest);
            base += static_cast<std::int64_t>(start);
            have = rest;
        }
    }
    ::close(fd);
    // A buffer grown past two huge pages by a long line is released after the file, so it is not
    // held between calls.
    if (m_bufferSize > 2 * HugePages::kPageBytes) {
        m_buffer.reset();
        m_bufferSize = 0;
    }
    // ok is false only after a failed read; lines handed to region() before the failure still
    // count, and result.end reflects them.
    result.ok = !failed;
    return result;
}

void LogAggregator::region(Kind kind, const char* begin, const char* end, const char* capacityEnd,
                           UsageAggregation& into) {
    // Only lines holding the quoted key can count; find them by substring and parse nothing else.
    const Key& key = kind == Kind::claude ? kClaudeKey : kCodexKey;
    const char* position = begin;
    while (position < end) {
        const char* hit = findKey(position, end, key);
        if (!hit)
            break;
        // position is always the start of a line (the region's start or just past a newline), so
        // the line starts at position when no newline lies before the hit.
        const char* lineStart = position;
        if (const auto* newline =
                static_cast<const char*>(::memrchr(position, '\n', static_cast<std::size_t>(hit - position))))
            lineStart = newline + 1;
        const auto* lineEnd =
            static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
        if (!lineEnd)
            lineEnd = end;
        const std::size_t length = static_cast<std::size_t>(lineEnd - lineStart);
        if (length > m_maxLineBytes)
            ++m_skippedLongLines;
        else
            line(kind, lineStart, length, static_cast<std::size_t>(capacityEnd - lineStart), into);
        // Scanning resumes after this line, so a line holding the key several times is parsed
        // once. When the line ends at end, position passes end and the loop stops.
        position = lineEnd + 1;
    }
}

void LogAggregator::line(Kind kind, const char* begin, std::size_t length, std::size_t capacity,
                         UsageAggregation& into) {
    (void)capacity; // the buffers keep SIMDJSON_PADDING readable bytes after every line
    // Parsing takes about thirteen times a line's length; only one worker at a time parses a long line,
    // so that several of them cannot add up.
    static std::mutex longLines;
    std::unique_lock<std::mutex> oneAtATime(longLines, std::defer_lock);
    if (length > kParserKeepBytes / 4)
        oneAtATime.lock();
    element root;
    // realloc_if_needed is false, so the bytes are parsed where they lie; this relies on the
    // readable padding after each line.
    auto error = m_parser->parse(begin, length, false).get(root);
    // Only an invalid UTF-8 error earns one retry on a repaired copy; any other error, or a second
    // failure, drops the line uncounted.
    if (error == simdjson::UTF8_ERROR) {
        repairUTF8(begin, length, m_repaired);
        const std::size_t repairedLength = m_repaired.size();
        m_repaired.append(simdjson::SIMDJSON_PADDING, ' ');
        error = m_parser->parse(m_repaired.data(), repairedLength, false).get(root);
    }
    if (!error) {
        if (kind == Kind::claude)
            claudeLine(root, into);
        else
            codexLine(root, into);
    }
    if (m_parser->capacity() > kParserKeepBytes)
        m_parser = std::make_unique<simdjson::dom::parser>(); // give back what one huge line took
}

// The counts come from message.usage when present, otherwise from the line's own usage; the model
// likewise prefers message.model. A line needs a string timestamp that JSONLines::parseDate
// accepts and a total, after negative counts are raised to 0, of at least one token without
// overflow. A repeated "message" key resets all message flags, so only the last one counts.
bool LogAggregator::claudeLine(element root, UsageAggregation& into) {
    simdjson::dom::object object;
    if (root.get_object().get(object))
        return false;
    std::string_view timestamp, messageModel, messageId, lineModel;
    bool hasTimestamp = false, hasMessage = false, hasMessageModel = false, hasMessageId = false;
    bool hasLineModel = false, hasMessageUsage = false, hasLineUsage = false;
    ClaudeCounts messageCounts, lineCounts;
    for (auto [key, value] : object) {
        if (key == "timestamp") {
            hasTimestamp = stringValue(value, timestamp);
        } else if (key == "message") {
            hasMessage = hasMessageModel = hasMessageId = hasMessageUsage = false;
            simdjson::dom::object message;
            if (value.get_object().get(message))
                continue;
            hasMessage = true;
            for (auto [name, inner] : message) {
                if (name == "usage") {
                    simdjson::dom::object usage;
                    hasMessageUsage = !inner.get_object().get(usage);
                    if (hasMessageUsage)
                        readClaudeCounts(usage, messageCounts);
                } else if (name == "model") {
                    hasMessageModel = stringValue(inner, messageModel);
                } else if (name == "id") {
                    hasMessageId = stringValue(inner, messageId);
                }
            }
        } else if (key == "usage") {
            simdjson::dom::object usage;
            hasLineUsage = !value.get_object().get(usage);
            if (hasLineUsage)
                readClaudeCounts(usage, lineCounts);
        } else if (key == "model") {
            hasLineModel = stringValue(value, lineModel);
        }
    }
    if (!hasTimestamp)
        return false;
    const ClaudeCounts* counts = hasMessageUsage ? &messageCounts : hasLineUsage ? &lineCounts : nullptr;
    if (!counts)
        return false;
    auto date = JSONLines::parseDate(timestamp);
    if (!date)
        return false;
    ClaudeUsage record;
    record.date = *date;
    record.input = std::max<std::int64_t>(counts->input, 0);
    record.output = std::max<std::int64_t>(counts->output, 0);
    record.cacheRead = std::max<std::int64_t>(counts->cacheRead, 0);
    record.cacheWrite = std::max<std::int64_t>(counts->cacheWrite, 0);
    std::int64_t total;
    if (__builtin_add_overflow(record.input, record.output, &total) ||
        __builtin_add_overflow(total, record.cacheRead, &total) ||
        __builtin_add_overflow(total, record.cacheWrite, &total) || total < 1)
        return false;
    std::optional<std::string_view> model;
    if (hasMessage && hasMessageModel)
        model = messageModel;
    else if (hasLineModel)
        model = lineModel;

    // A message id seen before in this aggregation replaces its earlier contribution. Example: a
    // first line with 10 input and 5 output adds 15; a later line with the same id and 10 input
    // and 40 output removes those 15 and adds 50, a net of 50.
    if (hasMessage && hasMessageId && !messageId.empty()) {
        // Claude Code logs a message once per block of its content: most lines meet a message already
        // counted, which is updated where it lies.
        auto found = into.seen.find(messageId);
        if (found != into.seen.end()) {
            ClaudeUsage& counted = found->second;
            // The old contribution is removed before the counts change, so the subtraction takes
            // exactly what was added. The stored date is kept, so both land in the same buckets.
            addClaude(into, counted, -1);
            counted.input = std::max(counted.input, record.input);
            counted.output = std::max(counted.output, record.output);
            counted.cacheRead = std::max(counted.cacheRead, record.cacheRead);
            counted.cacheWrite = std::max(counted.cacheWrite, record.cacheWrite);
            if (!counted.model && model)
                counted.model = std::string(*model);
            addClaude(into, counted, +1);
        } else {
            if (model)
                record.model = std::string(*model);
            auto inserted = into.seen.emplace(std::string(messageId), std::move(record)).first;
            addClaude(into, inserted->second, +1);
        }
        return true;
    }
    // Lines without a usable message id are added as they come, with no deduplication.
    if (model)
        record.model = std::string(*model);
    addClaude(into, record, +1);
    return true;
}

// Lines come in runs of one minute: its buckets are looked up once per run. Map elements stay where
// they are as the maps grow, so the pointers hold until the aggregation read into changes.
LogAggregator::Buckets& LogAggregator::buckets(UsageAggregation& into, double unix) {
    // Example: two lines stamped within the same minute share one lookup, while a line in the next
    // minute, or for another aggregation, refreshes all five pointers. operator[] inserts a
    // default entry for a key not yet present.
    const std::int64_t minute = UsageCalendar::minuteKey(unix);
    if (m_buckets.into != &into || m_buckets.minute != minute) {
        const auto slot = m_calendar.slot(unix);
        m_buckets = {&into,
                     minute,
                     &into.day[slot.day],
                     &into.hour[slot.hour],
                     &into.minute[minute],
                     &into.cost[slot.day],
                     &into.minuteCost[minute]};
    }
    return m_buckets;
}

// Tokens saturate at INT64_MAX instead of wrapping. The sign turns the same sum and cost into a
// removal when a deduplicated message is replaced.
void LogAggregator::addClaude(UsageAggregation& into, const ClaudeUsage& record, int sign) {
    Buckets& b = buckets(into, toUnixSeconds(record.date));
    std::int64_t tokens = record.input;
    tokens = saturatingAdd(tokens, record.output);
    tokens = saturatingAdd(tokens, record.cacheRead);
    tokens = saturatingAdd(tokens, record.cacheWrite);
    tokens *= sign;
    *b.day = saturatingAdd(*b.day, tokens);
    *b.hour = saturatingAdd(*b.hour, tokens);
    *b.minuteTokens = saturatingAdd(*b.minuteTokens, tokens);
    const double cost = record.cost() * sign;
    *b.cost += cost;
    *b.minuteCost += cost;
}

// The line counts only when payload.type is "token_count" and payload.info.last_token_usage is an
// object with a positive total_tokens, which is what the token buckets receive. A repeated
// payload, info or last_token_usage key replaces what an earlier one set.
bool LogAggregator::codexLine(element root, UsageAggregation& into) {
    simdjson::dom::object object;
    if (root.get_object().get(object))
        return false;
    std::string_view timestamp;
    bool hasTimestamp = false, isTokenCount = false, hasUsage = false;
    std::int64_t total = 0, cached = 0, input = 0, output = 0;
    for (auto [key, value] : object) {
        if (key == "timestamp") {
            hasTimestamp = stringValue(value, timestamp);
        } else if (key == "payload") {
            isTokenCount = hasUsage = false;
            simdjson::dom::object payload;
            if (value.get_object().get(payload))
                continue;
            for (auto [name, inner] : payload) {
                if (name == "type") {
                    std::string_view type;
                    isTokenCount = stringValue(inner, type) && type == "token_count";
                } else if (name == "info") {
                    hasUsage = false;
                    simdjson::dom::object info;
                    if (inner.get_object().get(info))
                        continue;
                    for (auto [infoKey, usageValue] : info) {
                        if (infoKey != "last_token_usage")
                            continue;
                        simdjson::dom::object usage;
                        hasUsage = !usageValue.get_object().get(usage);
                        if (!hasUsage)
                            continue;
                        total = cached = input = output = 0;
                        for (auto [countKey, number] : usage) {
                            if (countKey == "total_tokens")
                                total = readCount(number);
                            else if (countKey == "cached_input_tokens")
                                cached = readCount(number);
                            else if (countKey == "input_tokens")
                                input = readCount(number);
                            else if (countKey == "output_tokens")
                                output = readCount(number);
                        }
                    }
                }
            }
        }
    }
    if (!hasTimestamp || codePoints(timestamp) < 10 || !isTokenCount || !hasUsage || total <= 0)
        return false;
    auto date = JSONLines::parseDate(timestamp);
    if (!date)
        return false;
    std::int64_t uncached;
    // When input − cached overflows, the result saturates: with a negative cached the true
    // difference lies above INT64_MAX; otherwise it lies far below 0 and becomes 0.
    if (__builtin_sub_overflow(input, cached, &uncached))
        uncached = cached < 0 ? INT64_MAX : 0;
    uncached = std::max<std::int64_t>(uncached, 0);
    // Cost per million tokens: output at 10, uncached input at 1.25, cached input at 0.125.
    // Example: 1,000 output, 5,000 input and 3,000 cached give (10,000 + 2,500 + 375) / 1,000,000
    // = 0.012875.
    const double cost = (static_cast<double>(output) * 10.0 + static_cast<double>(uncached) * 1.25 +
                         static_cast<double>(cached) * 0.125) /
                        1'000'000.0;
    Buckets& b = buckets(into, toUnixSeconds(*date));
    *b.day = saturatingAdd(*b.day, total);
    *b.cost += cost;
    *b.hour = saturatingAdd(*b.hour, total);
    *b.minuteTokens = saturatingAdd(*b.minuteTokens, total);
    *b.minuteCost += cost;
    return true;
}

} // namespace lumetra
