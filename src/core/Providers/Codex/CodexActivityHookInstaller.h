#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::CodexActivityHookInstaller {

inline constexpr const char* scriptName = "lumetra-codex-notify.py";
inline constexpr const char* recordName = "codex-prev-notify.json";

// Codex's config.toml runs exactly our script, and nothing else, as its top-level notify program.
bool isInstalled();
// The command of the top-level notify entry; none when the file is missing, unreadable, not UTF-8, not
// safely readable, or has no such entry.
std::optional<std::vector<std::string>> currentNotifyArgv();
// Points notify at the deployed script, keeping the user's entry aside (installing), or puts that entry
// back (removing). True when the configuration now has the requested form, also when nothing had to
// change; false on any refusal or failure, and the configuration is then untouched.
bool edit(bool installing);

// The deployed script in the data folder.
std::filesystem::path scriptPath();
// The user's earlier notify entry, kept while ours is installed.
std::filesystem::path recordPath();

} // namespace lumetra::CodexActivityHookInstaller
