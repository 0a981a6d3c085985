#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace lumetra::ClaudeActivityHookInstaller {

inline constexpr const char* scriptName = "lumetra-activity.py";

// Claude Code hook event and the activity state its hook records, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> hookEvents{{
    {"UserPromptSubmit", "working"},
    {"Stop", "done"},
}};

// Both hooks are present in Claude Code's settings.
bool isInstalled();
// Turns the hooks on (deploying the script first) or off; true when the settings now have that form.
bool setInstalled(bool installed);

// The deployed script in the data folder.
std::filesystem::path scriptPath();
// The hook command for a state: python3, the quoted script path, "claude", the state and a comment.
std::string command(std::string_view state);

} // namespace lumetra::ClaudeActivityHookInstaller
