#pragma once

#include <filesystem>

namespace lumetra::ClaudePaths {

// Claude Code's own folder, as Claude Code finds it: $CLAUDE_CONFIG_DIR when it is an absolute path, else
// ".claude" in the user's home folder. Transcripts, settings and the credential all live there.
std::filesystem::path home();
// The same folder for another home folder (the usage history is given its home).
std::filesystem::path home(const std::filesystem::path& userHome);
// The transcripts, "projects" in that folder.
std::filesystem::path projects(const std::filesystem::path& userHome);
// Claude Code's user settings, "settings.json" in that folder.
std::filesystem::path settingsFile();
// The sign-in where no keychain exists, ".credentials.json" in that folder.
std::filesystem::path credentialsFile();

} // namespace lumetra::ClaudePaths
