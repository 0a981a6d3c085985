/*
 * Maps a regular file read-only for the object's lifetime. Any failure leaves the object empty,
 * and m_stat is set only with a mapping. The descriptor is closed right after mmap because the
 * mapping outlives it.
 */
#include "core/Platform/MappedFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {

MappedFile::MappedFile(const std::filesystem::path& path, bool populate) {
    // Opened as Files::read opens: a FIFO at the path must not hold the caller in open() for good.
    Files::OpenedFile opened = Files::openRegular(path);
    if (opened.fd < 0)
        return;
    const int fd = opened.fd;
    // Size and status are taken from the opened descriptor, not from the path.
    struct stat st {};
    // A zero-length file is skipped because mmap rejects length 0, so an empty file reads as not
    // ok.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* data = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                            MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
        if (data != MAP_FAILED) {
            m_data = static_cast<const char*>(data);
            m_size = static_cast<std::size_t>(st.st_size);
            m_stat = Files::fromStat(st);
        }
    }
    ::close(fd);
}

void MappedFile::dropResidentPages() const {
    if (m_data)
        ::madvise(const_cast<char*>(m_data), m_size, MADV_DONTNEED);
}

MappedFile::~MappedFile() {
    if (m_data)
        ::munmap(const_cast<char*>(m_data), m_size);
}

} // namespace lumetra
