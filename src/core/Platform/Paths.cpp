#include "Platform/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra::Paths {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

fs::path home() {
    if (auto value = environment("HOME"))
        return *value;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

static fs::path xdg(const char* variable, const char* fallback) {
    if (auto value = environment(variable); value && fs::path(*value).is_absolute())
        return *value;
    return home() / fallback;
}

fs::path applicationSupport() { return xdg("XDG_DATA_HOME", ".local/share"); }
fs::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> resource(const std::string& name) {
    std::error_code ec;
    std::vector<fs::path> roots;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        roots.push_back(self.parent_path().parent_path() / "share" / "lumetra");
    roots.emplace_back(LUMETRA_SOURCE_RESOURCES);
    for (const auto& root : roots) {
        fs::path candidate = root / name;
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

} // namespace lumetra::Paths
