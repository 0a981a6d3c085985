#pragma once

#include "Models/UsageSnapshot.h"
#include "Platform/Clock.h"
#include "Storage/JournalDecoder.h"
#include "Storage/SnapshotList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lumetra {

// The append-only snapshot journal "snapshots.ndjson": one UsageSnapshot per line. Readings are served
// from an in-memory copy refreshed incrementally from the file. Other processes (the Claude status-line
// bridge) append to the same file; everyone coordinates through flock on the journal path plus ".lock":
// shared for reads, exclusive for appends, maintenance and reset. Every operation is synchronous and
// serialised; no caller waits more than about 0.5 s for another process's lock.
class SnapshotStore final {
public:
    explicit SnapshotStore(std::filesystem::path url, const Clock& clock = SystemClock::shared());
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    const std::filesystem::path& url() const { return m_url; }

    void append(const UsageSnapshot& snapshot);
    // Each snapshot as its own operation, in list order.
    void append(const std::vector<UsageSnapshot>& snapshots);
    // Every decodable record of the journal, in file order.
    SnapshotList all();
    // The same records handed over a block at a time and not kept: one-off readers of a large journal
    // need not hold all of them at once.
    void forEachBlock(const std::function<void(const std::vector<UsageSnapshot>&)>& body);
    // The newest record of that window; of equal timestamps the one later in the file.
    std::optional<UsageSnapshot> latest(Provider provider, WindowKind window);
    // That window's records, oldest first; equal timestamps keep file order.
    std::vector<UsageSnapshot> snapshots(Provider provider, WindowKind window);
    // Prunes records older than the retention and removes repeats; rewrites the journal atomically.
    void maintain(int retentionDays, bool deduplicate);
    // Empties the journal; false when it could not.
    bool reset();
    // Writes every snapshot, oldest first, as CSV to `to` or to "lumetra-export.csv" in the data
    // folder. The location written, or none when the write failed.
    std::optional<std::filesystem::path> exportCSV(std::optional<std::filesystem::path> to = std::nullopt);

    // The stable time order used by snapshots(), the CSV export and the dump.
    static void sortByTimestamp(std::vector<UsageSnapshot>& snapshots);

private:
    class Lock;
    std::optional<Lock> acquireLock(int operation, bool wait);
    void appendAtomically(std::string data);
    SnapshotList allLocked();
    void fullReload(double mtime, std::optional<std::uint64_t> fileNumber);
    void appendToCache(std::vector<UsageSnapshot> records);
    void noteReadFailure(const std::string& reason);

    std::filesystem::path m_url;
    std::filesystem::path m_lockURL;
    const Clock& m_clock;
    std::mutex m_queue;
    JournalDecoder m_decoder;
    std::shared_ptr<std::vector<UsageSnapshot>> m_cache;
    std::uint64_t m_cachedBytes = 0;
    double m_cachedMtime = 0;
    std::optional<std::uint64_t> m_cachedFileNumber;
    bool m_readFailureLogged = false;
};

} // namespace lumetra
