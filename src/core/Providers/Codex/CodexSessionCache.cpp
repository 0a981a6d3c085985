/*
 * Caches the result of CodexSessionReader::read behind a mutex. latest reads the folder again once
 * the cached read is kCacheSeconds old, while cachedLatest only returns what is stored.
 */
#include "core/Providers/Codex/CodexSessionCache.h"

#include "core/Platform/CodexPaths.h"

namespace lumetra {

CodexSessionCache::CodexSessionCache(FolderSource folder)
    : m_folder(folder ? std::move(folder) : [] { return CodexPaths::home() / "sessions"; }) {}

std::optional<CodexSessionReader::Live> CodexSessionCache::latest(const Clock& clock) {
    {
        std::lock_guard lock(m_lock);
        if (m_cachedAt && secondsBetween(*m_cachedAt, clock.now()) < kCacheSeconds)
            return m_cached;
    }
    // The lock is released during the disk read, so concurrent callers may each read the folder;
    // the last one to finish sets the cache.
    auto result = CodexSessionReader::read(m_folder(), clock.now());
    std::lock_guard lock(m_lock);
    m_cached = result;
    m_cachedAt = clock.now();
    return result;
}

std::optional<CodexSessionReader::Live> CodexSessionCache::cachedLatest(const Clock& clock) const {
    std::lock_guard lock(m_lock);
    // Age is measured from the turn context's capture time, not from the time of the read.
    if (!m_cached || !m_cached->capturedAt)
        return std::nullopt;
    if (secondsBetween(*m_cached->capturedAt, clock.now()) > kMaxContextAgeSeconds)
        return std::nullopt;
    return m_cached;
}

} // namespace lumetra
