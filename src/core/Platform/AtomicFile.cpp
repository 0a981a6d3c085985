#include "core/Platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {

namespace {

std::string temporaryName(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(rng()));
    return (path.parent_path() / ("." + path.filename().string() + suffix + ".tmp")).string();
}

// The final target of a symbolic link at `path`, or why it cannot be written in its place.
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path, std::string& refusal) {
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
    // A file without any write bit is read-only on purpose, even for root, whom access() lets through.
    if ((st.st_mode & 0222) == 0) {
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

AtomicFile::AtomicFile(std::filesystem::path path, std::optional<mode_t> mode, Files::Sync sync)
    : m_path(std::move(path)), m_sync(sync) {
    struct stat link {};
    if (::lstat(m_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::string refusal;
        auto target = linkTarget(m_path, refusal);
        if (!target) {
            fail(std::move(refusal));
            return;
        }
        m_path = std::move(*target);
    }
    struct stat existing {};
    if (::stat(m_path.c_str(), &existing) == 0) {
        if (!mode)
            m_mode = existing.st_mode & 07777;
        if (existing.st_uid != ::geteuid())
            m_owner = existing.st_uid;
        if (existing.st_gid != ::getegid())
            m_group = existing.st_gid;
    }
    if (mode)
        m_mode = *mode;
    m_temporary = temporaryName(m_path);
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    m_ok = m_fd >= 0;
    if (!m_ok)
        m_failure = m_temporary + ": " + std::strerror(errno);
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::write(std::string_view data) {
    m_ok = m_ok && Files::writeAll(m_fd, data);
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
        fail(m_path.string() + " belongs to another user, who would lose it (" + std::strerror(errno) + ")");
        return false;
    }
    if (m_group)
        (void)::fchown(m_fd, static_cast<uid_t>(-1), *m_group);
    bool ok = ::fchmod(m_fd, m_mode) == 0 && (m_sync == Files::Sync::cache || ::fsync(m_fd) == 0);
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok || ::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        m_failure = m_path.string() + ": " + std::strerror(errno);
        m_ok = false;
        ::unlink(m_temporary.c_str());
        return false;
    }
    m_ok = false; // committed: nothing more goes into it, and nothing is left to remove
    return true;
}

void AtomicFile::fail(std::string reason) {
    discard();
    m_ok = false;
    m_failure = std::move(reason);
}

void AtomicFile::discard() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    m_ok = false;
    ::unlink(m_temporary.c_str());
}

} // namespace lumetra
