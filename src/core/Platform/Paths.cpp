/*
 * Resolves the user's folders from the environment, with fallbacks. It also finds bundled files
 * relative to the running executable and shortens paths under the home folder for messages.
 */
#include "core/Platform/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace lumetra::Paths {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

fs::path home() {
    if (auto value = environment("HOME"))
        return *value;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    // With neither $HOME nor a password entry, the root folder stands in.
    return "/";
}

std::optional<fs::path> environmentFolder(const char* name) {
    if (auto value = environment(name); value && fs::path(*value).is_absolute())
        return fs::path(*value);
    return std::nullopt;
}

// A relative XDG value is ignored and the fallback under home is used.
static fs::path xdg(const char* variable, const char* fallback) {
    return environmentFolder(variable).value_or(home() / fallback);
}

fs::path applicationSupport() {
    return xdg("XDG_DATA_HOME", ".local/share");
}
fs::path configHome() {
    return xdg("XDG_CONFIG_HOME", ".config");
}

static std::optional<fs::path> installedRoot() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    // For example, /usr/bin/lumetra gives /usr/share/lumetra.
    return self.parent_path().parent_path() / "share" / "lumetra";
}

static std::optional<fs::path> fileIn(const fs::path& root, const std::string& name) {
    std::error_code ec;
    fs::path candidate = root / name;
    if (fs::is_regular_file(candidate, ec))
        return candidate;
    return std::nullopt;
}

std::optional<fs::path> resource(const std::string& name) {
    // There is no other root to try: an unreadable executable path, or a name that is not a
    // regular file there, gives none.
    if (auto root = installedRoot())
        return fileIn(*root, name);
    return std::nullopt;
}

std::string forDisplay(const std::filesystem::path& path) {
    return forDisplay(path, home());
}

std::string forDisplay(const std::filesystem::path& path, const std::filesystem::path& home) {
    std::filesystem::path folder = home.lexically_normal();
    // "/home/u/" normalises with an empty filename, so its parent "/home/u" is taken.
    if (!folder.has_filename()) // written with a trailing slash
        folder = folder.parent_path();
    // A relative path is shown whole. So is any path when home is empty or the root, where every
    // path would otherwise begin with "~/".
    if (!path.is_absolute() || folder.empty() || folder == folder.root_path())
        return path.string();
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder);
    // With home /home/u, "/home/u/.config/x" becomes "~/.config/x". "/home/u" itself gives "." and
    // "/home/uv/x" gives "../uv/x", and both are shown whole.
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return path.string();
    return "~/" + relative.string();
}

} // namespace lumetra::Paths
