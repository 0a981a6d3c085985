#include "core/Forecasting/UsageHistory.h"

#include "core/Forecasting/ClaudeModelContextCache.h"
#include "core/Forecasting/LogAggregator.h"
#include "core/Forecasting/PersistedCache.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Platform/AtomicFile.h"
#include "core/Platform/ClaudePaths.h"
#include "core/Platform/CodexPaths.h"
#include "core/Platform/Files.h"
#include "core/Platform/MappedFile.h"
#include "core/Platform/NodePool.h"
#include "core/Platform/ProcessMemory.h"
#include "core/Platform/ProcessorCount.h"
#include "core/Platform/SerialQueue.h"
#include "core/Platform/Text.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Utilities/AppLogger.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace lumetra {

namespace {

constexpr double kLookbackSeconds = 2'678'400.0; // 31 days

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::int64_t sinceMinuteOf(Date since) {
    return UsageCalendar::minuteKey(toUnixSeconds(since));
}

// One file of a scan, read by a worker and applied in listing order.
struct Job {
    std::string path;
    Provider provider = Provider::claude;
    Files::FileStat stat;
    bool grown = false;
    std::int64_t offset = 0;
    ClaudeUsageMap previousSeen; // moved out of the cached aggregate for a grown read

    // Results.
    enum class Outcome { grown, full, keepPrevious, dropPrevious } outcome = Outcome::keepPrevious;
    UsageAggregation aggregation;
    std::vector<UsageHistory::MessageRef> messages; // the aggregation's messages, hashed by the worker
    std::int64_t end = 0;
    std::int64_t bytesRead = 0;
    int error = 0; // errno of the read that failed
};

std::vector<UsageHistory::MessageRef> messageRefs(const ClaudeUsageMap& messages) {
    std::vector<UsageHistory::MessageRef> refs;
    refs.reserve(messages.size());
    for (const auto& [id, record] : messages)
        refs.push_back({UsageHistory::MessageRef::hashOf(id), &id, &record});
    return refs;
}

void runJob(Job& job, LogAggregator& aggregator) {
    const auto kind =
        job.provider == Provider::claude ? LogAggregator::Kind::claude : LogAggregator::Kind::codex;
    bool seenIntact = true;
    if (job.grown) {
        job.aggregation.seen = std::move(job.previousSeen);
        auto result = aggregator.aggregateFile(kind, job.path, job.offset, job.aggregation);
        if (result.ok && result.consumedLines) {
            job.outcome = Job::Outcome::grown;
            job.end = result.end;
            job.bytesRead = static_cast<std::int64_t>(job.stat.size) - job.offset;
            job.messages = messageRefs(job.aggregation.seen);
            return;
        }
        // Nothing complete was appended (or the read failed): read the whole file again.
        seenIntact = !result.consumedLines;
        job.previousSeen = std::move(job.aggregation.seen);
        job.aggregation = UsageAggregation();
    }
    auto result = aggregator.aggregateFile(kind, job.path, 0, job.aggregation);
    if (result.ok) {
        job.outcome = Job::Outcome::full;
        job.end = result.end;
        job.bytesRead += static_cast<std::int64_t>(job.stat.size);
        job.messages = messageRefs(job.aggregation.seen);
        return;
    }
    // A file that cannot be read now keeps what it counted before; it is tried again next scan.
    job.error = result.error ? result.error : EIO;
    job.aggregation = UsageAggregation();
    job.outcome = seenIntact ? Job::Outcome::keepPrevious : Job::Outcome::dropPrevious;
}
} // namespace

std::string UsageHistory::shownPath(std::string_view path) {
    std::string repaired;
    LogAggregator::repairUTF8(path.data(), path.size(), repaired);
    return AppLogger::oneLine(repaired);
}

UsageHistory::TimeZoneSource UsageHistory::systemTimeZone() {
    return [] { return UsageCalendar::systemZoneIdentifier(); };
}

UsageHistory::UsageHistory(fs::path cacheDirectory, fs::path homeDirectory)
    : UsageHistory(std::move(cacheDirectory), std::move(homeDirectory), Options()) {}

UsageHistory::UsageHistory(fs::path cacheDirectory, fs::path homeDirectory, Options options)
    : m_timeZone(options.timeZone ? std::move(options.timeZone) : systemTimeZone()),
      m_homeDirectory(std::move(homeDirectory)), m_cacheURL(cacheDirectory / kCacheFileName),
      m_indexURL(cacheDirectory / PersistedCacheIndex::kFileName),
      m_queue(options.queue ? std::move(options.queue)
                            : std::make_shared<SerialQueue>("lumetra.usagehistory")),
      m_mainLoop(options.mainLoop), m_clock(options.clock ? options.clock : &SystemClock::shared()),
      m_workers(options.workers ? options.workers : ProcessorCount::available()),
      m_maxLineBytes(options.maxLineBytes), m_totals(std::make_shared<Totals>()) {
    m_cachedTimeZone = zone();
    resetTotals();
    recompute();
    if (m_mainLoop)
        m_modelContext =
            std::make_unique<ClaudeModelContextCache>(m_homeDirectory, *m_clock, *m_queue, *m_mainLoop);
}

bool UsageHistory::loadCache() {
    if (m_cacheLoaded)
        return false;
    m_cacheLoaded = true;
    // Mapped without reading it in: with an index of it, only the aggregates built later are looked at.
    auto file = std::make_unique<MappedFile>(m_cacheURL, false);
    if (!file->ok())
        return false;
    auto remember = [&] {
        m_dirty = false;
        m_writtenFile = std::make_pair(static_cast<std::int64_t>(file->status().size), file->status().inode);
        m_writtenMtime = toUnixSeconds(file->status().modified);
    };
    switch (loadIndexed(*file)) {
    case Indexed::loaded:
        remember();
        keepUnread(std::move(file));
        return true;
    case Indexed::otherCache:
        return false; // of another version or zone: so is the text it was written for
    case Indexed::none:
        break;
    }
    const std::string_view text = file->text();
    if (auto partly = PersistedCacheReader::readLeavingAggregates(text)) {
        if (partly->version != PersistedCache::kCurrentVersion || partly->timeZone != m_cachedTimeZone)
            return false;
        auto index = PersistedCacheIndex::fromReading(*partly, text);
        std::vector<UnreadId> ids;
        ids.reserve(partly->idHashes.size());
        for (std::size_t i = 0; i < partly->files.size(); ++i)
            for (std::size_t k = 0; k < partly->files[i].ids; ++k)
                ids.push_back(
                    {partly->idHashes[partly->files[i].firstId + k], static_cast<std::uint32_t>(i)});
        PersistedCacheIndex::sortIds(ids);
        if (leaveAggregatesUnread(
                std::move(partly->files), std::move(ids),
                [&] {
                    for (const auto& slice : partly->amounts)
                        addAmounts(slice);
                },
                false)) {
            remember();
            // The next start reads the index instead of this text, and need not build what was built here.
            if (index && !m_startOver) {
                index->amounts = settledAmounts();
                index->settled = true;
            } else {
                index.reset();
            }
            writeIndex(index, file->status());
            keepUnread(std::move(file));
            return false;
        }
    }
    auto persisted = PersistedCache::decode(text);
    if (!persisted) {
        // Damaged (cut short, or a number no scan writes): the logs are read again and it is written anew.
        AppLogger::shared().warn("Usage history cache could not be read; rescanning the transcripts.");
        return false;
    }
    if (persisted->version != PersistedCache::kCurrentVersion || persisted->timeZone != m_cachedTimeZone)
        return false;
    m_cache = std::move(persisted->files);
    recount();
    remember();
    return false;
}

