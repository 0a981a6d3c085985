#pragma once

#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Platform/Lifeline.h"
#include "core/Platform/TaskQueue.h"
#include "core/Platform/WaitClock.h"
#include "core/Storage/JournalDecoder.h"
#include "core/Storage/RepeatFilter.h"
#include "core/Utilities/RepeatingFailureLog.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// The append-only snapshot journal "snapshots.ndjson": one UsageSnapshot per line. Readings are served
// from an in-memory copy refreshed incrementally from the file. Other processes (the Claude status-line
// bridge) append to the same file; everyone coordinates through flock on the journal path plus ".lock":
// shared for reads, exclusive for appends, maintenance and reset. Every operation is synchronous and
// serialised; no caller waits more than about 0.5 s for another process's lock, except work on the
// store's own queue.
//
// The main thread never calls the store directly: it hands its journal work to the store's queue with
// async() and gets the results posted back. There an operation that finds the lock busy waits it out,
// pausing a little longer each time, for up to kQueuedLockWait, so that a reading is not dropped (nor a
// stale copy read) because another process held the lock for a while.
class SnapshotStore final {
public:
    // Without a queue, async() runs the work at once on the caller's thread and appends give up after
    // 0.5 s, as console tools expect. `waitClock` times and paces the waits for another process's lock.
    explicit SnapshotStore(std::filesystem::path url, const Clock& clock = SystemClock::shared(),
                           std::shared_ptr<TaskQueue> queue = nullptr,
                           const WaitClock& waitClock = WaitClock::real());
    // Lets the work already queued finish first, so an accepted reading is still written; from now on
    // appends wait at most kClosingLockWait for the lock, so quitting is never held up for long.
    ~SnapshotStore();
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    static constexpr std::chrono::seconds kQueuedLockWait{30};
    static constexpr std::chrono::seconds kClosingLockWait{3};

    const std::filesystem::path& url() const { return m_url; }

    // Runs `work` on the store's queue, after all the work handed over before it.
    void async(std::function<void(SnapshotStore&)> work);

    // A reading the journal does not take (its lock cannot be had, or the write fails) is held in memory
    // and written, after those held before it, by the next append or writeHeld() that gets through.
    // Held readings are thinned as maintenance would thin them and at most kMostHeld are kept, the
    // oldest going first; they are lost when the store goes. How each try went is told to
    // WriteOutcomes, for the lock file and the journal; a busy lock is no failure.
    void append(const UsageSnapshot& snapshot);
    // Each snapshot as its own operation, in list order.
    void append(const std::vector<UsageSnapshot>& snapshots);
    // Tries again to write the readings held, if any.
    void writeHeld();
    // How many readings are held for the journal.
    std::size_t heldCount();
    static constexpr std::size_t kMostHeld = 4096;
    // Whether a read looked at the journal. When its lock could not be had (another process kept it past
    // the wait, or the lock file cannot be opened), the readings are those held from the last read: none
    // before the first, which must not be taken for an empty journal. `unreadable`: the lock was had but
    // the journal is there and could not be read (it is no regular file, or reading it failed).
    enum class ReadOutcome { read, busy, failed, unreadable };
    // Every decodable record of the journal, in file order, followed by the readings held for it: they
    // leave that place for the journal's when they are written.
    SnapshotList all();
    SnapshotList all(ReadOutcome& outcome);
    // The same records handed over a block at a time and not kept: one-off readers of a large journal
    // need not hold all of them at once. Such a reader waits out a busy lock, pausing as queued appends
    // do, for up to 10 s; if it is still busy, the readings held are handed over.
    ReadOutcome forEachBlock(const std::function<void(const std::vector<UsageSnapshot>&)>& body);
    // Why the last read that came out `failed` or `unreadable` did, fit for a line to the user; empty
    // before any such read. A later read that works leaves it as it is: ask only after such an outcome.
    const std::string& readFailure() const { return m_readFailure; }
    // The newest record of that window; of equal timestamps the one later in the file.
    std::optional<UsageSnapshot> latest(Provider provider, WindowKind window);
    // That window's records, oldest first; equal timestamps keep file order.
    std::vector<UsageSnapshot> snapshots(Provider provider, WindowKind window);
    // Prunes records older than the retention and removes repeats; rewrites the journal atomically. True
    // when the records held in memory changed: a list all() handed out before is then no longer current.
    bool maintain(int retentionDays, bool deduplicate);
    // Empties the journal; false when it could not.
    bool reset();
    // Writes every snapshot, oldest first, as CSV to `to` or to "lumetra-export.csv" in the data
    // folder. The location written, or none when the write failed.
    std::optional<std::filesystem::path> exportCSV(std::optional<std::filesystem::path> to = std::nullopt);

