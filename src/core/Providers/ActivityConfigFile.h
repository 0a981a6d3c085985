#pragma once

#include "core/Platform/AtomicFile.h"

#include <filesystem>
#include <memory>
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

// Another tool's file opened for replacing, its folder made first; a link is followed to its target. None,
// with a warning that says why, when it cannot be written (a link to a missing or read-only file, say):
// open it before making any backup, so that a refusal leaves nothing behind.
std::unique_ptr<AtomicFile> open(const std::filesystem::path& path);
// Writes and commits what `open` gave; false, with a warning, on a failure.
bool commit(AtomicFile& file, std::string_view data, const std::filesystem::path& path);

// "<path>.lumetra-activity-backup".
std::filesystem::path backupPath(const std::filesystem::path& path);

} // namespace lumetra::ActivityConfigFile
