/*
 * Derives a tool's configuration folder and the files inside it: the folder comes from an
 * environment variable when Paths::environmentFolder accepts it, else a dot-folder in the home
 * folder.
 */
#include "core/Platform/ClaudePaths.h"

#include "core/Platform/Paths.h"

namespace fs = std::filesystem;

namespace lumetra::ClaudePaths {

fs::path home(const fs::path& userHome) {
    return Paths::environmentFolder("CLAUDE_CONFIG_DIR").value_or(userHome / ".claude");
}

fs::path home() {
    return home(Paths::home());
}

fs::path projects(const fs::path& userHome) {
    return home(userHome) / "projects";
}

fs::path settingsFile() {
    return home() / "settings.json";
}

fs::path credentialsFile() {
    return home() / ".credentials.json";
}

} // namespace lumetra::ClaudePaths
