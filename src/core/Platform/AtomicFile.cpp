#include "core/Platform/AtomicFile.h"

#include <cstdio>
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

} // namespace

AtomicFile::AtomicFile(std::filesystem::path path, std::optional<mode_t> mode, Files::Sync sync)
    : m_path(std::move(path)), m_temporary(temporaryName(m_path)), m_sync(sync) {
    if (mode)
        m_mode = *mode;
    else if (auto existing = Files::stat(m_path))
        m_mode = existing->mode;
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    m_ok = m_fd >= 0;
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
    bool ok = ::fchmod(m_fd, m_mode) == 0 && (m_sync == Files::Sync::cache || ::fsync(m_fd) == 0);
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok || ::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        m_ok = false;
        ::unlink(m_temporary.c_str());
        return false;
    }
    m_ok = false; // committed: nothing more goes into it, and nothing is left to remove
    return true;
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
