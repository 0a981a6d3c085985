#pragma once

#include "core/Platform/Files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumetra {

// A file written through a temporary file in the same folder and put in place by commit(), with fsync
// first unless it is a cache. Until then the file at the path stays as it was; without a commit the
// temporary goes when this does, and one left by a write that was killed goes with the next write of
// the same file. Without a mode an existing file keeps its permission bits (and its owner
// where that differs from ours), and a new one gets 0644.
//
// A path that is a symbolic link (people keep other tools' settings as links into a dotfiles folder) is
// written at the link's final target, so the link stays and the target gets the change. A link whose
// target is missing, is no regular file, is read-only or cannot be written is refused: nothing is
// touched and failure() says why.
//
// Read-only means that the file's owner may not write it (its owner write bit is clear): someone made it
// so on purpose, and root, whom the system lets write it all the same, leaves it too.
class AtomicFile {
public:
    // What becomes of a read-only regular file at the path itself: our own files are replaced as any
    // other, another program's are refused and left as they are.
    enum class ReadOnlyFile { replace, keep };

    explicit AtomicFile(std::filesystem::path path, std::optional<mode_t> mode = std::nullopt,
                        Files::Sync sync = Files::Sync::durable,
                        ReadOnlyFile readOnly = ReadOnlyFile::replace);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False once anything failed, the opening included; later writes and the commit then do nothing.
    bool write(std::string_view data);
    // The attributes of what was written so far, as the file will have them once committed (the rename
    // keeps them): unlike a look at the path afterwards, never another writer's file. None once anything
    // failed.
    std::optional<Files::FileStat> status() const;
    bool commit();
    // Why the write was refused or failed, fit for a log line; empty while all is well.
    const std::string& failure() const { return m_failure; }
    // The error number of that failure; 0 while all is well, or when the write was refused by us (a link
    // that cannot be written through, a read-only file kept).
    int error() const { return m_error; }
    // Whether the write was refused because the file (or a link's target) is read-only.
    bool refusedReadOnly() const { return m_refusedReadOnly; }

private:
    void discard();
    void fail(std::string reason);
    void releaseLock();

    std::filesystem::path m_path;
    std::string m_temporary;
    std::string m_failure;
    int m_error = 0;
    mode_t m_mode = 0644;
    std::optional<uid_t> m_owner; // set when the file being replaced belongs to someone else
    std::optional<gid_t> m_group;
    Files::Sync m_sync;
    int m_fd = -1;
    int m_lockFd = -1; // the same open file, so that its lock outlives the checked close of m_fd
    bool m_ok = false;
    bool m_refusedReadOnly = false;
};

} // namespace lumetra