// The cache as its index gives it, when there is an index for this very file. Anything else leaves the
// cache to be read from its text.
UsageHistory::Indexed UsageHistory::loadIndexed(const MappedFile& cacheFile) {
    auto indexFile = std::make_unique<MappedFile>(m_indexURL);
    if (!indexFile->ok())
        return Indexed::none;
    auto index = PersistedCacheIndex::decode(indexFile->text(), cacheFile.text(), cacheFile.status());
    if (!index)
        return Indexed::none;
    if (index->version != PersistedCache::kCurrentVersion || index->timeZone != m_cachedTimeZone)
        return Indexed::otherCache;
    return startFromIndex(std::move(indexFile), *index, cacheFile) ? Indexed::loaded : Indexed::none;
}

// An index with settled amounts gives the totals as they are once the messages held by several
// aggregates are merged, and those aggregates stay unread too. One without them (as first written beside
// the cache) has them built now; the index is written again with the amounts this gives, so that the next
// start need not build them.
bool UsageHistory::startFromIndex(std::unique_ptr<MappedFile> indexFile, PersistedCacheIndex::Index& index,
                                  const MappedFile& cacheFile) {
    // Decoded, the index is looked at again only for its paths: the pages come back as they are needed.
    indexFile->dropResidentPages();
    const bool settled = index.settled;
    std::vector<UnreadId> ids;
    if (!settled)
        ids = index.ids;
    if (!leaveAggregatesUnread(
            index.unreadFiles(cacheFile.text()), std::move(index.ids), [&] { addAmounts(index.amounts); },
            settled))
        return false;
    if (!settled && !m_startOver) {
        index.ids = std::move(ids);
        index.amounts = settledAmounts();
        index.settled = true;
        writeIndex(index, cacheFile.status());
    }
    m_loadedIndexFile = std::move(indexFile);
    return true;
}

void UsageHistory::keepUnread(std::unique_ptr<MappedFile> cacheFile) {
    if (m_unreadByPath.empty()) {
        m_loadedIndexFile.reset();
        return;
    }
    // Its text is looked at again only where an aggregate is built: until then it need not stay in memory.
    cacheFile->dropResidentPages();
    if (m_loadedIndexFile)
        m_loadedIndexFile->dropResidentPages();
    m_loadedCacheFile = std::move(cacheFile);
}

bool UsageHistory::writeIndex(const std::optional<PersistedCacheIndex::Index>& index,
                              const Files::FileStat& cacheFile) {
    if (index) {
        AtomicFile file(m_indexURL, std::nullopt, Files::Sync::cache);
        const bool written = file.write(PersistedCacheIndex::encode(*index, cacheFile)) && file.commit();
        if (WriteOutcomes::shared().report(m_indexURL, written, file.error()))
            return true;
    }
    // One left from an earlier cache file would not be read; it need not stay either.
    std::error_code ignored;
    fs::remove(m_indexURL, ignored);
    return false;
}

// Once saved, every aggregate is built, and the scan that built them (a first one above all) left its
// maps in pools that keep their memory. A start from the files just written holds only the aggregates
// it needs: the history goes on as such a start would, in fresh pools, and the memory goes back to the
// system. The published totals stay; the sums go on from the index's, as a start's do. Nothing changes
// unless the files are still the very ones written; once they are, the aggregates go before the index is
// read back, so that the two are never held together.
bool UsageHistory::continueFromIndex(const Files::FileStat& written) {
    auto file = std::make_unique<MappedFile>(m_cacheURL, false);
    if (!file->ok() || file->status().size != written.size || file->status().inode != written.inode ||
        file->status().device != written.device || file->status().modified != written.modified)
        return false;
    auto indexFile = std::make_unique<MappedFile>(m_indexURL);
    if (!indexFile->ok())
        return false;
    forgetUnread();
    m_cache = {};
    resetTotals();
    releaseMessages();
    NodePool::releaseUnused();
    ProcessMemory::releaseFree();
    auto index = PersistedCacheIndex::decode(indexFile->text(), file->text(), file->status());
    const bool started = index && index->version == PersistedCache::kCurrentVersion &&
                         index->timeZone == m_cachedTimeZone &&
                         startFromIndex(std::move(indexFile), *index, *file);
    if (started)
        keepUnread(std::move(file));
    else
        m_startOver = true; // the totals published stay right; the next scan reads the logs again
    index.reset();
    ProcessMemory::releaseFree();
    return started;
}

// The sums and the message table again from every aggregate, as a start from the cache text builds them.
void UsageHistory::recount() {
    resetTotals();
    std::size_t messages = 0;
    for (const auto& [path, agg] : m_cache)
        messages += agg.claudeUsage ? agg.claudeUsage->size() : 0;
    m_messages.reserve(messages);
    for (const auto& [path, agg] : m_cache)
        account(agg, +1);
}

// Its pool and the arena under it keep what they were given until released: the map must hold nothing.
void UsageHistory::releaseMessages() {
    {
        decltype(m_messages) empty(&m_messagePool);
        m_messages.swap(empty);
    }
    m_messagePool.release();
    m_messageArena.release();
}

// An aggregate is built only when it is needed: when its file changes or leaves, when the cache is
// written, or when a message it holds needs an entry. Until then its amounts are added to the totals
// straight from the text (by `addAmounts`), and its messages need no entry: each is held by this
// transcript alone, which counts it in its buckets. Aggregates holding a message that another file holds
// too (by `ids`, sorted by hash), and those of unknown logs, are built now; when the amounts are
// `settled` (they hold those messages merged already), they are built only before anything else changes
// the totals (buildUnsettled). False, with nothing changed, when the text repeats a path.
bool UsageHistory::leaveAggregatesUnread(std::vector<PersistedCacheReader::UnreadFile> files,
                                         std::vector<UnreadId> ids, const std::function<void()>& addAmounts,
                                         bool settled) {
    using Unread = PersistedCacheReader::UnreadFile;
    m_unreadByPath.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!m_unreadByPath.emplace(files[i].path, static_cast<std::uint32_t>(i)).second) {
            m_unreadByPath.clear();
            return false;
        }
    }
    m_unreadIds = std::move(ids);
    std::vector<bool> readNow(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        readNow[i] = files[i].provider == Unread::Provider::other;
    for (std::size_t i = 0; i < m_unreadIds.size();) {
        std::size_t j = i + 1;
        while (j < m_unreadIds.size() && m_unreadIds[j].hash == m_unreadIds[i].hash)
            ++j;
        if (j - i > 1)
            for (std::size_t k = i; k < j; ++k)
                readNow[m_unreadIds[k].file] = true;
        i = j;
    }
    m_unread = std::move(files);
    addAmounts();
    std::vector<std::uint32_t> shared;
    for (std::size_t i = 0; i < m_unread.size(); ++i)
        if (readNow[i])
            shared.push_back(static_cast<std::uint32_t>(i));
    if (settled)
        m_unsettled = std::move(shared);
    else
        readShared(shared);
    if (m_unreadByPath.empty())
        forgetUnread();
    return true;
}

void UsageHistory::readShared(const std::vector<std::uint32_t>& files) {
    std::size_t messages = 0;
    for (std::uint32_t i : files)
        messages += m_unread[i].ids;
    m_messages.reserve(messages);
    for (std::uint32_t i : files) {
        if (m_unread.empty())
            return;
        readUnread(m_unread[i].path);
    }
}

// The aggregates a start from settled amounts left unread, with their messages' entries, exactly as a
// start that builds them at once has them; the sums already hold what they add, and stay as they are.
void UsageHistory::buildUnsettled() {
    if (m_unsettled.empty())
        return;
    const auto files = std::exchange(m_unsettled, {});
    m_keepSums = true;
    readShared(files);
    m_keepSums = false;
}

