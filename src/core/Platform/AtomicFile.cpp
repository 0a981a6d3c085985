#include "core/Platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {

namespace {

constexpr std::size_t kRandomDigits = 16;

std::string temporaryName(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[kRandomDigits + 2];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(rng()));
    return (path.parent_path() / ("." + path.filename().string() + suffix + ".tmp")).string();
}

// Whether `name` is exactly what temporaryName gives for a file named `target`.
bool isTemporaryOf(std::string_view name, const std::string& target) {
    const std::string_view tail = ".tmp";
    if (name.size() != 1 + target.size() + 1 + kRandomDigits + tail.size() || name[0] != '.' ||
        name.substr(1, target.size()) != target || name[1 + target.size()] != '.' || !name.ends_with(tail))
        return false;
    for (char c : name.substr(target.size() + 2, kRandomDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// A writer holds a lock on its temporary until the rename, and the kernel lets go of it when the writer
// dies, however it dies. So a temporary of ours that nobody holds was left by a killed write (or a power
// cut) and can go; one another process or thread is still writing is held and stays. Nothing but a
// regular file of ours named exactly as we name them is ever removed.
void removeLeftovers(const std::filesystem::path& path) {
    const std::string target = path.filename().string();
    DIR* folder = ::opendir(path.parent_path().empty() ? "." : path.parent_path().c_str());
    if (!folder)
        return;
    const int dirFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemporaryOf(entry->d_name, target))
            continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// A new temporary for `path`, open for writing and locked as above; -1 when it cannot be made.
int createTemporary(const std::filesystem::path& path, std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        name = temporaryName(path);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue; // a name another writer drew too
        if (fd < 0)
            return -1;
        // Between the open and the lock another writer's clean-up may take the new file for a leftover:
        // it then holds the lock, or has already unlinked the file. Start again under another name.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::fstat(fd, &st) != 0 || st.st_nlink > 0)
                return fd;
        } else if (errno != EWOULDBLOCK) {
            return fd; // a file system without locks: written all the same, only never taken for a leftover
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool readOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// The final target of a symbolic link at `path`, or why it cannot be written in its place (`readOnlyTarget`
// set when that is because the target is read-only).
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path, std::string& refusal,
                                                bool& readOnlyTarget) {
    const std::string prefix = path.string() + " is a symbolic link";
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        const int error = errno;
        refusal = prefix + (error == ENOENT ? " to a file that does not exist"
                                            : std::string(": ") + std::strerror(error));
        return std::nullopt;
    }
    std::filesystem::path target(resolved);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = prefix + " to " + target.string() + ", which is not a regular file";
        return std::nullopt;
    }
    if (readOnly(st)) {
        readOnlyTarget = true;
        refusal = prefix + " to " + target.string() + ", which is read-only";
        return std::nullopt;
    }
    if (::access(target.c_str(), W_OK) != 0) {
        refusal =
            prefix + " to " + target.string() + ", which cannot be written (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    return target;
}

} // namespace

AtomicFile::AtomicFile(std::filesystem::path path, std::optional<mode_t> mode, Files::Sync sync,
                       ReadOnlyFile readOnlyFile)
    : m_path(std::move(path)), m_sync(sync) {
    struct stat link {};
    if (::lstat(m_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::string refusal;
        auto target = linkTarget(m_path, refusal, m_refusedReadOnly);
        if (!target) {
            fail(std::move(refusal));
            return;
        }
        m_path = std::move(*target);
    }
    struct stat existing {};
    if (::stat(m_path.c_str(), &existing) == 0) {
        if (readOnlyFile == ReadOnlyFile::keep && S_ISREG(existing.st_mode) && readOnly(existing)) {
            m_refusedReadOnly = true;
            fail(m_path.string() + " is read-only");
            return;
        }
        if (!mode)
            m_mode = existing.st_mode & 07777;
        if (existing.st_uid != ::geteuid())
            m_owner = existing.st_uid;
        if (existing.st_gid != ::getegid())
            m_group = existing.st_gid;
    }
    if (mode)
        m_mode = *mode;
    removeLeftovers(m_path);
    m_fd = createTemporary(m_path, m_temporary);
    m_ok = m_fd >= 0;
    if (!m_ok) {
        m_error = errno;
        m_failure = m_temporary + ": " + std::strerror(m_error);
        return;
    }
    // The lock goes with the last descriptor of the open file: this one keeps it over the close that
    // commit() checks, until the rename is done.
    m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::write(std::string_view data) {
    if (m_ok && !Files::writeAll(m_fd, data)) {
        m_error = errno;
        m_failure = m_temporary + ": " + std::strerror(m_error);
        m_ok = false;
    }
    return m_ok;
}

std::optional<Files::FileStat> AtomicFile::status() const {
    struct stat st {};
    if (!m_ok || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return Files::fromStat(st);
}

bool AtomicFile::commit() {
    if (!m_ok) {
        discard();
        return false;
    }
    // Another user's file stays theirs or is not replaced at all; a group we cannot give it is not
    // worth refusing the write for. The owner goes first: changing it clears set-id bits.
    if (m_owner && ::fchown(m_fd, *m_owner, static_cast<gid_t>(-1)) != 0) {
        m_error = errno;
        fail(m_path.string() + " belongs to another user, who would lose it (" + std::strerror(errno) + ")");
        return false;
    }
    if (m_group)
        (void)::fchown(m_fd, static_cast<uid_t>(-1), *m_group);
    bool ok = ::fchmod(m_fd, m_mode) == 0 && (m_sync == Files::Sync::cache || ::fsync(m_fd) == 0);
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok || ::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        m_error = errno;
        m_failure = m_path.string() + ": " + std::strerror(m_error);
        m_ok = false;
        ::unlink(m_temporary.c_str());
        releaseLock();
        return false;
    }
    releaseLock();
    m_ok = false; // committed: nothing more goes into it, and nothing is left to remove
    return true;
}

void AtomicFile::releaseLock() {
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

void AtomicFile::fail(std::string reason) {
    discard();
    m_ok = false;
    m_failure = std::move(reason);
}

void AtomicFile::discard() {
    if (m_fd < 0)
        return;
    ::unlink(m_temporary.c_str());
    ::close(m_fd);
    m_fd = -1;
    releaseLock();
    m_ok = false;
}

} // namespace lumetra
