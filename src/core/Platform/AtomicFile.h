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
// temporary goes when this does. Without a mode an existing file keeps its permission bits, and a new one
// gets 0644.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path path, std::optional<mode_t> mode = std::nullopt,
                        Files::Sync sync = Files::Sync::durable);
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

private:
    void discard();

    std::filesystem::path m_path;
    std::string m_temporary;
    mode_t m_mode = 0644;
    Files::Sync m_sync;
    int m_fd = -1;
    bool m_ok = false;
};

} // namespace lumetra
