#pragma once

#include "Platform/Clock.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lumetra::CodexSessionReader {

// The newest turn context of the recently active Codex sessions.
struct Live {
    std::optional<std::string> model;
    std::optional<std::string> effort; // lower case, one of the five known levels
    std::optional<std::string> serviceTier;
    std::optional<Date> capturedAt;
    // Another session active in the last 15 minutes ran with other settings.
    bool isMixed = false;

    bool operator==(const Live&) const = default;
};

// The newest turn context under ~/.codex/sessions, read at most once a minute; a blank result is
// cached like any other.
std::optional<Live> latest(const Clock& clock = SystemClock::shared());
// The cached result while its turn context is at most an hour old. Never touches the disk.
std::optional<Live> cachedLatest(const Clock& clock = SystemClock::shared());
// The read itself, over any folder, without the cache.
std::optional<Live> read(const std::filesystem::path& directory, Date now);
// Empties the cache (tests).
void resetCache();

} // namespace lumetra::CodexSessionReader
