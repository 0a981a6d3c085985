/*
 * Tests that a persisted usage-history cache holding values no scan writes is refused whole by
 * each decoder. The decoders are `PersistedCache::decode` and `decodeDocument`,
 * `PersistedCacheReader::read` and `readLeavingAggregates`, and the binary `PersistedCacheIndex`
 * built from a reading. `kCache` is a valid cache whose cases each change one value in its text,
 * or one field of its decoded index. A further test starts `UsageHistory` from such a cache and
 * checks that it logs one warning, rescans the logs and writes a cache that decodes again.
 */
#include "core/Forecasting/PersistedCache.h"
#include "core/Forecasting/PersistedCacheIndex.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Forecasting/UsageHistory.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

// A cache as a scan writes it, one Claude and one Codex log.
const std::string kCache =
    R"({"version":2,"timeZone":"UTC","files":{"/h/.claude/projects/p/a.jsonl":{"size":10,"mtime":1,)"
    R"("provider":"claude","byDay":{"2026-01-02":5},"byHour":{"03":5},"byDayCost":{"2026-01-02":0.5},)"
    R"("byMinute":{"29440000":5,"29440001":0},"parsedBytes":10,"claudeUsage":{"msg_1":{"date":788000000,)"
    R"("input":1,"output":2,"cacheRead":1,"cacheWrite":1,"model":"claude-x"}},"costByMinute":{"29440000":0.5}},)"
    R"("/h/.codex/sessions/b.jsonl":{"size":20,"mtime":2,"provider":"codex","byDay":{"2026-01-02":7},)"
    R"("byMinute":{"29440001":7},"parsedBytes":20}}})";

// Only the first match is replaced, so each pattern includes its value to pick one map entry. A
// missing pattern is reported by name and the text comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// Numbers no scan writes: the cache is refused whole, by the one-pass reader and the document decoder
// alike, rather than read in part or summed out of 64 bits.
TEST(DamagedHistoryCache, ANumberOutOfRangeRefusesTheWholeCache) {
    // All three decoders must accept the unedited cache, so every rejection below comes from its
    // one edit.
    ASSERT_TRUE(PersistedCache::decode(kCache));
    ASSERT_TRUE(PersistedCacheReader::read(kCache));
    ASSERT_TRUE(PersistedCacheReader::readLeavingAggregates(kCache));
    // The edits cover minute keys at the 64-bit limits or far off, hours outside 00 to 23, and
    // impossible month, day or year. They also cover negative sizes or bytes read, token and cost
    // totals beyond any log, and message counts negative or near 2^62.
    const std::pair<const char*, std::string> cases[] = {
        {"the lowest 64-bit minute", replaced(kCache, "\"29440001\":0", "\"-9223372036854775808\":0")},
        {"the highest 64-bit minute", replaced(kCache, "\"29440001\":7", "\"9223372036854775807\":7")},
        {"a minute thousands of years off", replaced(kCache, "\"29440000\":0.5", "\"99000000000\":0.5")},
        {"hour 24", replaced(kCache, "\"03\":5", "\"24\":5")},
        {"hour below zero", replaced(kCache, "\"03\":5", "\"-1\":5")},
        {"month 13", replaced(kCache, "\"2026-01-02\":5", "\"2026-13-02\":5")},
        {"day 0", replaced(kCache, "\"2026-01-02\":7", "\"2026-01-00\":7")},
        {"year 0", replaced(kCache, "\"2026-01-02\":0.5", "\"0000-01-02\":0.5")},
        {"a size below zero", replaced(kCache, "\"size\":10", "\"size\":-10")},
        {"read bytes below zero", replaced(kCache, "\"parsedBytes\":20", "\"parsedBytes\":-1")},
        {"tokens past any log", replaced(kCache, "\"29440001\":7", "\"29440001\":9223372036854775807")},
        {"tokens far below zero", replaced(kCache, "\"2026-01-02\":5", "\"2026-01-02\":-4000000000000")},
        {"a cost past any log", replaced(kCache, "\"29440000\":0.5", "\"29440000\":1e300")},
        {"a message count below zero", replaced(kCache, "\"input\":1", "\"input\":-1")},
        {"a message count past any log", replaced(kCache, "\"output\":2", "\"output\":4611686018427387904")},
        // The same through the document decoder: an escaped path is left to it.
        {"an escaped path with a bad minute", replaced(replaced(kCache, "/h/.codex", "/h/\\u002ecodex"),
                                                       "\"29440001\":7", "\"-9223372036854775808\":7")},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // The one-pass reader and the document decoder must agree, each refusing the whole text.
        EXPECT_FALSE(PersistedCache::decode(text));
        EXPECT_FALSE(PersistedCache::decodeDocument(text));
        EXPECT_FALSE(PersistedCacheReader::read(text));
        EXPECT_FALSE(PersistedCacheReader::readLeavingAggregates(text));
    }
}

