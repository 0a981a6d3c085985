#include "core/Storage/SnapshotStore.h"

#include "core/Platform/CallerThreadQueue.h"
#include "core/Platform/Files.h"
#include "core/Platform/HugePages.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Text.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Storage/ParallelJournalDecoder.h"
#include "core/Storage/RepeatFilter.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONLines.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra {

namespace {

constexpr const char* kBridgeScript = "lumetra-claude-statusline-bridge.py";
constexpr std::string_view kBridgeMarker = "LUMETRA_SNAPSHOT_LOCK_V1";
constexpr auto kLockWait = std::chrono::milliseconds(500);
// A patient wait polls the lock often at first, then less often.
constexpr auto kFirstPause = std::chrono::milliseconds(10);
constexpr auto kLongestPause = std::chrono::milliseconds(250);
// How long a one-off reader (the journal dump) waits out another process's lock.
constexpr auto kOneOffReadLockWait = std::chrono::seconds(10);
constexpr size_t kReadBlock = size_t(1) << 20;
constexpr size_t kSmallestReadBlock = size_t(16) << 10;
// Readings appended after a full read go into blocks of this many (about 220 kB).
constexpr size_t kBlockReadings = 1024;
constexpr const char* kLockBusy =
    "Snapshot lock busy or failed; history preserved. Retry on the next refresh.";

void logError(const std::string& message) {
    AppLogger::shared().error(message);
}

struct Attributes {
    std::uint64_t size = 0;
    double mtime = 0;
    std::optional<std::uint64_t> fileNumber;
};

Attributes attributes(const fs::path& path) {
    Attributes a;
    if (auto st = Files::stat(path)) {
        a.size = st->size;
        a.mtime = toUnixSeconds(st->modified);
        a.fileNumber = st->inode;
    }
    return a;
}

bool blank(std::string_view piece) {
    return std::all_of(piece.begin(), piece.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// The whole journal with room for the decoder's padding, so that padding never copies it again. None
// when it cannot be read, with the reason unless the file is missing.
std::optional<std::string> readJournal(const fs::path& path, std::string& reason) {
    Files::OpenedFile file = Files::openRegular(path);
    if (file.fd < 0) {
        reason = file.reason; // empty when the file is missing
        return std::nullopt;
    }
    int fd = file.fd;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(file.size) + JournalDecoder::kPadding);
    char buffer[65536];
    for (;;) {
        // Straight into the reserved string while it has room; a file grown since the stat appends on.
        size_t room = bytes.capacity() - JournalDecoder::kPadding -
                      std::min(bytes.capacity() - JournalDecoder::kPadding, bytes.size());
        char* into = buffer;
        size_t want = sizeof buffer;
        size_t before = bytes.size();
        if (room > 0) {
            bytes.resize(before + room);
            into = bytes.data() + before;
            want = room;
        }
        ssize_t n = ::read(fd, into, want);
        if (room > 0)
            bytes.resize(before + std::max<ssize_t>(n, 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (room == 0)
            bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Reads exactly `length` bytes at `offset` into `out`, followed by the decoder's padding.
bool readRange(int fd, std::uint64_t offset, size_t length, std::string& out, std::string& reason) {
    out.assign(length + JournalDecoder::kPadding, '\0');
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = n < 0 ? std::strerror(errno) : "the file shrank while it was read";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads the journal from `offset` to its last line feed, block by block, so a large file never sits in
// memory whole, and hands each run of complete lines to `lines`: the first `length` bytes of `text`,
// followed by at least the decoder's padding. `lines` may swap `text` for a buffer of its own. Every byte
// is searched for line feeds once: a line that outgrows a block is let go and read again in one piece when
// its line feed comes, so a long unfinished tail costs neither time nor memory. Gives the number of bytes
// consumed, or none (with the reason) when a read fails.
std::optional<std::uint64_t> readLines(int fd, std::uint64_t offset, std::string& reason,
                                       const std::function<void(std::string& text, size_t length)>& lines,
                                       size_t block = kReadBlock) {
    std::uint64_t consumed = offset; // file offset after the last line handed over
    std::uint64_t base = offset;     // file offset of buffer's first byte
    // The unfinished line's first `carried` bytes (unless let go), then the block read. It only ever
    // grows, so that its bytes are never cleared again.
    std::string buffer;
    size_t carried = 0;
    std::string rest;   // the bytes after the last line feed of a block
    bool letGo = false; // the unfinished line starts before `base`
    for (;;) {
        if (buffer.size() < carried + block + JournalDecoder::kPadding)
            buffer.resize(carried + block + JournalDecoder::kPadding);
        ssize_t n = ::pread(fd, buffer.data() + carried, block, static_cast<off_t>(base + carried));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        size_t filled = carried + static_cast<size_t>(n);
        // The carried bytes hold no line feed: only the new ones are searched.
        const void* found = ::memrchr(buffer.data() + carried, '\n', static_cast<size_t>(n));
        if (!found) {
            if (filled > block) {
                base += filled;
                carried = 0;
                letGo = true;
            } else {
                carried = filled;
            }
            continue;
        }
        size_t end = static_cast<size_t>(static_cast<const char*>(found) - buffer.data()) + 1;
        rest.assign(buffer, end, filled - end);
        if (letGo) {
            std::string text;
            size_t length = static_cast<size_t>(base + end - consumed);
            if (!readRange(fd, consumed, length, text, reason))
                return std::nullopt;
            lines(text, length);
            letGo = false;
        } else {
            // The bytes after the line feed, and the spare room after them, are the decoder's padding.
            lines(buffer, end);
        }
        base += end;
        consumed = base;
        carried = rest.size();
        if (buffer.size() < carried)
            buffer.resize(carried);
        rest.copy(buffer.data(), carried);
    }
    return consumed - offset;
}

// The same, decoding each run of lines into `into`; with `eachBlock`, the records of each run are handed
// to it and their room is used again.
std::optional<std::uint64_t>
decodeFrom(int fd, std::uint64_t offset, JournalDecoder& decoder, std::vector<UsageSnapshot>& into,
           std::string& reason, const std::function<void(std::vector<UsageSnapshot>&)>& eachBlock = {},
           size_t block = kReadBlock) {
    return readLines(
        fd, offset, reason,
        [&](std::string& text, size_t length) {
            decoder.decodeLines(std::string_view(text.data(), length), into);
            if (eachBlock) {
                eachBlock(into);
                into.clear();
            }
        },
        block);
}

// CSV number: shortest round-trip text, with ".0" on whole values.
std::string csvNumber(double value) {
    std::string text = Text::number(value);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string csvEscaped(const std::optional<std::string>& value) {
    if (!value || value->empty())
        return {};
    if (value->find_first_of(",\"\n\r") == std::string::npos)
        return *value;
    std::string out = "\"";
    for (char c : *value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csvDate(const std::optional<Date>& date) {
    return date ? formatISO8601(*date) : std::string();
}

} // namespace

// Holds one flock on the lock file; releases and closes it on every path.
class SnapshotStore::Lock {
public:
    explicit Lock(int fd) : m_fd(fd) {}
    Lock(Lock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }

private:
    int m_fd;
};

SnapshotStore::SnapshotStore(fs::path url, const Clock& clock, std::shared_ptr<TaskQueue> queue,
                             const WaitClock& waitClock)
    : m_url(std::move(url)), m_lockURL(m_url.string() + ".lock"), m_clock(clock), m_waitClock(waitClock),
      m_list(std::make_shared<SnapshotList::Body>()),
      m_lockUnavailableLog(RepeatingFailureLog::Level::error, clock),
      m_lockBusyLog(RepeatingFailureLog::Level::error, clock),
      m_appendFailedLog(RepeatingFailureLog::Level::error, clock),
      m_writeFailedLog(RepeatingFailureLog::Level::error, clock),
      m_droppedLog(RepeatingFailureLog::Level::warn, clock), m_ownQueue(queue != nullptr),
      m_workQueue(queue ? std::move(queue) : std::make_shared<CallerThreadQueue>()) {
    LocalFileStore::ensureDirectories();
}

SnapshotStore::~SnapshotStore() {
    {
        std::lock_guard closing(m_closing);
        m_closingSince = m_waitClock.now();
    }
    if (!m_workQueue->isCurrent())
        m_workQueue->syncRun([] {});
    m_lifeline.cut();
}

void SnapshotStore::async(std::function<void(SnapshotStore&)> work) {
    m_workQueue->async(m_lifeline.handle().guard([this, work = std::move(work)] { work(*this); }));
}

SnapshotStore::Wait SnapshotStore::waitHere() const {
    // Work on the store's own queue keeps nobody waiting, so it waits out a busy lock.
    return m_ownQueue && m_workQueue->isCurrent() ? Wait::patient : Wait::brief;
}

WaitClock::TimePoint SnapshotStore::patientDeadline(WaitClock::TimePoint start) const {
    std::lock_guard closing(m_closing);
    if (!m_closingSince)
        return start + kQueuedLockWait;
    return std::min(start + kQueuedLockWait, *m_closingSince + kClosingLockWait);
}

std::optional<SnapshotStore::Lock> SnapshotStore::acquireLock(int operation, Wait wait,
                                                              std::unique_lock<std::mutex>* held,
                                                              ReadOutcome* outcome) {
    if (outcome)
        *outcome = ReadOutcome::failed;
    int fd = ::open(m_lockURL.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        m_lockError = error;
        m_readFailure = m_lockURL.string() + ": " + std::strerror(error);
        m_lockUnavailableLog.failed("Snapshot lock unavailable (errno " + std::to_string(error) +
                                    "); history preserved.");
        return std::nullopt;
    }
    m_lockUnavailableLog.succeeded();
    auto start = m_waitClock.now();
    auto pause = kFirstPause;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            if (outcome)
                *outcome = ReadOutcome::read;
            if (wait != Wait::none)
                m_lockBusyLog.succeeded();
            return Lock(fd);
        }
        int error = errno;
        if (outcome)
            *outcome = error == EWOULDBLOCK || error == EINTR ? ReadOutcome::busy : ReadOutcome::failed;
        if (error != EWOULDBLOCK && error != EINTR) {
            m_lockError = error;
            m_readFailure = m_lockURL.string() + ": " + std::strerror(error);
        }
        if (wait == Wait::none) {
            ::close(fd);
            return std::nullopt;
        }
        auto now = m_waitClock.now();
        // Read afresh each time: closing may begin during the wait.
        auto deadline = wait == Wait::brief ? start + kLockWait : patientDeadline(start);
        if ((error != EWOULDBLOCK && error != EINTR) || now >= deadline) {
            ::close(fd);
            m_lockBusyLog.failed(kLockBusy);
            return std::nullopt;
        }
        if (wait == Wait::brief) {
            m_waitClock.sleepFor(std::chrono::milliseconds(10));
            continue;
        }
        if (held)
            held->unlock();
        m_waitClock.sleepFor(std::min<WaitClock::Duration>(pause, deadline - now));
        if (held)
            held->lock();
        pause = std::min(pause * 2, kLongestPause);
    }
}

void SnapshotStore::append(const UsageSnapshot& snapshot) {
    std::unique_lock queue(m_queue);
    auto line = JSONLines::encodeLine(snapshot.toJson());
    if (!line)
        return;
    // Held first: the readings held before it go out ahead of it, and a reader sees it while the lock is
    // waited for.
    hold(snapshot, *line + "\n");
    writeHeldLocked(queue);
}

void SnapshotStore::append(const std::vector<UsageSnapshot>& snapshots) {
    for (const auto& snapshot : snapshots)
        append(snapshot);
}

void SnapshotStore::writeHeld() {
    std::unique_lock queue(m_queue);
    writeHeldLocked(queue);
}

std::size_t SnapshotStore::heldCount() {
    std::lock_guard queue(m_queue);
    return m_held.size();
}

void SnapshotStore::hold(const UsageSnapshot& snapshot, std::string line) {
    if (m_heldRepeats.repeats(snapshot))
        return;
    if (m_held.size() >= kMostHeld) {
        m_heldRepeats.forget(*m_held.front().reading);
        m_held.pop_front();
        m_droppedLog.failed(
            "Snapshot journal still takes no writes; the oldest reading held for it was dropped "
            "to hold no more than " +
            std::to_string(kMostHeld) + ".");
    }
    auto reading = std::make_shared<const UsageSnapshot>(snapshot);
    m_heldRepeats.kept(*reading);
    m_held.push_back({std::move(reading), std::move(line)});
    m_shown.reset();
}

void SnapshotStore::writeHeldLocked(std::unique_lock<std::mutex>& held) {
    if (m_held.empty())
        return;
    ReadOutcome outcome = ReadOutcome::failed;
    auto lock = acquireLock(LOCK_EX, waitHere(), &held, &outcome);
    if (!lock) {
        // A lock another process keeps is no failure of ours: the readings wait for the next try.
        if (outcome == ReadOutcome::failed)
            WriteOutcomes::shared().failed(m_lockURL, m_lockError);
        return;
    }
    WriteOutcomes::shared().succeeded(m_lockURL);
    // Another thread may have written them while the wait let go of the store.
    if (m_held.empty())
        return;
    std::string data;
    std::vector<std::size_t> ends;
    ends.reserve(m_held.size());
    for (const Held& reading : m_held) {
        data += reading.line;
        ends.push_back(data.size());
    }
    const std::size_t written = appendAtomically(std::move(data));
    // A line cut short stays held and is written whole next time, after the fragment is ended.
    const auto whole = std::size_t(std::upper_bound(ends.begin(), ends.end(), written) - ends.begin());
    if (whole == 0)
        return;
    for (std::size_t i = 0; i < whole; ++i) {
        m_heldRepeats.forget(*m_held.front().reading);
        m_held.pop_front();
    }
    m_shown.reset();
    if (m_held.empty()) {
        m_heldRepeats.clear();
        m_droppedLog.succeeded();
    }
}

std::size_t SnapshotStore::appendAtomically(std::string data) {
    int fd = ::open(m_url.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        m_appendFailedLog.failed("Snapshot append failed (errno " + std::to_string(error) +
                                 "); existing history preserved.");
        WriteOutcomes::shared().failed(m_url, error);
        return 0;
    }
    m_appendFailedLog.succeeded();
    // A failed earlier write can leave half a line at the end; gluing this record onto it would lose
    // both. We hold the exclusive lock, so no writer is mid-line: end the fragment first.
    std::size_t ending = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = 0;
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
            data.insert(data.begin(), '\n');
            ending = 1;
        }
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int error = n == 0 ? 0 : errno;
        m_writeFailedLog.failed("Snapshot write failed (errno " + std::to_string(error) +
                                "); incomplete tail retained.");
        WriteOutcomes::shared().failed(m_url, error == 0 ? EIO : error);
        break;
    }
    ::close(fd);
    if (left == 0) {
        m_writeFailedLog.succeeded();
        WriteOutcomes::shared().succeeded(m_url);
    }
    const std::size_t written = data.size() - left;
    return written > ending ? written - ending : 0;
}

SnapshotList SnapshotStore::all() {
    std::unique_lock queue(m_queue);
    return allLocked(queue);
}

SnapshotList SnapshotStore::all(ReadOutcome& outcome) {
    std::unique_lock queue(m_queue);
    return allLocked(queue, &outcome);
}

SnapshotStore::ReadOutcome
SnapshotStore::forEachBlock(const std::function<void(const std::vector<UsageSnapshot>&)>& body) {
    std::unique_lock queue(m_queue);
    // A one-off reader waits out another process's lock for a while, pausing as queued appends do, so
    // that a writer's moment with the journal does not read as an empty one.
    ReadOutcome outcome = ReadOutcome::busy;
    const auto lock = [&]() -> std::optional<Lock> {
        const auto start = m_waitClock.now();
        WaitClock::Duration pause = kFirstPause;
        for (;;) {
            auto taken = acquireLock(LOCK_SH, Wait::none, &queue, &outcome);
            if (taken || outcome != ReadOutcome::busy)
                return taken;
            const auto now = m_waitClock.now();
            if (now >= start + kOneOffReadLockWait) {
                m_lockBusyLog.failed(kLockBusy);
                return std::nullopt;
            }
            queue.unlock();
            m_waitClock.sleepFor(std::min<WaitClock::Duration>(pause, start + kOneOffReadLockWait - now));
            queue.lock();
            pause = std::min<WaitClock::Duration>(pause * 2, kLongestPause);
        }
    }();
    const auto handHeld = [&] {
        if (m_held.empty())
            return;
        std::vector<UsageSnapshot> held;
        held.reserve(m_held.size());
        for (const Held& reading : m_held)
            held.push_back(*reading.reading);
        body(held);
    };
    if (!lock) {
        for (const auto& block : m_blocks)
            body(*block);
        handHeld();
        return outcome;
    }
    Files::OpenedFile file = Files::openRegular(m_url);
    if (file.fd < 0) {
        if (!file.reason.empty()) {
            noteReadFailure(file.reason);
            return ReadOutcome::unreadable;
        }
        handHeld(); // no journal yet: an empty one
        return ReadOutcome::read;
    }
    std::vector<UsageSnapshot> block;
    std::string reason;
    const bool whole =
        decodeFrom(file.fd, 0, m_decoder, block, reason, [&](std::vector<UsageSnapshot>& records) {
            body(records);
        }).has_value();
    ::close(file.fd);
    if (!whole) {
        noteReadFailure(reason);
        return ReadOutcome::unreadable;
    }
    handHeld();
    return ReadOutcome::read;
}

void SnapshotStore::holdOnly(std::vector<UsageSnapshot> records) {
    auto block = std::make_shared<std::vector<UsageSnapshot>>(std::move(records));
    m_list = SnapshotList::bodyOf(block);
    m_blocks = {std::move(block)};
    m_shown.reset();
}

void SnapshotStore::appendToCache(std::vector<UsageSnapshot> records) {
    if (records.empty())
        return;
    m_shown.reset();
    // Callers may still hold the list handed out last time: never change it under them. Its copy costs an
    // address a reading; the readings stay where they are.
    if (m_list.use_count() != 1)
        m_list = std::make_shared<SnapshotList::Body>(*m_list);
    for (auto& record : records) {
        if (m_blocks.empty() || m_blocks.back()->size() == m_blocks.back()->capacity()) {
            auto block = std::make_shared<std::vector<UsageSnapshot>>();
            block->reserve(kBlockReadings);
            m_list->holders.push_back(block);
            m_blocks.push_back(std::move(block));
        }
        // Within the block's room: the readings before it stay where lists handed out see them.
        m_blocks.back()->push_back(std::move(record));
        m_list->readings.push_back(&m_blocks.back()->back());
    }
}

SnapshotList SnapshotStore::shown() {
    if (m_held.empty())
        return SnapshotList(m_list);
    if (!m_shown) {
        auto body = std::make_shared<SnapshotList::Body>();
        body->readings.reserve(m_list->readings.size() + m_held.size());
        body->readings = m_list->readings;
        body->holders = m_list->holders;
        for (const Held& reading : m_held) {
            body->readings.push_back(reading.reading.get());
            body->holders.push_back(reading.reading);
        }
        m_shown = std::move(body);
    }
    return SnapshotList(m_shown);
}

SnapshotList SnapshotStore::allLocked(std::unique_lock<std::mutex>& held, ReadOutcome* outcome) {
    auto lock = acquireLock(LOCK_SH, waitHere(), &held, outcome);
    if (!lock)
        return shown();
    Attributes now = attributes(m_url);
    bool incremental = false;
    if (now.fileNumber && now.fileNumber == m_cachedFileNumber) {
        if (now.size == m_cachedBytes && now.mtime == m_cachedMtime)
            return shown();
        incremental = m_cachedBytes > 0 && m_cachedBytes < now.size;
    }
    if (incremental) {
        Files::OpenedFile file = Files::openRegular(m_url);
        if (file.fd >= 0) {
            std::vector<UsageSnapshot> records;
            std::string reason;
            // Sized to what was appended, so that a few new lines do not cost a whole block's buffer.
            size_t block = static_cast<size_t>(std::clamp<std::uint64_t>(
                file.size > m_cachedBytes ? file.size - m_cachedBytes : 0, kSmallestReadBlock, kReadBlock));
            auto taken = decodeFrom(file.fd, m_cachedBytes, m_decoder, records, reason, {}, block);
            ::close(file.fd);
            // Nothing complete yet, or a failed read: the tail is read again next time.
            m_cachedMtime = now.mtime;
            if (!taken) {
                noteReadFailure(reason);
                if (outcome)
                    *outcome = ReadOutcome::unreadable;
                return shown();
            }
            m_readFailureLogged = false;
            appendToCache(std::move(records));
            m_cachedBytes += *taken;
            return shown();
        }
    }
    if (!fullReload(now.mtime, now.fileNumber) && outcome)
        *outcome = ReadOutcome::unreadable;
    return shown();
}

bool SnapshotStore::fullReload(double mtime, std::optional<std::uint64_t> fileNumber) {
    auto records = std::make_shared<std::vector<UsageSnapshot>>();
    std::optional<std::uint64_t> consumed;
    Files::OpenedFile file = Files::openRegular(m_url);
    std::string reason = file.reason; // empty when the file is missing
    if (file.fd >= 0) {
        records->reserve(static_cast<size_t>(file.size) / 256);
        HugePages::advise(records->data(), records->capacity() * sizeof(UsageSnapshot));
        // Decoding is most of a large journal's first read: other threads decode while this one reads.
        std::optional<ParallelJournalDecoder> parallel;
        if (size_t threads = ParallelJournalDecoder::threadsFor(file.size))
            parallel.emplace(*records, threads);
        if (parallel && parallel->threads() > 0) {
            consumed = readLines(
                file.fd, 0, reason, [&](std::string& text, size_t length) { parallel->add(text, length); },
                ParallelJournalDecoder::kRunBytes);
            if (consumed)
                parallel->finish();
        } else {
            consumed = decodeFrom(file.fd, 0, m_decoder, *records, reason);
        }
        ::close(file.fd);
    }
    if (!consumed) {
        if (!reason.empty())
            noteReadFailure(reason);
        holdOnly({});
        m_cachedBytes = 0;
        m_cachedMtime = mtime;
        m_cachedFileNumber.reset();
        return reason.empty(); // a missing journal reads as an empty one
    }
    m_readFailureLogged = false;
    holdOnly(std::move(*records));
    m_cachedBytes = *consumed;
    m_cachedMtime = mtime;
    m_cachedFileNumber = fileNumber;
    return true;
}

// A journal that cannot be read stays unreadable for a while; one line says why, until it reads again.
void SnapshotStore::noteReadFailure(const std::string& reason) {
    m_readFailure = reason;
    if (m_readFailureLogged)
        return;
    m_readFailureLogged = true;
    AppLogger::shared().warn("Snapshot journal could not be read (" + reason +
                             "); the file is left as it is.");
}

std::optional<UsageSnapshot> SnapshotStore::latest(Provider provider, WindowKind window) {
    SnapshotList list = all();
    const UsageSnapshot* result = nullptr;
    for (const auto& s : list)
        if (s.provider == provider && s.windowKind == window && (!result || s.timestamp >= result->timestamp))
            result = &s;
    if (!result)
        return std::nullopt;
    return *result;
}

std::vector<UsageSnapshot> SnapshotStore::snapshots(Provider provider, WindowKind window) {
    SnapshotList list = all();
    std::vector<const UsageSnapshot*> found;
    for (const auto& s : list)
        if (s.provider == provider && s.windowKind == window)
            found.push_back(&s);
    sortByTimestamp(found);
    std::vector<UsageSnapshot> result;
    result.reserve(found.size());
    for (const UsageSnapshot* s : found)
        result.push_back(*s);
    return result;
}

void SnapshotStore::sortByTimestamp(std::vector<const UsageSnapshot*>& snapshots) {
    const auto earlier = [](const UsageSnapshot* a, const UsageSnapshot* b) {
        return a->timestamp < b->timestamp;
    };
    if (!std::is_sorted(snapshots.begin(), snapshots.end(), earlier))
        std::stable_sort(snapshots.begin(), snapshots.end(), earlier);
}

bool SnapshotStore::maintain(int retentionDays, bool deduplicate) {
    std::lock_guard queue(m_queue);

    // A bridge script that appends without the lock would race a rewrite: leave the journal alone then.
    fs::path bridge = m_url.parent_path() / kBridgeScript;
    if (Files::exists(bridge)) {
        auto script = Files::read(bridge);
        if (!script.ok() || script.data.find(kBridgeMarker) == std::string::npos) {
            logError(
                "Snapshot maintenance deferred: repair the Claude bridge to enable coordinated retention.");
            return false;
        }
    }

    auto lock = acquireLock(LOCK_EX, Wait::none);
    if (!lock)
        return false;
    std::string reason;
    auto file = readJournal(m_url, reason);
    if (!file) {
        // A failed read is not an empty journal: nothing is rewritten.
        if (!reason.empty())
            noteReadFailure(reason);
        return false;
    }
    m_readFailureLogged = false;
    if (!file->empty() && file->back() != '\n')
        return false; // a writer is mid-line, or a write failed: try again next time

    // A stored 0 or negative retention would otherwise remove every record.
    int days = std::max(retentionDays, 1);
    Date cutoff = addSeconds(m_clock.now(), -static_cast<double>(days) * 86400.0);

    // The records kept by retention with their lines as read, and the undecodable lines in file order.
    std::vector<UsageSnapshot> records;
    std::vector<std::string_view> raws;
    std::string undecodable;
    records.reserve(file->size() / 256);
    raws.reserve(file->size() / 256);
    size_t size = file->size();
    std::string_view rest = JournalDecoder::pad(*file);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view piece = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (piece.empty() || blank(piece))
            continue;
        if (!m_decoder.decode(piece, records.emplace_back())) {
            records.pop_back();
            undecodable.append(piece);
            undecodable.push_back('\n');
        } else if (records.back().timestamp < cutoff) {
            records.pop_back();
        } else {
            raws.push_back(piece);
        }
    }

    // Sorting positions rather than the records themselves keeps the sort cheap.
    std::vector<uint32_t> order(records.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return records[a].timestamp < records[b].timestamp; });

    std::string output;
    output.reserve(size);
    // A journal in time order (the usual case) is kept in place: each kept record moves down over one
    // already taken or dropped, and the whole journal is not held twice as records at once.
    const bool inPlace = std::is_sorted(order.begin(), order.end());
    std::vector<UsageSnapshot> reordered;
    if (!inPlace)
        reordered.reserve(order.size());
    std::vector<UsageSnapshot>& kept = inPlace ? records : reordered;
    size_t keptCount = 0;
    RepeatFilter repeats;
    for (uint32_t index : order) {
        if (deduplicate && repeats.repeats(records[index]))
            continue;
        output.append(raws[index]);
        output.push_back('\n');
        if (!inPlace)
            reordered.push_back(std::move(records[index]));
        else if (keptCount != index)
            records[keptCount] = std::move(records[index]);
        // Where it stays: only later positions are written from here on, and `reordered` has its room.
        repeats.kept(kept[keptCount]);
        ++keptCount;
    }
    output += undecodable;
    kept.resize(keptCount);
    if (kept.capacity() > 2 * keptCount) // most of it dropped: the rest need not hold the room of all
        kept.shrink_to_fit();

    if (!Files::writeAtomic(m_url, output))
        return false;
    Attributes now = attributes(m_url);
    // Readers may hold the list read before; when nothing was dropped they go on sharing it, rather than
    // the journal being held twice.
    const bool replaced = !(SnapshotList(m_list) == kept);
    if (replaced)
        holdOnly(std::move(kept));
    m_cachedBytes = output.size();
    m_cachedMtime = now.mtime;
    m_cachedFileNumber = now.fileNumber;
    return replaced;
}

bool SnapshotStore::reset() {
    std::unique_lock queue(m_queue);
    ReadOutcome outcome = ReadOutcome::failed;
    auto lock = acquireLock(LOCK_EX, waitHere(), &queue, &outcome);
    if (!lock) {
        if (outcome == ReadOutcome::failed)
            WriteOutcomes::shared().failed(m_lockURL, m_lockError);
        return false;
    }
    WriteOutcomes::shared().succeeded(m_lockURL);
    if (!Files::writeAtomic(m_url, "")) {
        const int error = errno;
        logError(std::string("Could not reset local history: ") + std::strerror(error));
        WriteOutcomes::shared().failed(m_url, error);
        return false;
    }
    WriteOutcomes::shared().succeeded(m_url);
    // What was held for the journal is history too: it must not come back once the journal takes writes.
    m_held.clear();
    m_heldRepeats.clear();
    m_shown.reset();
    m_droppedLog.succeeded();
    return true;
}

std::optional<fs::path> SnapshotStore::exportCSV(std::optional<fs::path> to) {
    fs::path target = to ? *to : LocalFileStore::baseDirectory() / "lumetra-export.csv";
    const SnapshotList list = all();
    // Sorted by address: the readings are not copied for the export.
    std::vector<const UsageSnapshot*> rows(list.view().begin(), list.view().end());
    sortByTimestamp(rows);
    std::string text =
        "timestamp,provider,window,usedPercent,remainingPercent,resetAt,model,effort,speed,plan,"
        "source,confidence,limitId,limitName,windowStart,accountKey\n";
    for (const UsageSnapshot* row : rows) {
        const UsageSnapshot& s = *row;
        std::optional<Date> windowStart;
        if (s.resetAt && s.windowDurationMins)
            windowStart = addSeconds(*s.resetAt, -*s.windowDurationMins * 60.0);
        const std::optional<std::string>& model = s.modelDisplayName ? s.modelDisplayName : s.modelId;
        const std::string fields[] = {
            formatISO8601(s.timestamp), rawString(s.provider),         rawString(s.windowKind),
            csvNumber(s.usedPercent),   csvNumber(s.remainingPercent), csvDate(s.resetAt),
            csvEscaped(model),          csvEscaped(s.effortLevel),     csvEscaped(s.speedMode),
            csvEscaped(s.planType),     csvEscaped(s.source),          rawString(s.sourceConfidence),
            csvEscaped(s.limitId),      csvEscaped(s.limitName),       csvDate(windowStart),
            csvEscaped(s.accountKey),
        };
        for (size_t i = 0; i < std::size(fields); ++i) {
            if (i)
                text += ',';
            text += fields[i];
        }
        text += '\n';
    }
    if (!WriteOutcomes::shared().writeAtomic(target, text)) {
        logError(std::string("CSV export failed: ") + std::strerror(errno));
        return std::nullopt;
    }
    return target;
}

} // namespace lumetra
