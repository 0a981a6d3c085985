/*
 * Mounts a size-limited tmpfs for a test, or records why the mount failed. It can fill the tmpfs
 * with a filler file until writes fail for lack of space, then delete that file to make room
 * again. The destructor unmounts only what the constructor mounted.
 */
#include "support/FullFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra::testing {

namespace {

constexpr const char* kFiller = ".filler";

} // namespace

FullFileSystem::FullFileSystem(fs::path at, std::size_t bytes) : m_at(std::move(at)) {
    std::error_code ignored;
    // Errors are ignored here, because a failed creation shows up as a mount failure instead.
    fs::create_directories(m_at, ignored);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", m_at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        m_failure = "a tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) + ")";
        return;
    }
    m_mounted = true;
}

FullFileSystem::~FullFileSystem() {
    if (m_mounted)
        ::umount2(m_at.c_str(), MNT_DETACH);
}

bool FullFileSystem::fill() {
    const fs::path filler = m_at / kFiller;
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Having no room even to create the filler file still counts as full.
    if (fd < 0)
        return errno == ENOSPC;
    const std::string block(4096, 'x');
    int error = 0;
    for (;;) {
        // Only a failed write ends the loop; a short write just loops again.
        if (::write(fd, block.data(), block.size()) < 0) {
            error = errno;
            break;
        }
    }
    // Page by page the last part of a page may still be free: take it byte by byte.
    while (error == ENOSPC && ::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    // Any errno other than ENOSPC reports that the file system would not fill.
    return error == ENOSPC;
}

void FullFileSystem::free() {
    std::error_code ignored;
    fs::remove(m_at / kFiller, ignored);
}

} // namespace lumetra::testing
