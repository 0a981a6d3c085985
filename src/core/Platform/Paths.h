#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumetra::Paths {

// The user's home folder: $HOME, else the password database.
std::filesystem::path home();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::filesystem::path applicationSupport();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path configHome();
// Where the bundled scripts and images live: the installed share/lumetra beside the executable, then
// the source tree's resources folder. The first that holds `name` wins.
std::optional<std::filesystem::path> resource(const std::string& name);
// The installed share/lumetra beside the executable only, without the source tree's fallback.
std::optional<std::filesystem::path> installedResource(const std::string& name);
// The environment variable's value, or none when it is unset or empty.
std::optional<std::string> environment(const char* name);
// The environment variable's value when it is an absolute path, else none: a folder a tool lets the user
// move with a variable ($XDG_DATA_HOME, $CODEX_HOME, $CLAUDE_CONFIG_DIR).
std::optional<std::filesystem::path> environmentFolder(const char* name);

} // namespace lumetra::Paths