// The cache of a start that aborted on every launch: now one log line, a scan of the logs, and a new
// cache written in its place.
TEST(DamagedHistoryCache, AHistoryStartingFromItRescansTheLogs) {
    TempHome home;
    const Date at = fromUnixSeconds(1767323045); // 2026-01-02 03:04:05
    // The expected 150 Claude tokens below are this line's 100 and 50. They come from the log, not
    // from the cache's stored amounts.
    home.write(".claude/projects/p/a.jsonl", claudeLine("msg_1", at, 100, 50));
    const fs::path cacheFile = home.dataFolder() / UsageHistory::kCacheFileName;
    // The cache is written at the path `UsageHistory` reads, with one minute key at the lowest
    // 64-bit value.
    home.write(fs::relative(cacheFile, home.path()),
               replaced(kCache, "\"29440001\":0", "\"-9223372036854775808\":0"));
    fs::create_directories(home.dataFolder() / "logs"); // as the application makes it
    UsageHistory::Options options;
    // The UTC zone matches the cache's own `timeZone`, and a single worker keeps the scan
    // sequential.
    options.timeZone = [] { return std::string("UTC"); };
    options.workers = 1;
    auto history = std::make_shared<UsageHistory>(home.dataFolder(), home.path(), options);
    history->refreshSync({Provider::claude, Provider::codex});
    EXPECT_EQ(history->tokens(Provider::claude, fromUnixSeconds(1767225600)), 150);
    // The Codex entry is discarded with the rest of the cache, and no Codex log exists, so its
    // count is 0.
    EXPECT_EQ(history->tokens(Provider::codex, fromUnixSeconds(1767225600)), 0);
    const std::string written = readText(cacheFile);
    // The rewritten cache no longer carries the bad minute and decodes again.
    EXPECT_EQ(written.find("-9223372036854775808"), std::string::npos);
    EXPECT_TRUE(PersistedCache::decode(written));
    // The refusal is reported exactly once, with this warning.
    EXPECT_EQ(logCount(home, "WARN Usage history cache could not be read; rescanning the transcripts."), 1);
}

// The binary index is checked as closely: a record out of range refuses the index, and the cache is then
// read from its text.
TEST(DamagedHistoryCache, AnIndexRecordOutOfRangeRefusesTheIndex) {
    const auto reading = PersistedCacheReader::readLeavingAggregates(kCache);
    ASSERT_TRUE(reading);
    // The index is derived from a reading together with the cache text, and decoding checks it
    // against that same text and file size.
    const auto good = PersistedCacheIndex::fromReading(*reading, kCache);
    ASSERT_TRUE(good);
    Files::FileStat stat;
    stat.size = kCache.size();
    // The unedited index survives an encode and decode, so each failure below comes from its edit.
    ASSERT_TRUE(PersistedCacheIndex::decode(PersistedCacheIndex::encode(*good, stat), kCache, stat));
    using Index = PersistedCacheIndex::Index;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // Minute keys must be strictly ascending and within range. Day keys are `yyyymmdd` integers,
    // so 20261302 is month 13. Days and hours may not repeat or fall out of range, token amounts
    // may not overflow when summed, and times and costs must be finite numbers.
    const std::pair<const char*, std::function<void(Index&)>> cases[] = {
        {"a size below zero", [](Index& i) { i.files[0].size = -1; }},
        {"a time that is no number", [&](Index& i) { i.files[0].mtime = nan; }},
        {"read bytes below zero", [](Index& i) { i.files[1].parsedBytes = -1; }},
        {"the lowest minute", [&](Index& i) { i.amounts[0].minuteTokens.front().first = lowest; }},
        {"a cost minute far off", [](Index& i) { i.amounts[0].minuteCost.front().first = 1ll << 40; }},
        {"minutes out of order",
         [](Index& i) { std::swap(i.amounts[0].minuteTokens[0], i.amounts[0].minuteTokens[1]); }},
        {"a minute twice",
         [](Index& i) { i.amounts[0].minuteTokens[1].first = i.amounts[0].minuteTokens[0].first; }},
        {"month 13", [](Index& i) { i.amounts[0].dayTokens.front().first = 20261302; }},
        {"a day twice", [](Index& i) { i.amounts[1].dayTokens.push_back(i.amounts[1].dayTokens.front()); }},
        {"hour 24", [](Index& i) { i.amounts[0].hourTokens.front().first = 24; }},
        {"tokens summed past 64 bits", [](Index& i) { i.amounts[1].dayTokens.front().second = 1ll << 62; }},
        {"a cost that is no number", [&](Index& i) { i.amounts[0].dayCost.front().second = nan; }},
        {"an endless cost", [](Index& i) { i.amounts[0].minuteCost.front().second = HUGE_VAL; }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        // Each edit works on its own copy of the good index and is encoded with the same `stat`.
        // Decoding therefore fails only on the edited field.
        Index index = *good;
        edit(index);
        EXPECT_FALSE(PersistedCacheIndex::decode(PersistedCacheIndex::encode(index, stat), kCache, stat));
    }
}
