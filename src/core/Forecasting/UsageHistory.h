#pragma once

#include "core/Forecasting/ClaudeModelContext.h"
#include "core/Forecasting/FileAgg.h"
#include "core/Forecasting/MinuteSeries.h"
#include "core/Forecasting/PersistedCacheIndex.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Forecasting/UsageAggregation.h"
#include "core/Forecasting/UsageCalendar.h"
#include "core/Forecasting/UsageHistoryQueries.h"
#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"
#include "core/Platform/HugePageResource.h"
#include "core/Platform/RunLoop.h"
#include "core/Platform/TaskQueue.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Utilities/ObserverList.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumetra {

// Token and cost history from the assistants' own logs: Claude Code transcripts under
// ~/.claude/projects and Codex session logs under ~/.codex (or where $CLAUDE_CONFIG_DIR and $CODEX_HOME
// move those folders). Each file is read once and afterwards only
// from where the last read stopped; per-file aggregates persist in "usage-history-cache.json".
// Create it with std::make_shared: queued work holds it weakly.
class ClaudeModelContextCache;
class LogAggregator;
class MappedFile;

class UsageHistory final : public UsageHistoryQueries, public std::enable_shared_from_this<UsageHistory> {
public:
    // One message of a file a scan has just read, in the order its aggregate lists them, with the hash
    // of its id: the scan's workers work these out beside their reading.
    struct MessageRef {
        std::size_t hash;
        const std::string* id;
        const ClaudeUsage* record;

        static std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>()(id); }
    };

    // Identifier of the time zone that day and hour keys are made in; asked again at every scan and query.
    using TimeZoneSource = std::function<std::string()>;
    static TimeZoneSource systemTimeZone();

    static constexpr int kLookbackDays = 31;
    static constexpr const char* kCacheFileName = "usage-history-cache.json";

    struct Options {
        TimeZoneSource timeZone;              // default: the system's current zone
        std::shared_ptr<TaskQueue> queue;     // default: a new "lumetra.usagehistory"
        RunLoop* mainLoop = nullptr;          // where completions run; without one, on the history queue
        const Clock* clock = nullptr;         // default: the system clock
        unsigned workers = 0;                 // files read at once in a scan; 0: one per core
        std::size_t maxLineBytes = 16u << 20; // longer lines are skipped
    };

    // Reads nothing: the first scan loads the cache (when it was written for the current zone) on the
    // history queue before it looks at the logs, so a large cache never holds up the caller. Until then
    // the queries answer from empty totals. Never fails.
    UsageHistory(std::filesystem::path cacheDirectory, std::filesystem::path homeDirectory);
    UsageHistory(std::filesystem::path cacheDirectory, std::filesystem::path homeDirectory, Options options);
    ~UsageHistory();
    UsageHistory(const UsageHistory&) = delete;
    UsageHistory& operator=(const UsageHistory&) = delete;

    // Scans, rebuilds the totals and saves the cache on the history queue, then runs `completion` on the
    // main loop. Nothing runs once the history is gone. Without a main loop it works like refreshSync
    // and then runs `completion`.
    void refresh(std::set<Provider> providers, std::function<void()> completion = {});
    // The same, waiting for it. Never call it from the history queue.
    void refreshSync(const std::set<Provider>& providers);

    // Keys in the history's time zone.
    std::string dayKey(Date date) const;
    std::vector<std::string> lastDayKeys(int count, Date now) const;
    // Sum of the buckets whose key reads as a base-10 integer at or after `sinceMinute`.
    static std::int64_t tokenTotal(const std::unordered_map<std::string, std::int64_t>& buckets,
                                   std::int64_t sinceMinute);

    // Queries over the totals of the last scan; callable from any thread.
    std::int64_t tokens(Provider provider, Date since) const override;
    double costUSD(Provider provider, Date since) const;
    // The cost of the calendar day holding `date`, in the history's zone.
    double costOnDay(Provider provider, Date date) const;
    std::vector<DayTokens> recentSeries(Provider provider, int days, Date now) const override;
    double averageDailyTokens(Provider provider, int lastDays, Date now) const override;
    std::vector<std::int64_t> weeklyTotals(Provider provider, int weeks, Date now) const;
    // Busiest run of `blockHours` hours of the day (no wrap past midnight): (start, start + blockHours).
    std::optional<std::pair<int, int>> peakWindow(int blockHours, const std::set<Provider>& providers) const;
    using HourTotals = std::array<std::int64_t, 24>;
    // The provider's tokens by hour of the day; only codex and claude keep them.
    HourTotals hourOfDayTokens(Provider provider) const;
    // The same over hour-of-day totals already summed.
    static std::optional<std::pair<int, int>> peakWindow(int blockHours, const HourTotals& slots);

    // Time weighting for the calibrated projection.
    double recencyWeightedDailyTokens(Provider provider, int lastDays, double decay, Date now) const override;
    // Weekday number (1 Sunday ... 7 Saturday) -> factor in 0.4 ... 2.2; empty without history.
    std::map<int, double> weekdayFactors(Provider provider, Date now) const;
    std::vector<CurvePoint> effectiveDaysCurve(Provider provider, Date from, Date to, bool weekdayWeighted,
                                               int samples) const override;

    // The log aggregators on a piece of text, in the history's current zone.
    UsageAggregation aggregateClaude(std::string_view text, ClaudeUsageMap seen = {}) const;
    UsageAggregation aggregateCodex(std::string_view text) const;

    // A log file or folder a scan could not read, and why (the system's text for the error).
    struct Unreadable {
        std::string path;
        std::string reason;
        bool folder = false;
    };
    // `path` as it can be shown on one line of a log or a terminal: invalid UTF-8 replaced, control
    // characters escaped.
    static std::string shownPath(std::string_view path);

    struct ScanStats {
        std::size_t filesListed = 0;
        std::size_t filesRead = 0;
        std::int64_t bytesRead = 0;
        std::int64_t skippedLongLines = 0;
        std::size_t unreadable = 0;                // log files and folders that could not be read
        std::optional<Unreadable> firstUnreadable; // in listing order
        bool cacheWritten = false;
        // Why the cache file could not be written, when it had to be and could not.
        std::optional<WriteOutcomes::Failure> cacheFailure;
        bool cacheFromIndex = false;     // the cache was loaded at this scan, from its index
        bool continuedFromIndex = false; // after writing them, the history went on from the cache's files
        double listSeconds = 0;          // listing and file attributes
        double readSeconds = 0;          // reading and aggregating changed files
        double recomputeSeconds = 0;     // rebuilding the totals
        double saveSeconds = 0;          // writing the cache file
    };
    ScanStats lastScanStats() const;

    // Claude's newest model context from the transcripts' ends: answers at once from a cache that is
    // rebuilt on the history queue when missing or 60 s old. Needs a main loop; absent without one.
    std::optional<ClaudeModelContext> latestClaudeContext();
    // `observer` runs on the main loop when a rebuild changed the model context, until the token goes;
    // an empty token without a main loop.
    [[nodiscard]] ObserverToken addCacheObserver(std::function<void()> observer);

    const std::filesystem::path& homeDirectory() const { return m_homeDirectory; }
    const std::shared_ptr<TaskQueue>& queue() const { return m_queue; }
    // Every file below `folder` (at any depth) whose extension is exactly "jsonl".
    static std::vector<std::filesystem::path> jsonl(const std::filesystem::path& folder);
    std::vector<std::filesystem::path> claudeFiles() const;
    std::vector<std::filesystem::path> codexFiles() const;