// The sums as they stand, in the index's form.
std::array<PersistedCacheIndex::Amounts, 2> UsageHistory::settledAmounts() const {
    std::array<PersistedCacheIndex::Amounts, 2> settled;
    for (Provider provider : {Provider::claude, Provider::codex}) {
        const ProviderTotals& from = m_sums[static_cast<std::size_t>(provider)];
        PersistedCacheIndex::Amounts& into = settled[provider == Provider::claude ? 0 : 1];
        into.dayTokens.assign(from.dailyTokens.begin(), from.dailyTokens.end());
        into.hourTokens.assign(from.hourlyTokens.begin(), from.hourlyTokens.end());
        into.dayCost.assign(from.dailyCostUSD.begin(), from.dailyCostUSD.end());
        // Each block's minutes that hold something, or its first when none does: adding them back makes
        // the same blocks.
        auto minutes = [](const auto& series, auto& pairs) {
            series.forEachBlock([&](std::int64_t first, const auto* values, std::size_t count) {
                const std::size_t before = pairs.size();
                for (std::size_t i = 0; i < count; ++i)
                    if (values[i] != 0)
                        pairs.emplace_back(first + static_cast<std::int64_t>(i), values[i]);
                if (pairs.size() == before)
                    pairs.emplace_back(first, 0);
            });
        };
        minutes(from.minuteTokens, into.minuteTokens);
        minutes(from.minuteCostUSD, into.minuteCost);
    }
    return settled;
}

// Both the reader's sums and the index's have these members.
template <typename Amounts> void UsageHistory::addAmounts(const std::array<Amounts, 2>& amounts) {
    m_totalsStale = true;
    for (Provider provider : {Provider::claude, Provider::codex}) {
        const Amounts& from = amounts[provider == Provider::claude ? 0 : 1];
        ProviderTotals& target = m_sums[static_cast<std::size_t>(provider)];
        for (const auto& [day, tokens] : from.dayTokens)
            target.dailyTokens[day] += tokens;
        for (const auto& [hour, tokens] : from.hourTokens)
            target.hourlyTokens[hour] += tokens;
        for (const auto& [day, cost] : from.dayCost)
            target.dailyCostUSD[day] += cost;
        for (const auto& [minute, tokens] : from.minuteTokens)
            target.minuteTokens.add(minute, tokens);
        for (const auto& [minute, cost] : from.minuteCost)
            target.minuteCostUSD.add(minute, cost);
    }
}

// Builds an unread aggregate into the cache; its amounts are in the totals already. The text was
// checked when loaded, by the same reader, so it reads; if it still did not, the totals could not be
// taken apart any more, and the next scan starts over from the logs.
void UsageHistory::readUnread(std::string_view path) {
    buildUnsettled();
    if (m_unreadByPath.empty())
        return; // all built: `path` may view an index let go
    auto found = m_unreadByPath.find(path);
    if (found == m_unreadByPath.end())
        return;
    const std::string_view text = m_unread[found->second].text;
    m_unreadByPath.erase(found);
    if (auto agg = PersistedCacheReader::readAggregate(text))
        accountMessages(m_cache.insert_or_assign(std::string(path), std::move(*agg)).first->second, +1);
    else
        m_startOver = true;
    if (m_unreadByPath.empty())
        forgetUnread();
}

// Before messages are counted: the unread aggregates that may hold one of them are built first, so that
// the copies meet.
void UsageHistory::readUnreadSharingWith(const ClaudeUsageMap& messages) {
    if (m_unreadByPath.empty())
        return;
    std::vector<std::uint32_t> files;
    for (const auto& [id, record] : messages) {
        const std::uint64_t hash = PersistedCacheReader::messageIdHash(id);
        auto it =
            std::lower_bound(m_unreadIds.begin(), m_unreadIds.end(), hash,
                             [](const UnreadId& entry, std::uint64_t value) { return entry.hash < value; });
        for (; it != m_unreadIds.end() && it->hash == hash; ++it)
            files.push_back(it->file);
    }
    for (std::uint32_t file : files) {
        if (m_unreadByPath.empty())
            return;
        readUnread(m_unread[file].path);
    }
}

void UsageHistory::readAllUnread() {
    while (!m_unreadByPath.empty())
        readUnread(m_unreadByPath.begin()->first);
}

void UsageHistory::forgetUnread() {
    m_unsettled.clear();
    m_unreadByPath.clear();
    m_unreadIds = {};
    m_unread = {};
    m_loadedCacheFile.reset();
    m_loadedIndexFile.reset();
}

UsageHistory::~UsageHistory() {
    m_modelContext.reset();
}

void UsageHistory::refresh(std::set<Provider> providers, std::function<void()> completion) {
    if (!m_mainLoop) {
        refreshSync(providers);
        if (completion)
            completion();
        return;
    }
    std::weak_ptr<UsageHistory> weak = weak_from_this();
    m_queue->async([weak, providers = std::move(providers), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self)
            return;
        self->scan(providers);
        self->recompute();
        // The totals are published: let the caller go on while the cache file is written.
        if (completion)
            self->m_mainLoop->post(completion);
        self->saveCache();
        // The owner may have let go meanwhile. The last release must not happen here: the history may own
        // this queue, and a queue cannot join its own thread.
        RunLoop* loop = self->m_mainLoop;
        loop->post([self = std::move(self)] {});
    });
}

void UsageHistory::refreshSync(const std::set<Provider>& providers) {
    m_queue->sync([&] {
        scan(providers);
        recompute();
        saveCache();
    });
}

std::optional<ClaudeModelContext> UsageHistory::latestClaudeContext() {
    return m_modelContext ? m_modelContext->latest() : std::nullopt;
}

ObserverToken UsageHistory::addCacheObserver(std::function<void()> observer) {
    return m_modelContext ? m_modelContext->addObserver(std::move(observer)) : ObserverToken();
}

UsageHistory::ScanStats UsageHistory::lastScanStats() const {
    std::lock_guard lock(m_stateLock);
    return m_stats;
}

namespace {

// Whether a cached aggregate still describes its file: the same file at the same size and time, read
// since minute buckets were kept.
bool upToDate(std::int64_t size, double mtime, std::optional<std::uint64_t> fileNumber, bool hasByMinute,
              const Files::FileStat& st) {
    return size == static_cast<std::int64_t>(st.size) && mtime == toUnixSeconds(st.modified) &&
           fileNumber == std::optional<std::uint64_t>(st.inode) && hasByMinute;
}

struct ListedFile {
    std::string path;
    std::optional<Files::FileStat> stat;
    int error = 0;       // errno of the failed look at it; 0 when it is merely gone
    bool folder = false; // a folder that could not be opened, not a log
};

// Gone between the listing and the look (or a top folder that was never made) is no fault.
int faultOf(int error) {
    return error == ENOENT ? 0 : error;
}

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

// Each unreadable path is logged once per process: the scan runs every few minutes, and a folder that
// stays unreadable would fill the log. Nor does one scan log more than the first few in full: thousands of
// unreadable folders would write thousands of lines at every start; the rest are counted in one line.
class UnreadableLog final {
public:
    static constexpr std::size_t kInFull = 5;

    UnreadableLog() = default;
    UnreadableLog(const UnreadableLog&) = delete;
    UnreadableLog& operator=(const UnreadableLog&) = delete;
    ~UnreadableLog() {
        if (m_more > 0)
            AppLogger::shared().warn("Could not read " + std::to_string(m_more) +
                                     " more usage logs or folders; their tokens are not counted, or are "
                                     "counted as when they were last read.");
    }

