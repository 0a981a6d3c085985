#include "core/Forecasting/PersistedCache.h"
#include "core/Forecasting/PersistedCacheIndex.h"
#include "core/Forecasting/UsageHistory.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

const Date kEpoch = fromUnixSeconds(0);

std::shared_ptr<UsageHistory> scanned(const TempHome& home) {
    UsageHistory::Options options;
    options.timeZone = [] { return std::string("UTC"); };
    auto history = std::make_shared<UsageHistory>(home.dataFolder(), home.path(), options);
    history->refreshSync({Provider::claude, Provider::codex});
    return history;
}

} // namespace

// File names are bytes: names with a line feed, a quote, invalid UTF-8 or a '%' are kept exactly, in the
// index and in the cache text alike, so that a later start finds each file unchanged and opens none.
TEST(UsageHistoryFileNames, OddNamesRoundTripThroughTheIndexAndTheCacheText) {
    TempHome home;
    fs::create_directories(home.dataFolder());
    const Date now = std::chrono::system_clock::now();
    const Date at = fromUnixSeconds(std::floor(toUnixSeconds(now) / 86400) * 86400 - 86400 + 36000);
    const std::vector<std::string> names = {"line\nfeed.jsonl",  "bad-\xff\xfe.jsonl",  "cut-\xc3.jsonl",
                                            "caf\xc3\xa9.jsonl", "quote\"back\\.jsonl", "100%-\x80.jsonl",
                                            "plain.jsonl"};
    std::int64_t total = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        home.write(".claude/projects/p/" + names[i],
                   claudeLine("m" + std::to_string(i), at, 100 * static_cast<std::int64_t>(i + 1), 0));
        total += 100 * static_cast<std::int64_t>(i + 1);
    }

    auto cold = scanned(home);
    EXPECT_EQ(cold->tokens(Provider::claude, kEpoch), total);
    EXPECT_EQ(cold->lastScanStats().filesRead, names.size());
    ASSERT_TRUE(fs::exists(home.dataFolder() / PersistedCacheIndex::kFileName)) << "no index was written";

    auto fromIndex = scanned(home);
    EXPECT_TRUE(fromIndex->lastScanStats().cacheFromIndex);
    EXPECT_EQ(fromIndex->lastScanStats().filesRead, 0u);
    EXPECT_EQ(fromIndex->tokens(Provider::claude, kEpoch), total);

    // Without the index the cache text is read: its names come back as the same bytes.
    fs::remove(home.dataFolder() / PersistedCacheIndex::kFileName);
    auto fromText = scanned(home);
    EXPECT_FALSE(fromText->lastScanStats().cacheFromIndex);
    EXPECT_EQ(fromText->lastScanStats().filesRead, 0u);
    EXPECT_EQ(fromText->tokens(Provider::claude, kEpoch), total);

    const auto cache = PersistedCache::decode(readText(home.dataFolder() / UsageHistory::kCacheFileName));
    ASSERT_TRUE(cache);
    for (const std::string& name : names)
        EXPECT_EQ(cache->files.count((home.path() / ".claude/projects/p" / name).string()), 1u) << name;
}

// A cache written before names were kept as bytes holds U+FFFD in their place: it is still read whole,
// and such an entry, which no file matches, is read again once and then kept under its real name.
TEST(UsageHistoryFileNames, CacheWithARepairedNameIsStillRead) {
    TempHome home;
    fs::create_directories(home.dataFolder());
    const Date now = std::chrono::system_clock::now();
    const Date at = fromUnixSeconds(std::floor(toUnixSeconds(now) / 86400) * 86400 - 86400 + 36000);
    home.write(".claude/projects/p/plain.jsonl", claudeLine("m1", at, 100, 0));
    home.write(".claude/projects/p/bad-\xff.jsonl", claudeLine("m2", at, 20, 0));
    scanned(home);
    fs::remove(home.dataFolder() / PersistedCacheIndex::kFileName);
    auto cache = PersistedCache::decode(readText(home.dataFolder() / UsageHistory::kCacheFileName));
    ASSERT_TRUE(cache);
    const std::string bad = (home.path() / ".claude/projects/p/bad-\xff.jsonl").string();
    auto node = cache->files.extract(bad);
    ASSERT_FALSE(node.empty());
    node.key() = (home.path() / ".claude/projects/p/bad-\xef\xbf\xbd.jsonl").string();
    cache->files.insert(std::move(node));
    home.write(".local/share/Lumetra/usage-history-cache.json", *cache->encode());

    auto history = scanned(home);
    EXPECT_EQ(history->lastScanStats().filesRead, 1u) << "only the file under its repaired name";
    EXPECT_EQ(history->tokens(Provider::claude, kEpoch), 120);
    EXPECT_EQ(scanned(home)->lastScanStats().filesRead, 0u);
}
