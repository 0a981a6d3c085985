#pragma once

#include "core/Platform/Clock.h"
#include "core/Platform/NodePool.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumetra {

// The token use of one Claude message, as counted at its first logged line.
struct ClaudeUsage {
    Date date;
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t cacheRead = 0;
    std::int64_t cacheWrite = 0;
    std::optional<std::string> model;

    std::int64_t total() const { return input + output + cacheRead + cacheWrite; }
    // Estimated US dollars at the model family's prices.
    double cost() const;
};

// Lookup by string_view without building a string for every candidate line.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Message identifier -> the message's counted use.
// A cold scan makes one entry per message, by the ten thousand: their nodes come from a pool.
using ClaudeUsageMap = std::unordered_map<std::string, ClaudeUsage, TextHash, std::equal_to<>,
                                          NodePoolAllocator<std::pair<const std::string, ClaudeUsage>>>;

} // namespace lumetra
