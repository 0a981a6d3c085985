#include "core/Providers/ActivityConfigFile.h"

#include "core/Platform/Files.h"

namespace fs = std::filesystem;

namespace lumetra::ActivityConfigFile {

fs::path backupPath(const fs::path& path) {
    fs::path backup = path;
    backup += ".lumetra-activity-backup";
    return backup;
}

bool write(std::string_view data, const fs::path& path, const std::optional<std::string>& replacing) {
    Files::ReadResult current = Files::read(path);
    if (current.status == Files::ReadStatus::error)
        return false;
    bool present = current.ok();
    if (present != replacing.has_value())
        return false;
    if (present) {
        if (current.data != *replacing)
            return false;
        fs::path backup = backupPath(path);
        Files::ReadResult existing = Files::read(backup);
        if (existing.status == Files::ReadStatus::error)
            return false;
        // Created owner-only from the first byte: the settings may hold secrets of the other tool.
        if (existing.status == Files::ReadStatus::missing &&
            !Files::writeIfAbsent(backup, current.data, 0600))
            return false;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return false;
    return Files::writeAtomic(path, data);
}

} // namespace lumetra::ActivityConfigFile
