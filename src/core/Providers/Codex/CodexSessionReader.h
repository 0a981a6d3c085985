#pragma once

#include "core/Platform/Clock.h"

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

// The newest turn context of the sessions under `directory` (CodexSessionCache keeps the result).
std::optional<Live> read(const std::filesystem::path& directory, Date now);

} // namespace lumetra::CodexSessionReader