    // The stable time order, by address, of snapshots(), the CSV export and a window's series.
    static void sortByTimestamp(std::vector<const UsageSnapshot*>& snapshots);

private:
    class Lock;
    // How long to wait for another process's lock: not at all, the 0.5 s any caller may wait, or as an
    // append on the store's own queue may.
    enum class Wait { none, brief, patient };
    // `held` is released while a patient wait pauses, so that readers on other threads are not held up.
    // `outcome`, when given, tells a busy lock from a failed one.
    std::optional<Lock> acquireLock(int operation, Wait wait, std::unique_lock<std::mutex>* held = nullptr,
                                    ReadOutcome* outcome = nullptr);
    Wait waitHere() const;
    WaitClock::TimePoint patientDeadline(WaitClock::TimePoint start) const;
    // How many bytes of `data` reached the end of the journal: all of them unless the write failed.
    std::size_t appendAtomically(std::string data);
    void hold(const UsageSnapshot& snapshot, std::string line);
    void writeHeldLocked(std::unique_lock<std::mutex>& held);
    // The readings of the journal held in memory, then the readings held for it.
    SnapshotList shown();
    SnapshotList allLocked(std::unique_lock<std::mutex>& held, ReadOutcome* outcome = nullptr);
    // False when the journal is there but could not be read; it then holds nothing.
    bool fullReload(double mtime, std::optional<std::uint64_t> fileNumber);
    // Holds these readings, and only these, as one block.
    void holdOnly(std::vector<UsageSnapshot> records);
    void appendToCache(std::vector<UsageSnapshot> records);
    void noteReadFailure(const std::string& reason);

    std::filesystem::path m_url;
    std::filesystem::path m_lockURL;
    const Clock& m_clock;
    const WaitClock& m_waitClock;
    std::mutex m_queue;
    JournalDecoder m_decoder;
    // The readings held, in file order: blocks that only ever take readings within the room they were
    // made with, so that no reading moves while a list handed out refers to it.
    std::vector<std::shared_ptr<std::vector<UsageSnapshot>>> m_blocks;
    // Every reading held, as all() hands it out; shared with the callers until the next change.
    std::shared_ptr<SnapshotList::Body> m_list;
    std::uint64_t m_cachedBytes = 0;
    double m_cachedMtime = 0;
    std::optional<std::uint64_t> m_cachedFileNumber;
    bool m_readFailureLogged = false;
    // Readings the journal has not taken yet, oldest first, each with its line; a list handed out may
    // still refer to one after it is gone from here.
    struct Held {
        std::shared_ptr<const UsageSnapshot> reading;
        std::string line;
    };
    std::deque<Held> m_held;
    RepeatFilter m_heldRepeats;
    // all() while readings are held: made again after every change of either part.
    std::shared_ptr<const SnapshotList::Body> m_shown;
    // The error number of the last lock that could not be had for a failure (not for being busy).
    int m_lockError = 0;
    RepeatingFailureLog m_lockUnavailableLog;
    RepeatingFailureLog m_lockBusyLog;
    RepeatingFailureLog m_appendFailedLog;
    RepeatingFailureLog m_writeFailedLog;
    RepeatingFailureLog m_droppedLog;
    std::string m_readFailure;
    // When closing began; none while the store is open. Set and read under its own mutex, so that a wait
    // that reads the clock after closing began also sees when it began.
    mutable std::mutex m_closing;
    std::optional<WaitClock::TimePoint> m_closingSince;
    // Whether async() work runs on a queue of its own rather than on the caller's thread.
    const bool m_ownQueue;
    // Work queued but not yet run when the store is gone finds this cut and does nothing.
    Lifeline m_lifeline;
    // Last, so that the queue finishes its work before anything it uses goes.
    std::shared_ptr<TaskQueue> m_workQueue;
};

} // namespace lumetra
