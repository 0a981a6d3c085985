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
// A bundled script or image: share/lumetra beside the executable (<exe dir>/../share/lumetra), the layout
// an installation and the build tree share. Nothing else counts: a folder named at build time may be gone,
// or made again by someone else, by the time the scripts found there are run.
std::optional<std::filesystem::path> resource(const std::string& name);
// `path` as a message shows it: "~/" and the rest when it lies in the home folder, else whole.
std::string forDisplay(const std::filesystem::path& path);
// The same with `home` as the home folder; an empty one names every path whole.
std::string forDisplay(const std::filesystem::path& path, const std::filesystem::path& home);
// The environment variable's value, or none when it is unset or empty.
std::optional<std::string> environment(const char* name);
// The environment variable's value when it is an absolute path, else none: a folder a tool lets the user
// move with a variable ($XDG_DATA_HOME, $CODEX_HOME, $CLAUDE_CONFIG_DIR).
std::optional<std::filesystem::path> environmentFolder(const char* name);

} // namespace lumetra::Paths
