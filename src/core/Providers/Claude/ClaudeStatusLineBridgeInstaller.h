#pragma once

#include "core/Providers/Claude/ClaudeBridgeStatus.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lumetra::ClaudeStatusLineBridgeInstaller {

// A status-line command is ours when it contains this text anywhere.
inline constexpr std::string_view marker = "lumetra-claude-statusline-bridge";
inline constexpr const char* scriptName = "lumetra-claude-statusline-bridge.py";

struct Outcome {
    ClaudeBridgeStatus status;
    std::string message; // one fixed sentence for the user
};

// Read from Claude Code's settings and the restoration record each time; nothing is kept in memory.
ClaudeBridgeStatus currentStatus();
// Deploys the bridge script and makes it Claude Code's status line, saving a foreign status line first.
Outcome install();
// Removes the bridge and puts the saved status line back.
Outcome uninstall();

// The deployed script in the data folder.
std::filesystem::path scriptPath();
// "claude-prev-statusline.json" in the data folder.
std::filesystem::path restorationRecordPath();
// Claude Code's settings with ".lumetra-backup" appended.
std::filesystem::path backupPath();
// The installed status-line command for a script path: python3 and the path, shell-quoted.
std::string command(const std::filesystem::path& script);

namespace testing {
// Runs at the start of every guarded settings write, after the settings were read, so that a test can
// change the file in between. An empty function removes it.
void setBeforeGuardedWrite(std::function<void()> hook);
} // namespace testing

} // namespace lumetra::ClaudeStatusLineBridgeInstaller
