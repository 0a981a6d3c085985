#pragma once

#include <filesystem>

namespace lumetra::CodexPaths {

// Codex's own folder, as the Codex CLI finds it: $CODEX_HOME when it is an absolute path, else ~/.codex.
std::filesystem::path home();
// The same folder for another home folder (the usage history is given its home).
std::filesystem::path home(const std::filesystem::path& userHome);
// Codex's user configuration, "config.toml" in that folder.
std::filesystem::path configFile();

} // namespace lumetra::CodexPaths
