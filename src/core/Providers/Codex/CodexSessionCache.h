#pragma once

#include "core/Platform/Clock.h"
#include "core/Providers/Codex/CodexSessionReader.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace lumetra {

// The newest turn context of the Codex sessions, read at most once a minute; a blank result is cached
// like any other. Owned by the Codex provider (or shared by whoever creates it); safe from any thread.
class CodexSessionCache {
public:
    static constexpr double kCacheSeconds = 60;
    static constexpr double kMaxContextAgeSeconds = 3600;

    // The sessions folder, asked at every read; by default "sessions" in the Codex home.
    using FolderSource = std::function<std::filesystem::path()>;
    explicit CodexSessionCache(FolderSource folder = {});

    // Reads the sessions unless the last read is less than a minute old.
    std::optional<CodexSessionReader::Live> latest(const Clock& clock = SystemClock::shared());
    // The cached result while its turn context is at most an hour old. Never touches the disk.
    std::optional<CodexSessionReader::Live> cachedLatest(const Clock& clock = SystemClock::shared()) const;

private:
    FolderSource m_folder;
    mutable std::mutex m_lock;
    std::optional<CodexSessionReader::Live> m_cached;
    std::optional<Date> m_cachedAt; // none: never read
};

} // namespace lumetra
