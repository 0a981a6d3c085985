/*
 * Locates Codex's folder, taken from CODEX_HOME only when that is an absolute path and otherwise
 * .codex under the home folder, and the config.toml inside it.
 */
#include "Providers/Codex/CodexPaths.h"

#include "Platform/Paths.h"

namespace fs = std::filesystem;

namespace lumetra::CodexPaths {

fs::path home() {
    if (auto value = Paths::environment("CODEX_HOME"); value && fs::path(*value).is_absolute())
        return *value;
    return Paths::home() / ".codex";
}

fs::path configFile() {
    return home() / "config.toml";
}

} // namespace lumetra::CodexPaths
