#include "core/Storage/StoredFile.h"

#include "core/Platform/Files.h"
#include "core/Utilities/AppLogger.h"

#include <cstdio>
#include <fcntl.h>

namespace lumetra {

StoredFile::StoredFile(std::filesystem::path url, std::string label, std::uint64_t maxBytes, bool logsLoad)
    : m_url(std::move(url)), m_label(std::move(label)), m_maxBytes(maxBytes), m_logsLoad(logsLoad) {}

std::filesystem::path StoredFile::backupPath() const {
    auto backup = m_url;
    backup += ".bak";
    return backup;
}

StoredFile::Read StoredFile::read() {
    Files::ReadResult file = Files::read(m_url, m_maxBytes);
    Read result;
    std::lock_guard lock(m_mutex);
    m_undecodable.reset();
    m_moveUnreadable = false;
    m_unreadable.reset();
    switch (file.status) {
    case Files::ReadStatus::ok:
        result.status = Status::ok;
        result.data = std::move(file.data);
        break;
    case Files::ReadStatus::missing:
        result.status = Status::missing;
        break;
    case Files::ReadStatus::error:
        result.status = Status::unreadable;
        result.reason = std::move(file.reason);
        m_moveUnreadable = true;
        m_unreadable = result.reason;
        if (m_logsLoad)
            AppLogger::shared().warn("Could not read the " + m_label + " file " + m_url.filename().string() +
                                     " (" + result.reason + "); it is set aside before the next save");
        break;
    }
    return result;
}

std::optional<std::string> StoredFile::unreadable() {
    std::lock_guard lock(m_mutex);
    return m_unreadable;
}

void StoredFile::reject(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    m_undecodable = bytes;
    if (m_logsLoad)
        AppLogger::shared().warn("Could not decode the " + m_label + " file " + m_url.filename().string() +
                                 "; it is kept aside before the next save");
}

void StoredFile::setAsideBeforeWrite() {
    std::optional<std::string> undecodable;
    bool moveUnreadable;
    {
        std::lock_guard lock(m_mutex);
        undecodable = std::move(m_undecodable);
        m_undecodable.reset();
        moveUnreadable = m_moveUnreadable;
        m_moveUnreadable = false;
    }
    const std::filesystem::path backup = backupPath();
    const std::string backupName = backup.filename().string();
    if (undecodable) {
        // Only while the file still holds what could not be decoded: another writer may have replaced it.
        auto current = Files::read(m_url, m_maxBytes);
        if (current.ok() && current.data == *undecodable && Files::writeIfAbsent(backup, current.data, 0600))
            AppLogger::shared().info("Kept the undecodable " + m_label + " file as " + backupName);
    }
    if (moveUnreadable) {
        // Unreadable is not empty: renaming needs no read access, and keeps the file as it is.
        if (::renameat2(AT_FDCWD, m_url.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
            AppLogger::shared().info("Moved the unreadable " + m_label + " file aside as " + backupName);
    }
}

} // namespace lumetra
