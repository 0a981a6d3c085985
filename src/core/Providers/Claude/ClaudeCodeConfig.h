#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::ClaudeCodeConfig {

// Claude Code's user settings: "settings.json" in Claude Code's folder (ClaudePaths).
std::filesystem::path settingsPath();
// The bytes as a JSON object; none when they are not JSON or the top level is not an object.
std::optional<nlohmann::json> parseObject(std::string_view bytes);
// The settings file read and parsed; none when missing, unreadable or not a JSON object.
std::optional<nlohmann::json> readSettings();
// Pretty-printed with sorted keys, as Claude Code's settings are rewritten; none when it cannot be encoded.
std::optional<std::string> serialise(const nlohmann::json& settings);
// `text` between POSIX single quotes, each ' written as '\'' so that no character can end the quoting.
std::string shellQuote(std::string_view text);

} // namespace lumetra::ClaudeCodeConfig
