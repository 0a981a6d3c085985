#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::ActivityConfigFile {

// Writes another tool's configuration file only when it still holds exactly `replacing` (the bytes the
// caller read before editing; none when the file was absent then). The first write over an existing file
// leaves a one-time backup beside it, "<name>.lumetra-activity-backup", mode 0600, never replaced. The
// target's folder is created when missing and an existing file keeps its permission bits. False on a
// refusal or any failure; nothing is written then.
bool write(std::string_view data, const std::filesystem::path& path,
           const std::optional<std::string>& replacing);

// "<path>.lumetra-activity-backup".
std::filesystem::path backupPath(const std::filesystem::path& path);

} // namespace lumetra::ActivityConfigFile