    void note(const UsageHistory::Unreadable& unreadable, bool counted) {
        struct Logged {
            std::mutex lock;
            std::unordered_set<std::string> paths;
        };
        static auto* logged = new Logged; // never destroyed: a scan may still run while the process exits
        {
            std::lock_guard guard(logged->lock);
            if (!logged->paths.insert(unreadable.path).second)
                return;
        }
        if (m_inFull == kInFull) {
            ++m_more;
            return;
        }
        ++m_inFull;
        const std::string what = unreadable.folder ? "the folder " : "the usage log ";
        const std::string effect = unreadable.folder ? "the usage logs in it are not counted"
                                   : counted         ? "it is counted as when it was last read"
                                                     : "its tokens are not counted";
        AppLogger::shared().warn("Could not read " + what + UsageHistory::shownPath(unreadable.path) + " (" +
                                 unreadable.reason + "); " + effect + ".");
    }

private:
    std::size_t m_inFull = 0;
    std::size_t m_more = 0;
};

bool hasLogExtension(std::string_view name) {
    constexpr std::string_view extension = ".jsonl";
    return name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension;
}

// The largest record getdents64 hands out: its header and a name of 255 bytes with its end, 8-aligned.
constexpr std::size_t kLargestRecord = (offsetof(struct dirent64, d_name) + 256 + 7) / 8 * 8;
constexpr std::size_t kFolderBuffer = std::size_t(32) << 10;

// File systems whose getdents64 fills the buffer while entries remain. On them a read that leaves room
// for the largest record reached the end of the folder, and the read that would only say so is saved:
// a folder costs one read. Elsewhere (FUSE hands out a page at a time) folders are read until empty.
bool fillsEveryRead(int folder) {
    struct statfs fs {};
    if (::fstatfs(folder, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// A sub-folder, not following a link. `sameMount` tells whether it lies on its parent's mount, where
// the parent's way of reading holds too; only a mount point costs a look at its file system.
int openFolder(int parent, const char* name, bool& sameMount) {
    static std::atomic<bool> withoutOpenat2{false};
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    sameMount = false;
    if (!withoutOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = flags;
        how.resolve = RESOLVE_NO_XDEV;
        const long fd = ::syscall(SYS_openat2, parent, name, &how, sizeof how);
        if (fd >= 0) {
            sameMount = true;
            return static_cast<int>(fd);
        }
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG)
            withoutOpenat2.store(true, std::memory_order_relaxed); // an older kernel, or a filter
        else if (errno != EXDEV)
            return -1;
    }
    return ::openat(parent, name, flags);
}

// One buffer per depth of the walk: a folder's entries are handed on from its buffer while its
// sub-folders are read into the next.
class FolderReader {
public:
    // Calls `body(entry)` for each entry of the open folder `fd` but "." and "..", in directory order.
    template <typename Body> void read(int fd, bool fills, std::size_t depth, Body&& body) {
        while (m_buffers.size() <= depth)
            m_buffers.push_back(std::make_unique<char[]>(kFolderBuffer));
        char* buffer = m_buffers[depth].get();
        while (true) {
            const ssize_t n = ::getdents64(fd, buffer, kFolderBuffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..")
                    body(*entry);
            }
            if (fills && static_cast<std::size_t>(n) + kLargestRecord <= kFolderBuffer)
                return;
        }
    }

private:
    std::vector<std::unique_ptr<char[]>> m_buffers;
};

// Whether a directory entry is a folder itself (not a link to one), asking the file system only when the
// directory listing does not say.
bool isFolderEntry(int folder, const struct dirent64& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

ListedFile logAt(int folder, const char* name, std::string path) {
    ListedFile file{std::move(path), std::nullopt};
    struct stat st {};
    if (::fstatat(folder, name, &st, 0) == 0)
        file.stat = Files::fromStat(st);
    else
        file.error = faultOf(errno);
    return file;
}

// A folder whose open failed with `error`, unless it is merely gone.
void addUnopened(std::string path, int error, std::vector<ListedFile>& out) {
    if (faultOf(error))
        out.push_back(ListedFile{std::move(path), std::nullopt, error, true});
}

// Depth first in directory order, not following links to folders. A folder costs one open and (on the
// common local file systems) one read; each log's attributes are read relative to its folder, and no log
// is opened. Takes `folder` over.
void listLogs(int folder, bool fills, std::string& prefix, std::vector<ListedFile>& out, FolderReader& reader,
              std::size_t depth) {
    reader.read(folder, fills, depth, [&](const struct dirent64& entry) {
        const std::string_view name = entry.d_name;
        const bool isFolder = isFolderEntry(folder, entry);
        const std::size_t length = prefix.size();
        prefix.push_back('/');
        prefix.append(name);
        if (hasLogExtension(name))
            out.push_back(logAt(folder, entry.d_name, prefix));
        if (isFolder && depth < 64) {
            bool sameMount = false;
            const int child = openFolder(folder, entry.d_name, sameMount);
            const int error = errno;
            if (child >= 0)
                listLogs(child, sameMount ? fills : fillsEveryRead(child), prefix, out, reader, depth + 1);
            else
                addUnopened(prefix, error, out);
        }
        prefix.resize(length);
    });
    ::close(folder);
}

// The top level's sub-folders (one per project) are listed on up to `threads` threads and joined in
// directory order, so the result is the one a single walk gives.
std::vector<ListedFile> listLogs(const fs::path& folder, unsigned threads = 1) {
    std::vector<ListedFile> files;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        addUnopened(folder.string(), error, files);
        return files;
    }
    const bool fills = fillsEveryRead(fd);
    std::string prefix = folder.string();
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    if (threads <= 1) {
        FolderReader reader;
        listLogs(fd, fills, prefix, files, reader, 0);
        return files;
    }
    struct Item {
        std::optional<ListedFile> file;
        std::string folder; // listed into `listed` when not empty
        std::vector<ListedFile> listed;
    };
    std::vector<Item> items;
    {
        FolderReader reader;
        reader.read(fd, fills, 0, [&](const struct dirent64& entry) {
            const std::string_view name = entry.d_name;
            const bool isFolder = isFolderEntry(fd, entry);
            if (hasLogExtension(name))
                items.push_back(Item{logAt(fd, entry.d_name, prefix + "/" + std::string(name)), {}, {}});
            if (isFolder)
                items.push_back(Item{std::nullopt, std::string(name), {}});
        });
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        FolderReader reader;
        for (std::size_t i; (i = next.fetch_add(1)) < items.size();) {
            Item& item = items[i];
            if (item.folder.empty())
                continue;
            bool sameMount = false;
            const int child = openFolder(fd, item.folder.c_str(), sameMount);
            const int error = errno;
            std::string childPrefix = prefix + "/" + item.folder;
            if (child >= 0)
                listLogs(child, sameMount ? fills : fillsEveryRead(child), childPrefix, item.listed, reader,
                         1);
            else
                addUnopened(std::move(childPrefix), error, item.listed);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::min<std::size_t>(threads, items.size()); ++t)
        pool.emplace_back(work);
    work();
    for (auto& thread : pool)
        thread.join();
    ::close(fd);
    for (auto& item : items) {
        if (item.file)
            files.push_back(std::move(*item.file));
        std::move(item.listed.begin(), item.listed.end(), std::back_inserter(files));
    }
    return files;
}

std::vector<fs::path> pathsOf(std::vector<ListedFile> files) {
    std::vector<fs::path> paths;
    paths.reserve(files.size());
    for (auto& file : files)
        if (!file.folder)
            paths.emplace_back(std::move(file.path));
    return paths;
}

// Codex's live session logs, then its archived ones.
std::vector<ListedFile> listCodexLogs(const fs::path& codexFolder) {
    auto files = listLogs(codexFolder / "sessions");
    auto archived = listLogs(codexFolder / "archived_sessions");
    std::move(archived.begin(), archived.end(), std::back_inserter(files));
    return files;
}

} // namespace

std::vector<fs::path> UsageHistory::jsonl(const fs::path& folder) {
    return pathsOf(listLogs(folder));
}

std::vector<fs::path> UsageHistory::claudeFiles() const {
    return jsonl(ClaudePaths::projects(m_homeDirectory));
}

fs::path UsageHistory::codexFolder() const {
    return CodexPaths::home(m_homeDirectory);
}

std::vector<fs::path> UsageHistory::codexFiles() const {
    return pathsOf(listCodexLogs(codexFolder()));
}

void UsageHistory::scan(const std::set<Provider>& providers) {
    ScanStats stats;
    auto phase = std::chrono::steady_clock::now();
    stats.cacheFromIndex = loadCache();
    const std::string currentZone = zone();
    if (currentZone != m_cachedTimeZone || m_startOver) {
        m_startOver = false;
        forgetUnread();
        m_cache.clear();
        m_cachedTimeZone = currentZone;
        resetTotals();
        m_dirty = true;
    }
    const double cutoff = toUnixSeconds(m_clock->now()) - kLookbackSeconds;
    std::unordered_set<std::string> visited;
    std::vector<Job> jobs;
    UnreadableLog unreadableLog;
    auto unreadable = [&](std::string path, int error, bool folder, bool counted) {
        Unreadable found{std::move(path), reasonOf(error), folder};
        unreadableLog.note(found, counted);
        if (stats.unreadable++ == 0)
            stats.firstUnreadable = std::move(found);
    };

    for (Provider provider : {Provider::codex, Provider::claude}) {
        if (!providers.count(provider))
            continue;
        std::vector<ListedFile> files;
        if (provider == Provider::codex) {
            files = listCodexLogs(codexFolder());
        } else {
            files = listLogs(ClaudePaths::projects(m_homeDirectory), std::min(m_workers, 4u));
        }
        jobs.reserve(jobs.size() + files.size());
        visited.reserve(visited.size() + files.size());
        for (auto& file : files) {
            if (file.folder) {
                unreadable(std::move(file.path), file.error, true, false);
                continue;
            }
            ++stats.filesListed;
            const auto& st = file.stat;
            if (!st && file.error)
                unreadable(std::move(file.path), file.error, false, false);
            if (!st || !st->regular)
                continue;
            const double mtime = toUnixSeconds(st->modified);
            if (mtime < cutoff)
                continue;
            std::string path = std::move(file.path);
            visited.insert(path);
            auto cached = m_cache.find(path);
            if (cached == m_cache.end() && !m_unreadByPath.empty()) {
                if (auto unread = m_unreadByPath.find(path); unread != m_unreadByPath.end()) {
                    const auto& agg = m_unread[unread->second];
                    if (upToDate(agg.size, agg.mtime, agg.fileNumber, agg.hasByMinute, *st))
                        continue;
                    readUnread(path);
                    cached = m_cache.find(path);
                }
            }
            const auto size = static_cast<std::int64_t>(st->size);
            if (cached != m_cache.end()) {
                const FileAgg& agg = cached->second;
                const bool sameFile = agg.fileNumber == std::optional<std::uint64_t>(st->inode);
                if (upToDate(agg.size, agg.mtime, agg.fileNumber, agg.byMinute.has_value(), *st))
                    continue;
                Job job;
                job.path = std::move(path);
                job.provider = provider;
                job.stat = *st;
                // Its old contribution leaves the totals now; what the read gives (or the old aggregate
                // again, when the file cannot be read) comes back when the results are applied.
                account(cached->second, -1);
                if (sameFile && agg.parsedBytes && *agg.parsedBytes < size) {
                    job.grown = true;
                    job.offset = *agg.parsedBytes;
                    if (cached->second.claudeUsage)
                        job.previousSeen = std::move(*cached->second.claudeUsage);
                }
                jobs.push_back(std::move(job));
                continue;
            }
            Job job;
            job.path = std::move(path);
            job.provider = provider;
            job.stat = *st;
            jobs.push_back(std::move(job));
        }
    }

    stats.listSeconds = secondsSince(phase);
    phase = std::chrono::steady_clock::now();
    // Each result is applied in listing order, so the outcome is the one a serial scan gives.
    auto apply = [&](Job& job) {
        auto cached = m_cache.find(job.path);
        switch (job.outcome) {
        case Job::Outcome::grown: {
            readUnreadSharingWith(job.aggregation.seen);
            FileAgg& agg = cached->second;
            agg.addBuckets(job.aggregation);
            agg.claudeUsage = std::move(job.aggregation.seen);
            agg.size = static_cast<std::int64_t>(job.stat.size);
            agg.mtime = toUnixSeconds(job.stat.modified);
            agg.parsedBytes = job.end;
            account(agg, +1, &job.messages);
            break;
        }
        case Job::Outcome::full: {
            readUnreadSharingWith(job.aggregation.seen);
            // Built in its place in the cache: moving a finished aggregate in costs as much again.
            auto [slot, added] = m_cache.try_emplace(std::move(job.path));
            if (!added)
                slot->second = FileAgg();
            FileAgg& agg = slot->second;
            agg.size = static_cast<std::int64_t>(job.stat.size);
            agg.mtime = toUnixSeconds(job.stat.modified);
            agg.fileNumber = job.stat.inode;
            agg.provider = rawString(job.provider);
            agg.byDay = std::move(job.aggregation.day);
            agg.byHour = std::move(job.aggregation.hour);
            agg.byDayCost = std::move(job.aggregation.cost);
            agg.byMinute = std::move(job.aggregation.minute);
            agg.parsedBytes = job.end;
            agg.claudeUsage = std::move(job.aggregation.seen);
            agg.costByMinute = std::move(job.aggregation.minuteCost);
            account(agg, +1, &job.messages);
            break;
        }
        case Job::Outcome::keepPrevious:
            unreadable(job.path, job.error, false, cached != m_cache.end());
            if (cached != m_cache.end()) {
                if (job.grown)
                    cached->second.claudeUsage = std::move(job.previousSeen);
                account(cached->second, +1);
            }
            return; // nothing changed
        case Job::Outcome::dropPrevious:
            unreadable(job.path, job.error, false, false);
            if (cached != m_cache.end())
                m_cache.erase(cached);
            break;
        }
        ++stats.filesRead;
        stats.bytesRead += job.bytesRead;
        m_dirty = true;
    };
    // Read the files on a few threads. This thread applies the results as they come in, while the
    // workers go on reading.
    if (!jobs.empty()) {
        // The results change the totals: what they take apart must be built first.
        buildUnsettled();
        // A few megabytes are read faster than threads start; more work spreads over the workers.
        std::int64_t toRead = 0;
        for (const Job& job : jobs)
            toRead += static_cast<std::int64_t>(job.stat.size) - job.offset;
        const std::size_t threads =
            std::min<std::size_t>({m_workers, jobs.size(), static_cast<std::size_t>(1 + toRead / (8 << 20))});
        // Files big enough to hold up the end of the scan start first, biggest first; the rest follow in
        // listing order, so that their results come in about the order they are applied.
        const auto big = static_cast<std::uint64_t>(toRead / static_cast<std::int64_t>(4 * threads));
        std::vector<std::size_t> order(jobs.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        auto bigEnd = std::stable_partition(order.begin(), order.end(),
                                            [&](std::size_t i) { return jobs[i].stat.size >= big; });
        std::stable_sort(order.begin(), bigEnd,
                         [&](std::size_t a, std::size_t b) { return jobs[a].stat.size > jobs[b].stat.size; });
        std::vector<std::atomic<bool>> done(jobs.size());
        std::atomic<std::size_t> next{0};
        std::atomic<std::int64_t> skipped{0};
        auto work = [&](LogAggregator& aggregator) {
            const std::int64_t skippedBefore = aggregator.skippedLongLines();
            for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
                runJob(jobs[order[i]], aggregator);
                done[order[i]].store(true, std::memory_order_release);
                done[order[i]].notify_one();
            }
            skipped += aggregator.skippedLongLines() - skippedBefore;
        };
        if (threads <= 1) {
            if (!m_aggregator || m_aggregatorZone != m_cachedTimeZone) {
                m_aggregator = std::make_unique<LogAggregator>(m_cachedTimeZone, m_maxLineBytes);
                m_aggregatorZone = m_cachedTimeZone;
            }
            work(*m_aggregator);
            for (Job& job : jobs) {
                apply(job);
                job = Job();
            }
        } else {
            std::vector<std::thread> pool;
            for (std::size_t t = 1; t < threads; ++t)
                pool.emplace_back([&] {
                    LogAggregator aggregator(m_cachedTimeZone, m_maxLineBytes);
                    work(aggregator);
                });
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                done[i].wait(false, std::memory_order_acquire);
                apply(jobs[i]);
                // What the result still holds (its message list above all) is not needed past here: it
                // goes now rather than with the last file of the scan.
                jobs[i] = Job();
            }
            for (auto& thread : pool)
                thread.join();
        }
        stats.skippedLongLines = skipped;
    }

    stats.readSeconds = secondsSince(phase);
    std::vector<std::string_view> leftUnread;
    for (const auto& [path, index] : m_unreadByPath)
        if (!visited.count(std::string(path)))
            leftUnread.push_back(path);
    for (std::string_view path : leftUnread)
        readUnread(path);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (!visited.count(it->first)) {
            account(it->second, -1);
            it = m_cache.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
    if (m_startOver) {
        scan(providers);
        return;
    }
    std::lock_guard lock(m_stateLock);
    m_stats = stats;
}

void UsageHistory::resetTotals() {
    m_sums = Totals();
    m_messages.clear();
    m_sumCalendar = std::make_unique<UsageCalendar>(m_cachedTimeZone);
    m_totalsStale = true;
}

void UsageHistory::contribute(Provider provider, const ClaudeUsage& record, int sign) {
    if (m_keepSums)
        return;
    m_totalsStale = true;
    ProviderTotals& target = m_sums[static_cast<std::size_t>(provider)];
    const double unix = toUnixSeconds(record.date);
    const auto slot = m_sumCalendar->slot(unix);
    const std::int64_t minute = UsageCalendar::minuteKey(unix);
    const std::int64_t tokens = record.total() * sign;
    const double cost = record.cost() * sign;
    target.dailyTokens[slot.day] += tokens;
    target.hourlyTokens[slot.hour] += tokens;
    target.minuteTokens.add(minute, tokens);
    target.dailyCostUSD[slot.day] += cost;
    target.minuteCostUSD.add(minute, cost);
}

// A message held by one Claude transcript alone is counted by that file's buckets exactly as it would be
// merged; only messages seen more than once (or in a non-Claude aggregate) are moved to one merged record.
void UsageHistory::applyMessage(const MessageEntry& entry, int sign) {
    if (entry.copies.size() == 1 && entry.copies[0].provider == Provider::claude)
        return;
    for (std::size_t i = 0; i < entry.copies.size(); ++i)
        contribute(entry.copies[i].provider, *entry.copies[i].record, -sign);
    contribute(Provider::claude, *entry.merged, sign);
}

void UsageHistory::mergeMessage(MessageEntry& entry) {
    // The earliest time and the largest count of each kind. Copies that name different models would
    // make the result depend on the order files were met; the earliest copy naming one decides (the
    // lesser name on a tie), so a history kept up to date and one read afresh agree.
    ClaudeUsage merged = *entry.copies[0].record;
    const ClaudeUsage* modelFrom = merged.model ? entry.copies[0].record : nullptr;
    for (std::size_t i = 1; i < entry.copies.size(); ++i) {
        const ClaudeUsage& record = *entry.copies[i].record;
        if (record.date < merged.date)
            merged.date = record.date;
        merged.input = std::max(merged.input, record.input);
        merged.output = std::max(merged.output, record.output);
        merged.cacheRead = std::max(merged.cacheRead, record.cacheRead);
        merged.cacheWrite = std::max(merged.cacheWrite, record.cacheWrite);
        if (record.model && (!modelFrom || record.date < modelFrom->date ||
                             (record.date == modelFrom->date && *record.model < *modelFrom->model)))
            modelFrom = &record;
    }
    merged.model = modelFrom ? modelFrom->model : std::nullopt;
    if (entry.merged)
        *entry.merged = std::move(merged);
    else
        entry.merged = std::make_unique<ClaudeUsage>(std::move(merged));
}

void UsageHistory::account(const FileAgg& agg, int sign, const std::vector<MessageRef>* refs) {
    buildUnsettled();
    auto provider = fromRaw<Provider>(agg.provider);
    if (!provider)
        return;
    m_totalsStale = true;
    ProviderTotals& target = m_sums[static_cast<std::size_t>(*provider)];
    auto add = [sign](auto& into, const auto& from) {
        for (const auto& [key, value] : from)
            into[key] += value * sign;
    };
    add(target.dailyTokens, agg.byDay);
    if (agg.byHour)
        add(target.hourlyTokens, *agg.byHour);
    if (agg.byDayCost)
        add(target.dailyCostUSD, *agg.byDayCost);
    if (agg.byMinute)
        for (const auto& [minute, tokens] : *agg.byMinute)
            target.minuteTokens.add(minute, tokens * sign);
    if (agg.costByMinute)
        for (const auto& [minute, cost] : *agg.costByMinute)
            target.minuteCostUSD.add(minute, cost * sign);
    accountMessages(agg, sign, refs);
}

namespace {

// Whether the references were taken of these very nodes (the map was moved since, not copied).
bool refersTo(const std::vector<UsageHistory::MessageRef>& refs, const ClaudeUsageMap& messages) {
    if (refs.size() != messages.size())
        return false;
    if (refs.empty())
        return true;
    auto found = messages.find(*refs.front().id);
    return found != messages.end() && &found->second == refs.front().record;
}

} // namespace

void UsageHistory::accountMessages(const FileAgg& agg, int sign, const std::vector<MessageRef>* refs) {
    auto provider = fromRaw<Provider>(agg.provider);
    if (!provider || !agg.claudeUsage)
        return;
    if (sign > 0) {
        // The hashes a worker worked out beside its reading save walking the aggregate's nodes here.
        if (refs && refersTo(*refs, *agg.claudeUsage)) {
            for (const MessageRef& ref : *refs)
                addMessage(*provider, MessageKey(*ref.id, ref.hash), *ref.id, *ref.record);
        } else {
            for (const auto& [id, record] : *agg.claudeUsage)
                addMessage(*provider, MessageKey(id), id, record);
        }
        return;
    }
    for (const auto& [id, record] : *agg.claudeUsage) {
        auto it = m_messages.find(MessageKey(id));
        if (it == m_messages.end())
            continue;
        applyMessage(it->second, -1);
        it->second.copies.erase(&record);
        if (it->second.copies.empty()) {
            m_messages.erase(it);
            continue;
        }
        if (it->first.id.data() == id.data()) {
            // The key viewed this copy's id, which is about to go: view a remaining copy's instead.
            auto node = m_messages.extract(it);
            node.key() = MessageKey(*node.mapped().copies[0].id, node.key().hash);
            it = m_messages.insert(std::move(node)).position;
        }
        mergeMessage(it->second);
        applyMessage(it->second, +1);
    }
}

void UsageHistory::addMessage(Provider provider, const MessageKey& key, const std::string& id,
                              const ClaudeUsage& record) {
    auto [it, inserted] = m_messages.try_emplace(key);
    MessageEntry& entry = it->second;
    if (!inserted)
        applyMessage(entry, -1);
    entry.copies.push_back({provider, &id, &record});
    if (entry.copies.size() > 1 || provider != Provider::claude) {
        mergeMessage(entry);
        applyMessage(entry, +1);
    }
}

void UsageHistory::recompute() {
    if (!m_totalsStale)
        return; // the totals already reflect this cache in this zone
    m_totalsStale = false;
    const auto started = std::chrono::steady_clock::now();
    // Buckets whose tokens went back to 0 hold no message any more; dropping them keeps the sums from
    // growing with every file that leaves the look-back.
    for (auto& totals : m_sums) {
        std::erase_if(totals.hourlyTokens, [](const auto& entry) { return entry.second == 0; });
        for (auto it = totals.dailyTokens.begin(); it != totals.dailyTokens.end();) {
            if (it->second == 0) {
                totals.dailyCostUSD.erase(it->first);
                it = totals.dailyTokens.erase(it);
            } else {
                ++it;
            }
        }
        for (std::int64_t block : totals.minuteTokens.zeroBlocks()) {
            totals.minuteTokens.eraseBlock(block);
            totals.minuteCostUSD.eraseBlock(block);
        }
    }
    auto copy = std::make_shared<Totals>();
    for (std::size_t p = 0; p < m_sums.size(); ++p) {
        (*copy)[p].dailyTokens = m_sums[p].dailyTokens;
        (*copy)[p].hourlyTokens = m_sums[p].hourlyTokens;
        (*copy)[p].dailyCostUSD = m_sums[p].dailyCostUSD;
        (*copy)[p].minuteTokens = m_sums[p].minuteTokens.snapshot();
        (*copy)[p].minuteCostUSD = m_sums[p].minuteCostUSD.snapshot();
    }
    std::shared_ptr<const Totals> published = std::move(copy);
    std::lock_guard lock(m_stateLock);
    m_totals.swap(published);
    m_stats.recomputeSeconds = secondsSince(started);
    // The old totals are released here or by the last query still holding them.
}

namespace {

// A write refused before any error (a link we will not write through) has no error number to word.
WriteOutcomes::Failure cacheWriteFailure(const fs::path& cache, const AtomicFile& file) {
    if (file.error() != 0)
        return WriteOutcomes::describe(cache, file.error());
    return {cache, cache,
            file.failure().empty() ? "could not be written"
                                   : "could not be written (" + file.failure() + ")"};
}

} // namespace

void UsageHistory::saveCache() {
    const auto started = std::chrono::steady_clock::now();
    bool unchangedOnDisk = false;
    if (!m_dirty && m_writtenFile) {
        auto st = Files::stat(m_cacheURL);
        unchangedOnDisk = st && static_cast<std::int64_t>(st->size) == m_writtenFile->first &&
                          st->inode == m_writtenFile->second && toUnixSeconds(st->modified) == m_writtenMtime;
    }
    bool written = false, continued = false;
    std::optional<WriteOutcomes::Failure> failure;
    // Writing the same bytes again would change nothing but the file's date.
    if (!unchangedOnDisk) {
        readAllUnread();
        // The totals are published; the sums and the message table they were kept with are needed again
        // only if the history cannot go on from the files about to be written. They go before the write,
        // which then never holds them beside the aggregates, and come back from the aggregates if need be.
        const bool stale = m_totalsStale;
        resetTotals();
        releaseMessages();
        // Written as it is encoded: whole, a large cache would take tens of megabytes for a moment.
        AtomicFile file(m_cacheURL, std::nullopt, Files::Sync::cache);
        PersistedCache::Layout layout;
        // The attributes of the very file written: the index must never describe another writer's.
        std::optional<Files::FileStat> st;
        if (PersistedCache::encodeTo(
                PersistedCache::kCurrentVersion, m_cachedTimeZone, m_cache,
                [&](std::string_view piece) { return file.write(piece); }, &layout) &&
            (st = file.status()) && file.commit()) {
            written = true;
            m_dirty = false;
            m_writtenFile = std::make_pair(static_cast<std::int64_t>(st->size), st->inode);
            m_writtenMtime = toUnixSeconds(st->modified);
            auto index =
                PersistedCacheIndex::fromLayout(layout, PersistedCache::kCurrentVersion, m_cachedTimeZone);
            layout = {};
            if (writeIndex(index, *st)) {
                index.reset();
                continued = continueFromIndex(*st);
            }
        }
        if (!written)
            failure = cacheWriteFailure(m_cacheURL, file);
        WriteOutcomes::shared().report(m_cacheURL, written, file.error());
        if (!continued && !m_startOver)
            recount();
        m_totalsStale = stale;
    }
    std::lock_guard lock(m_stateLock);
    m_stats.cacheWritten = written;
    m_stats.cacheFailure = std::move(failure);
    m_stats.continuedFromIndex = continued;
    m_stats.saveSeconds = secondsSince(started);
}

std::shared_ptr<const UsageHistory::Totals> UsageHistory::totals() const {
    std::lock_guard lock(m_stateLock);
    return m_totals;
}

std::string UsageHistory::dayKey(Date date) const {
    UsageCalendar calendar(zone());
    return UsageCalendar::formatDayKey(calendar.dayKey(date));
}

std::vector<std::string> UsageHistory::lastDayKeys(int count, Date now) const {
    UsageCalendar calendar(zone());
    return calendar.lastDayKeys(count, now);
}

std::int64_t UsageHistory::tokenTotal(const std::unordered_map<std::string, std::int64_t>& buckets,
                                      std::int64_t sinceMinute) {
    std::int64_t sum = 0;
    for (const auto& [key, value] : buckets)
        if (auto minute = Text::parseInteger(key); minute && *minute >= sinceMinute)
            sum += value;
    return sum;
}

std::int64_t UsageHistory::tokens(Provider provider, Date since) const {
    auto all = totals();
    const std::int64_t sinceMinute = sinceMinuteOf(since);
    return (*all)[static_cast<std::size_t>(provider)].minuteTokens.sumFrom(sinceMinute);
}

double UsageHistory::costUSD(Provider provider, Date since) const {
    auto all = totals();
    const std::int64_t sinceMinute = sinceMinuteOf(since);
    return (*all)[static_cast<std::size_t>(provider)].minuteCostUSD.sumFrom(sinceMinute);
}

double UsageHistory::costOnDay(Provider provider, Date date) const {
    const DayKey key = UsageCalendar(zone()).dayKey(date);
    auto all = totals();
    const auto& daily = (*all)[static_cast<std::size_t>(provider)].dailyCostUSD;
    auto found = daily.find(key);
    return found == daily.end() ? 0 : found->second;
}

std::vector<UsageHistory::DayTokens> UsageHistory::recentSeries(Provider provider, int days, Date now) const {
    std::vector<DayTokens> series;
    if (days <= 0)
        return series;
    UsageCalendar calendar(zone());
    auto all = totals();
    const auto& daily = (*all)[static_cast<std::size_t>(provider)].dailyTokens;
    series.reserve(static_cast<std::size_t>(days));
    for (int offset = -(days - 1); offset <= 0; ++offset) {
        auto date = calendar.addingDays(now, offset);
        if (!date)
            continue;
        const DayKey key = calendar.dayKey(*date);
        auto found = daily.find(key);
        series.push_back({UsageCalendar::formatDayKey(key), found == daily.end() ? 0 : found->second});
    }
    return series;
}

double UsageHistory::averageDailyTokens(Provider provider, int lastDays, Date now) const {
    std::int64_t sum = 0, active = 0;
    for (const auto& day : recentSeries(provider, lastDays, now)) {
        if (day.tokens > 0) {
            sum += day.tokens;
            ++active;
        }
    }
    return active ? static_cast<double>(sum) / static_cast<double>(active) : 0.0;
}

std::vector<std::int64_t> UsageHistory::weeklyTotals(Provider provider, int weeks, Date now) const {
    std::vector<std::int64_t> blocks;
    if (weeks <= 0)
        return blocks;
    const auto series = recentSeries(provider, weeks * 7, now);
    for (std::size_t i = 0; i < series.size(); i += 7) {
        std::int64_t sum = 0;
        for (std::size_t j = i; j < std::min(series.size(), i + 7); ++j)
            sum += series[j].tokens;
        blocks.push_back(sum);
    }
    return blocks;
}

UsageHistory::HourTotals UsageHistory::hourOfDayTokens(Provider provider) const {
    HourTotals slots{};
    if (!providerFacts(provider).hasTranscripts)
        return slots;
    auto all = totals();
    for (const auto& [hour, value] : (*all)[static_cast<std::size_t>(provider)].hourlyTokens)
        if (hour >= 0 && hour <= 23)
            slots[static_cast<std::size_t>(hour)] += value;
    return slots;
}

std::optional<std::pair<int, int>> UsageHistory::peakWindow(int blockHours,
                                                            const std::set<Provider>& providers) const {
    HourTotals slots{};
    for (Provider provider : providers) {
        const HourTotals hours = hourOfDayTokens(provider);
        for (std::size_t hour = 0; hour < slots.size(); ++hour)
            slots[hour] += hours[hour];
    }
    return peakWindow(blockHours, slots);
}

std::optional<std::pair<int, int>> UsageHistory::peakWindow(int blockHours, const HourTotals& slots) {
    if (blockHours < 0 || blockHours > 24)
        return std::nullopt;
    std::int64_t total = 0;
    for (auto value : slots)
        total += value;
    if (total <= 0)
        return std::nullopt;
    int bestStart = 0;
    std::int64_t best = -1;
    for (int start = 0; start <= 24 - blockHours; ++start) {
        std::int64_t sum = 0;
        for (int h = start; h < start + blockHours; ++h)
            sum += slots[static_cast<std::size_t>(h)];
        if (sum > best) {
            best = sum;
            bestStart = start;
        }
    }
    return std::make_pair(bestStart, bestStart + blockHours);
}

double UsageHistory::recencyWeightedDailyTokens(Provider provider, int lastDays, double decay,
                                                Date now) const {
    std::vector<std::int64_t> active;
    for (const auto& day : recentSeries(provider, lastDays, now))
        if (day.tokens > 0)
            active.push_back(day.tokens);
    if (active.empty())
        return 0;
    double weighted = 0, weights = 0, weight = 1;
    for (auto it = active.rbegin(); it != active.rend(); ++it) {
        weighted += static_cast<double>(*it) * weight;
        weights += weight;
        weight *= decay;
    }
    return weighted / weights;
}

std::map<int, double> UsageHistory::weekdayFactors(Provider provider, Date now) const {
    std::map<int, double> factors;
    auto all = totals();
    const auto& daily = (*all)[static_cast<std::size_t>(provider)].dailyTokens;
    if (daily.empty())
        return factors;
    UsageCalendar calendar(zone());
    const DayKey today = calendar.dayKey(now);
    std::vector<std::pair<int, double>> samples;
    for (int offset = 0; offset >= -30; --offset) {
        auto date = calendar.addingDays(now, offset);
        if (!date)
            continue;
        const DayKey key = calendar.dayKey(*date);
        if (key == today)
            continue;
        auto found = daily.find(key);
        if (found == daily.end() || found->second <= 0)
            continue;
        samples.emplace_back(calendar.weekday(*date), static_cast<double>(found->second));
    }
    if (samples.empty())
        return factors;
    double sum = 0;
    for (const auto& sample : samples)
        sum += sample.second;
    const double firstMean = sum / static_cast<double>(samples.size());
    std::vector<std::pair<int, double>> kept;
    for (const auto& sample : samples)
        if (!(sample.second < 0.1 * firstMean))
            kept.push_back(sample);
    double keptSum = 0;
    for (const auto& sample : kept)
        keptSum += sample.second;
    const double secondMean = kept.empty() ? 0 : keptSum / static_cast<double>(kept.size());
    if (!(secondMean > 0))
        return factors;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        double daySum = 0;
        int n = 0;
        for (const auto& sample : kept) {
            if (sample.first == weekday) {
                daySum += sample.second;
                ++n;
            }
        }
        double factor = 1.0;
        if (n > 0) {
            factor = ((daySum / n) / secondMean - 1) * n / (n + 2.5) + 1;
            factor = std::clamp(factor, 0.4, 2.2);
        }
        factors[weekday] = factor;
    }
    return factors;
}

std::vector<UsageHistory::CurvePoint> UsageHistory::effectiveDaysCurve(Provider provider, Date from, Date to,
                                                                       bool weekdayWeighted,
                                                                       int samples) const {
    const int steps = samples >= 2 ? samples : 1;
    // Times as seconds since 2001 in doubles, so that repeated addition of the spacing lands where a
    // double-based clock lands.
    const double start = toReferenceSeconds(from), finish = toReferenceSeconds(to);
    if (!(finish > start))
        return {{to, 0}};
    const double span = finish - start;

    std::array<double, 24> shares{};
    bool hasShares = false;
    {
        auto all = totals();
        for (const auto& [hour, value] : (*all)[static_cast<std::size_t>(provider)].hourlyTokens)
            if (hour >= 0 && hour <= 23)
                shares[static_cast<std::size_t>(hour)] = static_cast<double>(value);
        double sum = 0;
        for (double share : shares)
            sum += share;
        if (sum > 0) {
            hasShares = true;
            for (double& share : shares)
                share /= sum;
        }
    }
    std::vector<CurvePoint> curve;
    if (!hasShares) {
        for (int i = 0; i <= steps; ++i)
            curve.push_back({fromReferenceSeconds(start + span * i / steps),
                             static_cast<double>(i) / steps * span / 86400.0});
        return curve;
    }
    const std::map<int, double> factors =
        weekdayWeighted ? weekdayFactors(provider, from) : std::map<int, double>();
    UsageCalendar calendar(zone());
    const double spacing = span / steps;
    curve.push_back({from, 0});
    double cursor = start, nextSample = start + spacing, total = 0;
    for (int pass = 0; cursor < finish && pass < 1440; ++pass) {
        const Date cursorDate = fromReferenceSeconds(cursor);
        const int hour = calendar.hour(cursorDate);
        auto factor = factors.find(calendar.weekday(cursorDate));
        const double weight = factor == factors.end() ? 1.0 : factor->second;
        const double unixCursor = cursor + kReferenceDateOffset;
        const double hourEnd =
            calendar.hourEnd(unixCursor).value_or(unixCursor + 3600) - kReferenceDateOffset;
        const double segmentEnd = std::min(std::max(hourEnd, cursor + 1), finish);
        const double rate = weight * shares[static_cast<std::size_t>(hour)] / 3600.0;
        while (nextSample <= segmentEnd && curve.size() <= static_cast<std::size_t>(steps)) {
            curve.push_back({fromReferenceSeconds(nextSample), total + rate * (nextSample - cursor)});
            nextSample += spacing;
        }
        total += rate * (segmentEnd - cursor);
        cursor = segmentEnd;
    }
    if (toReferenceSeconds(curve.back().date) != finish)
        curve.push_back({to, total});
    return curve;
}

UsageAggregation UsageHistory::aggregateClaude(std::string_view text, ClaudeUsageMap seen) const {
    UsageAggregation aggregation;
    aggregation.seen = std::move(seen);
    LogAggregator(zone(), m_maxLineBytes).aggregateText(LogAggregator::Kind::claude, text, aggregation);
    return aggregation;
}

UsageAggregation UsageHistory::aggregateCodex(std::string_view text) const {
    UsageAggregation aggregation;
    LogAggregator(zone(), m_maxLineBytes).aggregateText(LogAggregator::Kind::codex, text, aggregation);
    return aggregation;
}

} // namespace lumetra
