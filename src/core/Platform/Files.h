#pragma once

#include "core/Platform/Clock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct stat;

namespace lumetra::Files {

enum class ReadStatus { ok, missing, error };

struct ReadResult {
    ReadStatus status = ReadStatus::error;
    std::string data;
    std::string reason;    // why an error happened, fit for a log line; empty otherwise
    bool tooLarge = false; // the error is a file past the reader's limit
    bool ok() const { return status == ReadStatus::ok; }
};

// A descriptor open for reading on a regular file; the caller closes it.
struct OpenedFile {
    int fd = -1;
    ReadStatus status = ReadStatus::error;
    std::uint64_t size = 0; // at the time of opening
    std::string reason;     // as in ReadResult
};

struct FileStat {
    std::uint64_t size = 0;
    Date modified; // with the fraction of a second
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    mode_t mode = 0; // permission bits only
    bool regular = false;
};

// Opens a file for reading without ever waiting: a FIFO would block the open (and a device or socket
// is no file to read whole), so anything but a regular file at the path is refused as an error.
// "missing" only when nothing is at the path.
OpenedFile openRegular(const std::filesystem::path& path);
// Reads a whole regular file, as openRegular opens it. `maxBytes` refuses larger files.
ReadResult read(const std::filesystem::path& path, std::uint64_t maxBytes = UINT64_MAX);
// Writes all of `data` to an open descriptor, going on after interruptions. False on an error.
bool writeAll(int fd, std::string_view data);
// Writes through a temporary file in the same folder, fsync and rename; the old file stays on failure.
// Without a mode an existing file keeps its permission bits, and a new one gets 0644. On failure errno
// holds the cause (EACCES for a link we refuse to write through).
bool writeAtomic(const std::filesystem::path& path, std::string_view data,
                 std::optional<mode_t> mode = std::nullopt);
// Whether a write waits for the disk: a cache that can be built again from its sources need not, as the
// rename still never shows a half-written file to a running reader, and after a crash its reader rejects
// whatever it finds incomplete.
enum class Sync { durable, cache };
// The same with the pieces written one after the other.
bool writeAtomic(const std::filesystem::path& path, const std::vector<std::string_view>& pieces,
                 std::optional<mode_t> mode = std::nullopt);
// Creates the file only when nothing is at the path; never replaces. Returns whether it wrote.
bool writeIfAbsent(const std::filesystem::path& path, std::string_view data, mode_t mode = 0600);
std::optional<FileStat> stat(const std::filesystem::path& path);
// The same facts from a stat record already at hand.
FileStat fromStat(const struct ::stat& st);
bool exists(const std::filesystem::path& path);
bool remove(const std::filesystem::path& path);

} // namespace lumetra::Files
