#pragma once

#include "core/Platform/Clock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lumetra {

// Claude's newest model and effort level as found at the ends of Claude Code's newest transcripts.
struct ClaudeModelContext {
    std::string id; // exactly as the transcript gives it; never empty
    Date at;
    std::optional<std::string> effort; // "low", "medium", "high", "xhigh" or "max"
    bool isMixed = false;              // recently active transcripts disagree on model or effort

    bool operator==(const ClaudeModelContext&) const = default;

    static constexpr std::uint64_t kChunkBytes = 262144;
    static constexpr int kMaxChunks = 16; // so at most the last 4 MiB of a transcript is read
    static constexpr std::size_t kMaxFiles = 20;
    static constexpr double kMixedWindowSeconds = 900;

    // The newest usable assistant line at the end of one transcript; `isMixed` is always false.
    static std::optional<ClaudeModelContext> tailContext(const std::filesystem::path& file);
    // The newest context among the 20 most recently modified transcripts below `projectsFolder`
    // (sub-agent transcripts left out), with `isMixed` judged against those active in the last 15 min.
    static std::optional<ClaudeModelContext> newest(const std::filesystem::path& projectsFolder, Date now);
};

} // namespace lumetra
