/*
 * Guards writes to another program's settings file. write reads the file whole within a size cap,
 * checks it still holds the bytes the caller read, and opens it for an atomic replace. It then
 * keeps a one-time, owner-only backup of the old contents and finally writes and commits. It stops
 * at the first step that fails, and the warnings and refuse record in the log why.
 */
#include "core/Providers/ActivityConfigFile.h"

#include "core/Platform/Files.h"
#include "core/Utilities/AppLogger.h"

#include <mutex>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra::ActivityConfigFile {

fs::path backupPath(const fs::path& path) {
    fs::path backup = path;
    backup += ".lumetra-activity-backup";
    return backup;
}

Files::ReadResult read(const fs::path& path) {
    Files::ReadResult result = Files::read(path, kMaxBytes);
    if (result.tooLarge) {
        // Said once per file: the settings are read again on every refresh.
        static std::mutex lock;
        static std::set<std::string> told;
        std::lock_guard guard(lock);
        // insert reports true only the first time a path is seen, so the warning appears once per
        // path.
        if (told.insert(path.string()).second)
            AppLogger::shared().warn("Refused to read " + path.string() + ": " + result.reason +
                                     ". Nothing was changed.");
    }
    return result;
}

bool keepBackup(const fs::path& backup, const std::string& bytes) {
    Files::OpenedFile existing = Files::openRegular(backup);
    // An existing backup counts as success and is left as it is; its descriptor is closed at once
    // because nothing is read from it.
    if (existing.fd >= 0) {
        ::close(existing.fd);
        return true;
    }
    // Created owner-only from the first byte: the settings may hold secrets of the other tool.
    return existing.status == Files::ReadStatus::missing && Files::writeIfAbsent(backup, bytes, 0600);
}

Written write(std::string_view data, const fs::path& path, const std::optional<std::string>& replacing) {
    Files::ReadResult current = read(path);
    // A read error, including a file over kMaxBytes, stops the write.
    if (current.status == Files::ReadStatus::error)
        return Written::no;
    bool present = current.ok();
    // The file must exist now exactly when the caller saw it before, so one created or removed
    // since then is refused; changed bytes are refused on the next check.
    if (present != replacing.has_value())
        return Written::no;
    if (present && current.data != *replacing)
        return Written::no;
    // Opening comes before the backup, so a read-only or unreachable target leaves no backup file
    // behind.
    Opened opened = open(path);
    if (!opened.file)
        return opened.readOnly ? Written::readOnly : Written::no;
    if (present && !keepBackup(backupPath(path), current.data))
        return Written::no;
    return commit(*opened.file, data, path) ? Written::yes : Written::no;
}

Opened open(const fs::path& path) {
    std::error_code ec;
    // If the folder cannot be made, an empty Opened (no file, not read-only) comes back, which
    // write reports as no.
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return {};
    // Without an explicit mode an existing file keeps its permission bits; a read-only one is not ours to
    // change.
    auto file = std::make_unique<AtomicFile>(path, std::nullopt, Files::Sync::durable,
                                             AtomicFile::ReadOnlyFile::keep);
    if (!file->failure().empty()) {
        AppLogger::shared().warn(file->failure() + "; it was left as it is.");
        // readOnly carries the atomic file's own refusal, so write can answer readOnly instead of
        // no.
        return {nullptr, file->refusedReadOnly()};
    }
    return {std::move(file)};
}

bool commit(AtomicFile& file, std::string_view data, const fs::path& path) {
    // commit is tried only after write has succeeded.
    if (file.write(data) && file.commit())
        return true;
    AppLogger::shared().warn("Could not write " + path.string() + ": " + file.failure());
    return false;
}

bool refuse(std::string_view who, const std::filesystem::path& file, std::string_view why) {
    AppLogger::shared().warn(std::string(who) + ": " + file.string() + " " + std::string(why) +
                             "; nothing was changed.");
    return false;
}

} // namespace lumetra::ActivityConfigFile
