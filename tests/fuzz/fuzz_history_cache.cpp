// "usage-history-cache.json": the one-pass reader, the document decoder, the index made from a reading,
// and a whole history started from the file.
#include "FuzzSupport.h"

#include "core/Forecasting/PersistedCache.h"
#include "core/Forecasting/PersistedCacheIndex.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Forecasting/UsageHistory.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    const std::string_view json = fuzz::text(data, size);
    auto cache = PersistedCache::decode(json);
    if (cache)
        if (auto again = cache->encode())
            (void)PersistedCache::decode(*again);
    if (auto partly = PersistedCacheReader::readLeavingAggregates(json)) {
        for (const auto& file : partly->files)
            (void)PersistedCacheReader::readAggregate(file.text);
        if (auto index = PersistedCacheIndex::fromReading(*partly, json)) {
            Files::FileStat stat;
            stat.size = json.size();
            const std::string bytes = PersistedCacheIndex::encode(*index, stat);
            (void)PersistedCacheIndex::decode(bytes, json, stat);
        }
    }

    // A history reads a cache through these same decoders: one they refuse starts it from nothing, so
    // only a cache they take is worth the (slow) start.
    if (!cache || cache->timeZone != "UTC")
        return 0;
    auto history = fuzz::startedHistory(fuzz::historyFolder("history", json));
    const Date now = std::chrono::system_clock::now();
    for (Provider provider : {Provider::claude, Provider::codex}) {
        (void)history->tokens(provider, now - std::chrono::hours(24 * 40));
        (void)history->costUSD(provider, now - std::chrono::hours(24 * 40));
        (void)history->recentSeries(provider, 7, now);
    }
    (void)history->peakWindow(4, {Provider::claude, Provider::codex});
    return 0;
}
