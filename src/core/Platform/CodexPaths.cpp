/*
 * Derives a tool's home folder from an environment variable accepted by Paths::environmentFolder,
 * else a dot-folder in the home folder, and its configuration file.
 */
#include "core/Platform/CodexPaths.h"

#include "core/Platform/Paths.h"

namespace fs = std::filesystem;

namespace lumetra::CodexPaths {

fs::path home(const fs::path& userHome) {
    return Paths::environmentFolder("CODEX_HOME").value_or(userHome / ".codex");
}

fs::path home() {
    return home(Paths::home());
}

fs::path configFile() {
    return home() / "config.toml";
}

} // namespace lumetra::CodexPaths
