#pragma once

#include "core/Models/UsageSnapshot.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

// Decodes journal lines into snapshots on the hot read path. Accepts and rejects exactly what
// nlohmann parsing plus UsageSnapshot::fromJson does; a line the fast parser refuses is retried on
// that slower path, so the two can never disagree on what is skipped. Not shareable between threads.
class JournalDecoder {
public:
    // Bytes that must be readable after any text handed to the decoder.
    static constexpr size_t kPadding = 64;

    JournalDecoder();
    ~JournalDecoder();
    JournalDecoder(const JournalDecoder&) = delete;
    JournalDecoder& operator=(const JournalDecoder&) = delete;

    // Appends kPadding zero bytes to `bytes` and returns a view of the original content.
    static std::string_view pad(std::string& bytes);

    // One JSON document (surrounding JSON white space allowed), as JSONLines' decoder reads it.
    std::optional<UsageSnapshot> decode(std::string_view piece);
    // The same into a fresh snapshot; on failure `into` holds no meaningful value.
    bool decode(std::string_view piece, UsageSnapshot& into);
    // Every decodable line of `text`, split and trimmed as JSONLines::forEachLine does.
    void decodeLines(std::string_view text, std::vector<UsageSnapshot>& into);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

} // namespace lumetra
