#pragma once

#include "core/Platform/AtomicFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::ActivityConfigFile {

// The most read of any file of another program (or a copy of one): real settings files are kilobytes, and
// one past this is not read, rewritten or backed up whole, nor held in memory on every refresh.
inline constexpr std::uint64_t kMaxBytes = 16 * 1024 * 1024;

// Another program's file read whole. One larger than kMaxBytes is an error (with a warning the first time
// it is met): the callers then change nothing.
Files::ReadResult read(const std::filesystem::path& path);

// How a write of another program's file ended.
enum class Written {
    yes,
    readOnly, // the file (or a link's target) is read-only and was left as it is; the log says so
    no,       // it changed since it was read, or could not be written
};

// Writes another tool's configuration file only when it still holds exactly `replacing` (the bytes the
// caller read before editing; none when the file was absent then). The first write over an existing file
// leaves a one-time backup beside it, "<name>.lumetra-activity-backup", mode 0600, never replaced. The
// target's folder is created when missing and an existing file keeps its permission bits. Nothing is
// written unless it says yes.
Written write(std::string_view data, const std::filesystem::path& path,
              const std::optional<std::string>& replacing);

// Another tool's file opened for replacing, its folder made first; a link is followed to its target.
struct Opened {
    // None, with a warning that says why, when it cannot be written (read-only, a link to a missing file):
    // open it before making any backup, so that a refusal leaves nothing behind.
    std::unique_ptr<AtomicFile> file;
    bool readOnly = false; // refused because the user made it read-only
};
Opened open(const std::filesystem::path& path);
// Writes and commits what `open` gave; false, with a warning, on a failure.
bool commit(AtomicFile& file, std::string_view data, const std::filesystem::path& path);

// Makes the one-time backup `backup` of a file holding `bytes`, owner-only, unless one is there already
// (it is never replaced, nor read). False when it cannot be made or what is there cannot be opened.
bool keepBackup(const std::filesystem::path& backup, const std::string& bytes);

// An edit of `file` by `who` ("Activity hooks", "Codex notify hook") was given up: the user is told only
// that it could not be made, so the log says which file and why. Always false, for the caller to return.
bool refuse(std::string_view who, const std::filesystem::path& file, std::string_view why);

// "<path>.lumetra-activity-backup".
std::filesystem::path backupPath(const std::filesystem::path& path);

} // namespace lumetra::ActivityConfigFile
