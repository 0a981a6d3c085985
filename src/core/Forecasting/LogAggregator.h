#pragma once

#include "core/Forecasting/UsageAggregation.h"
#include "core/Forecasting/UsageCalendar.h"
#include "core/Platform/HugePages.h"

#include <simdjson.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace lumetra {

// Turns Claude Code transcripts and Codex session logs into usage buckets. One per worker thread: it owns
// a reusable JSON parser, a read buffer and a calendar whose hour it remembers. Lines are parsed with
// simdjson's DOM parser, which picks the widest SIMD kernel of the running CPU (the header-only
// On-Demand front end would be compiled for the baseline CPU here).
class LogAggregator {
public:
    enum class Kind { claude, codex };

    // Lines longer than this are skipped (and counted) so that memory stays bounded by it.
    static constexpr std::size_t kDefaultMaxLineBytes = 16u << 20;

    explicit LogAggregator(const std::string& zoneIdentifier,
                           std::size_t maxLineBytes = kDefaultMaxLineBytes);
    ~LogAggregator();

    // Aggregates every line of `text` (complete lines). Claude messages already in `into.seen` are
    // recognised, so that a message that grows is counted once.
    void aggregateText(Kind kind, std::string_view text, UsageAggregation& into);

    struct FileResult {
        bool ok = false;            // false: the file could not be opened or read
        std::int64_t end = 0;       // offset just past the last newline consumed
        bool consumedLines = false; // some complete line was found after the offset
        int error = 0;              // errno of the open, seek or read that failed
    };
    // Reads the file from `offset` to its end in large pieces and aggregates every complete line; an
    // unfinished last line is left for a later read. On failure `into` holds partial results: discard it.
    FileResult aggregateFile(Kind kind, const std::filesystem::path& path, std::int64_t offset,
                             UsageAggregation& into);

    // UTF-8 with every invalid sequence replaced by U+FFFD, as a lenient decoder reads it.
    static void repairUTF8(const char* data, std::size_t length, std::string& out);

    // Lines skipped for their length since this aggregator was made.
    std::int64_t skippedLongLines() const { return m_skippedLongLines; }

private:
    void region(Kind kind, const char* begin, const char* end, const char* capacityEnd,
                UsageAggregation& into);
    void line(Kind kind, const char* begin, std::size_t length, std::size_t capacity, UsageAggregation& into);
    bool claudeLine(simdjson::dom::element root, UsageAggregation& into);
    bool codexLine(simdjson::dom::element root, UsageAggregation& into);
    void addClaude(UsageAggregation& into, const ClaudeUsage& record, int sign);
    struct Buckets {
        const UsageAggregation* into = nullptr;
        std::int64_t minute = 0;
        std::int64_t* day = nullptr;
        std::int64_t* hour = nullptr;
        std::int64_t* minuteTokens = nullptr;
        double* cost = nullptr;
        double* minuteCost = nullptr;
    };
    Buckets& buckets(UsageAggregation& into, double unix);
    void ensureBuffer(std::size_t bytes);

    std::size_t m_maxLineBytes;
    UsageCalendar m_calendar;
    std::unique_ptr<simdjson::dom::parser> m_parser;
    HugePages::Block m_buffer;
    std::size_t m_bufferSize = 0;
    std::string m_repaired;
    std::int64_t m_skippedLongLines = 0;
    Buckets m_buckets; // those of the minute last counted, for the aggregation read into now
};

} // namespace lumetra
