// "usage-history-cache.bin", the binary index of the history cache. The fuzzer's bytes are taken as an
// index and given what a written one carries for its cache file (that file's size, number and time, and
// a checksum of the rest): without that, nearly every input would be turned away before its records are
// looked at. A history then starts from the cache and this index.
#include "FuzzSupport.h"

#include "core/Forecasting/PersistedCacheIndex.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Forecasting/UsageHistory.h"

#include <chrono>
#include <cstring>

namespace {

// A small cache text in UTC with one Claude and one Codex file.
constexpr std::string_view kCache =
    R"({"version":2,"timeZone":"UTC","files":{"/h/.claude/projects/p/a.jsonl":{"size":10,"mtime":1,)"
    R"("provider":"claude","byDay":{"2026-01-02":5},"byHour":{"03":5},"byDayCost":{"2026-01-02":0.5},)"
    R"("byMinute":{"29440000":5},"parsedBytes":10,"claudeUsage":{"msg_1":{"date":788000000,"input":1,)"
    R"("output":2,"cacheRead":1,"cacheWrite":1,"model":"claude-x"}},"costByMinute":{"29440000":0.5}},)"
    R"("/h/.codex/sessions/b.jsonl":{"size":20,"mtime":2,"provider":"codex","byDay":{"2026-01-02":7},)"
    R"("byMinute":{"29440001":7},"parsedBytes":20}}})";

// Offsets of the header's fields, as the index writes them.
constexpr std::size_t kChecksumAt = 8, kCheckedFrom = 16, kTotalBytesAt = 24, kCacheSizeAt = 32,
                      kInodeAt = 40, kDeviceAt = 48, kModifiedAt = 56, kProbeAt = 64, kHeaderBytes = 144;

template <typename T> void put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

} // namespace

// With LUMETRA_FUZZ_SEED set to a folder, writes the index of the small cache there as a seed and ends:
// an index is binary, so the seed is made rather than kept.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace lumetra;
    const char* seeds = std::getenv("LUMETRA_FUZZ_SEED");
    if (!seeds)
        return 0;
    auto partly = PersistedCacheReader::readLeavingAggregates(kCache);
    auto index = partly ? PersistedCacheIndex::fromReading(*partly, kCache) : std::nullopt;
    if (!index)
        std::abort();
    Files::FileStat stat;
    stat.size = kCache.size();
    fuzz::writeFile(std::filesystem::path(seeds) / "small", PersistedCacheIndex::encode(*index, stat));
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    if (size < kHeaderBytes)
        return 0;
    // Written afresh each time: a history that starts rewrites it.
    const auto folder = fuzz::historyFolder("index", kCache);
    const Files::FileStat cacheStat = *Files::stat(folder / "data" / UsageHistory::kCacheFileName);
    std::string bytes(fuzz::text(data, size));
    put<std::uint64_t>(bytes, kTotalBytesAt, bytes.size());
    put<std::uint64_t>(bytes, kCacheSizeAt, cacheStat.size);
    put<std::uint64_t>(bytes, kInodeAt, cacheStat.inode);
    put<std::uint64_t>(bytes, kDeviceAt, cacheStat.device);
    put<std::int64_t>(
        bytes, kModifiedAt,
        std::chrono::duration_cast<std::chrono::nanoseconds>(cacheStat.modified.time_since_epoch()).count());
    put<std::uint64_t>(bytes, kProbeAt,
                       PersistedCacheReader::messageIdHash("msg_01LumetraMessageIdHashProbe"));
    put<std::uint64_t>(bytes, kChecksumAt,
                       PersistedCacheReader::messageIdHash(std::string_view(bytes).substr(kCheckedFrom)));

    if (auto index = PersistedCacheIndex::decode(bytes, kCache, cacheStat))
        (void)index->unreadFiles(kCache);

    fuzz::writeFile(folder / "data" / PersistedCacheIndex::kFileName, bytes);
    {
        auto history = fuzz::startedHistory(folder);
        const Date now = std::chrono::system_clock::now();
        for (Provider provider : {Provider::claude, Provider::codex}) {
            (void)history->tokens(provider, now - std::chrono::hours(24 * 3650));
            (void)history->recentSeries(provider, 7, now);
        }
    }
    return 0;
}
