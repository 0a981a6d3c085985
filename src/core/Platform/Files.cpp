/*
 * Provides POSIX file helpers: complete writes, bounded reads of regular files, atomic replacement
 * through AtomicFile, exclusive creation and stat wrappers. read() builds on openRegular, which
 * refuses anything but a regular file before any byte is read. writeAtomic hands AtomicFile's
 * error back through errno.
 */
#include "core/Platform/Files.h"

#include "core/Platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra::Files {

bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // write may take fewer bytes than asked, or be interrupted by a signal; the loop resumes
        // where it stopped and retries on EINTR.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

OpenedFile openRegular(const fs::path& path) {
    OpenedFile result;
    // Non-blocking so that a FIFO opens at once and is then refused; no controlling terminal from a tty.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        // A missing file, or a missing folder on the way, counts as missing with no reason; any
        // other open error keeps its text.
        result.status = (error == ENOENT || error == ENOTDIR) ? ReadStatus::missing : ReadStatus::error;
        if (result.status == ReadStatus::error)
            result.reason = std::strerror(error);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.reason = std::strerror(errno);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        ::close(fd);
        return result;
    }
    // Once the file is known to be regular, blocking reads are restored.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.fd = fd;
    result.status = ReadStatus::ok;
    result.size = static_cast<std::uint64_t>(st.st_size);
    return result;
}

ReadResult read(const fs::path& path, std::uint64_t maxBytes) {
    ReadResult result;
    OpenedFile file = openRegular(path);
    if (file.fd < 0) {
        result.status = file.status;
        result.reason = std::move(file.reason);
        return result;
    }
    int fd = file.fd;
    // Every failure path closes the descriptor and drops any partial data, so a failed read never
    // returns a fragment.
    auto fail = [&](std::string reason) {
        ::close(fd);
        result.data.clear();
        result.reason = std::move(reason);
        return result;
    };
    auto tooLarge = [&] {
        result.tooLarge = true;
        return fail("larger than " + std::to_string(maxBytes) + " bytes");
    };
    // The size from fstat refuses an oversized file before reading; the check in the loop catches
    // one that grew after the fstat.
    if (file.size > maxBytes)
        return tooLarge();
    result.data.reserve(static_cast<size_t>(file.size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        if (n == 0)
            break;
        result.data.append(buffer, static_cast<size_t>(n));
        if (result.data.size() > maxBytes)
            return tooLarge();
    }
    ::close(fd);
    result.status = ReadStatus::ok;
    return result;
}

bool writeAtomic(const fs::path& path, std::string_view data, std::optional<mode_t> mode) {
    return writeAtomic(path, std::vector<std::string_view>{data}, mode);
}

bool writeAtomic(const fs::path& path, const std::vector<std::string_view>& pieces,
                 std::optional<mode_t> mode) {
    // A failed write makes later writes and the commit do nothing, so only the commit's result
    // needs checking.
    AtomicFile file(path, mode);
    for (std::string_view piece : pieces)
        file.write(piece);
    if (file.commit())
        return true;
    // The clean-up after the failure may have set errno to something else: callers report the cause.
    errno = file.error() != 0 ? file.error() : EACCES;
    return false;
}

bool writeIfAbsent(const fs::path& path, std::string_view data, mode_t mode) {
    // O_EXCL with O_CREAT fails when anything exists at the path, a symbolic link included, so an
    // existing file is never overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode); // the umask must not widen or narrow what was asked for
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // On a failed write, sync or close, the partly written file is unlinked; O_EXCL ensures it is
    // one this call created.
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

std::optional<FileStat> stat(const fs::path& path) {
    struct stat st {};
    // stat follows symbolic links while exists uses lstat, so a dangling link exists but has no
    // stat.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

FileStat fromStat(const struct ::stat& st) {
    FileStat result;
    result.size = static_cast<std::uint64_t>(st.st_size);
    result.modified = Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    result.inode = st.st_ino;
    result.device = st.st_dev;
    // Only the permission, setuid, setgid and sticky bits are kept; the file type goes to
    // `regular`.
    result.mode = st.st_mode & 07777;
    result.regular = S_ISREG(st.st_mode);
    return result;
}

bool exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool remove(const fs::path& path) {
    // A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace lumetra::Files