private:
    struct ProviderTotals {
        std::unordered_map<DayKey, std::int64_t> dailyTokens;
        std::unordered_map<std::int64_t, std::int64_t> hourlyTokens;
        MinuteSeries<std::int64_t> minuteTokens;
        MinuteSeries<double> minuteCostUSD;
        std::unordered_map<DayKey, double> dailyCostUSD;
    };
    using Totals = std::array<ProviderTotals, kProviderCount>;

    struct MessageCopy {
        Provider provider;
        const std::string* id;     // the key of the record in that aggregate
        const ClaudeUsage* record; // inside the cached aggregate of the file that counted it
    };
    // Nearly every message is held by one file: its copy lives inline.
    struct CopyList {
        std::size_t count = 0;
        MessageCopy first{Provider::claude, nullptr, nullptr};
        std::vector<MessageCopy> rest;

        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const MessageCopy& operator[](std::size_t i) const { return i == 0 ? first : rest[i - 1]; }
        void push_back(const MessageCopy& copy) {
            if (count++ == 0)
                first = copy;
            else
                rest.push_back(copy);
        }
        void erase(const ClaudeUsage* record) {
            std::vector<MessageCopy> kept;
            for (std::size_t i = 0; i < count; ++i)
                if ((*this)[i].record != record)
                    kept.push_back((*this)[i]);
            count = 0;
            rest.clear();
            for (const auto& copy : kept)
                push_back(copy);
        }
    };
    struct MessageEntry {
        CopyList copies;
        // Only messages held more than once are merged; the rest need no room for it.
        std::unique_ptr<ClaudeUsage> merged;
    };
    // A message id with its hash, which the workers of a scan work out beside their reading.
    struct MessageKey {
        std::string_view id;
        std::size_t hash;

        explicit MessageKey(std::string_view text) : id(text), hash(MessageRef::hashOf(text)) {}
        MessageKey(std::string_view text, std::size_t textHash) : id(text), hash(textHash) {}
        bool operator==(const MessageKey& other) const { return id == other.id; }
    };
    struct MessageKeyHash {
        std::size_t operator()(const MessageKey& key) const { return key.hash; }
    };

    void scan(const std::set<Provider>& providers);
    bool loadCache(); // true when loaded from the index
    // The totals are kept up to date file by file: a file's aggregate is taken out before it changes and
    // put back afterwards, and recompute() publishes the result. This gives what rebuilding them from
    // every aggregate gives, without touching the files that did not change.
    // `refs`, when given, lists the aggregate's messages with their hashes (messageRefs).
    void account(const FileAgg& agg, int sign, const std::vector<MessageRef>* refs = nullptr);
    void accountMessages(const FileAgg& agg, int sign, const std::vector<MessageRef>* refs = nullptr);
    void addMessage(Provider provider, const MessageKey& key, const std::string& id,
                    const ClaudeUsage& record);
    void contribute(Provider provider, const ClaudeUsage& record, int sign); // not while m_keepSums
    void applyMessage(const MessageEntry& entry, int sign);
    static void mergeMessage(MessageEntry& entry);
    void resetTotals();
    void recompute();
    void saveCache();
    bool leaveAggregatesUnread(std::vector<PersistedCacheReader::UnreadFile> files,
                               std::vector<PersistedCacheIndex::MessageId> ids,
                               const std::function<void()>& addAmounts, bool settled);
    void readShared(const std::vector<std::uint32_t>& files);
    void buildUnsettled();
    std::array<PersistedCacheIndex::Amounts, 2> settledAmounts() const;
    enum class Indexed { none, loaded, otherCache };
    Indexed loadIndexed(const MappedFile& cacheFile);
    bool startFromIndex(std::unique_ptr<MappedFile> indexFile, PersistedCacheIndex::Index& index,
                        const MappedFile& cacheFile);
    void keepUnread(std::unique_ptr<MappedFile> cacheFile);
    bool writeIndex(const std::optional<PersistedCacheIndex::Index>& index, const Files::FileStat& cacheFile);
    bool continueFromIndex(const Files::FileStat& written);
    void recount();
    void releaseMessages();
    template <typename Amounts> void addAmounts(const std::array<Amounts, 2>& amounts);
    void readUnread(std::string_view path);
    void readUnreadSharingWith(const ClaudeUsageMap& messages);
    void readAllUnread();
    void forgetUnread();
    std::shared_ptr<const Totals> totals() const;
    std::string zone() const { return m_timeZone(); }

    TimeZoneSource m_timeZone;
    std::filesystem::path codexFolder() const;

    std::filesystem::path m_homeDirectory;
    std::filesystem::path m_cacheURL;
    std::filesystem::path m_indexURL; // beside the cache file: see PersistedCacheIndex
    std::shared_ptr<TaskQueue> m_queue;
    RunLoop* m_mainLoop;
    const Clock* m_clock;
    unsigned m_workers;
    std::size_t m_maxLineBytes;

    // History queue only.
    bool m_cacheLoaded = false;
    std::string m_cachedTimeZone;
    std::unordered_map<std::string, FileAgg> m_cache;
    bool m_dirty = true;       // the cache differs from the file last written or read
    bool m_totalsStale = true; // the sums changed since the totals were published
    Totals m_sums;
    // By Claude message id; each key views the id held by the entry's first copy.
    // A cold scan makes tens of thousands of entries at once: their nodes come from a pool that grows into
    // huge pages, which costs a page fault per 2 MiB instead of one per 4 KiB. It starts small: a warm
    // start makes a few hundred.
    std::pmr::monotonic_buffer_resource m_messageArena{std::size_t(64) << 10, &HugePageResource::shared()};
    std::pmr::unsynchronized_pool_resource m_messagePool{&m_messageArena};
    std::pmr::unordered_map<MessageKey, MessageEntry, MessageKeyHash> m_messages{&m_messagePool};
    std::unique_ptr<UsageCalendar> m_sumCalendar;
    // Cached aggregates still as text in the cache file read at start, counted in the totals but not in
    // m_cache (see leaveAggregatesUnread).
    using UnreadId = PersistedCacheIndex::MessageId; // file: in m_unread
    std::unique_ptr<MappedFile> m_loadedCacheFile;
    std::unique_ptr<MappedFile> m_loadedIndexFile; // what m_unread's paths view, when read from the index
    std::vector<PersistedCacheReader::UnreadFile> m_unread;             // views into m_loadedCacheFile
    std::unordered_map<std::string_view, std::uint32_t> m_unreadByPath; // the ones not built yet
    std::vector<UnreadId> m_unreadIds;                                  // by hash
    // Unread aggregates sharing a message, whose merging the sums already hold (see buildUnsettled).
    std::vector<std::uint32_t> m_unsettled;
    bool m_keepSums = false;  // building those: the sums stay as they are
    bool m_startOver = false; // the totals are not what the cache holds: read every log again
    std::unique_ptr<LogAggregator> m_aggregator; // the history queue's own, kept between scans
    std::string m_aggregatorZone;
    std::optional<std::pair<std::int64_t, std::uint64_t>> m_writtenFile; // size and inode of our last write
    double m_writtenMtime = 0;

    mutable std::mutex m_stateLock;
    std::shared_ptr<const Totals> m_totals;
    ScanStats m_stats;
    std::unique_ptr<ClaudeModelContextCache> m_modelContext;
};

} // namespace lumetra
