#include "core/Forecasting/PersistedCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

using namespace lumetra;

namespace {

// Small transcripts around one that holds 40,000 messages, as a long session leaves: its aggregate
// alone is several megabytes of text.
PersistedCache withOneLargeAggregate() {
    PersistedCache cache;
    cache.timeZone = "Europe/London";
    for (int f = 0; f < 300; ++f) {
        FileAgg agg;
        agg.size = 1000 + f;
        agg.mtime = 1.8e9 + f;
        agg.fileNumber = static_cast<std::uint64_t>(f);
        agg.provider = "claude";
        agg.byDay[20261201] = f;
        agg.byMinute.emplace()[29'000'000 + f] = f;
        agg.claudeUsage.emplace();
        cache.files["/home/dev/.claude/projects/p/s" + std::to_string(f) + ".jsonl"] = std::move(agg);
    }
    FileAgg large;
    large.size = 90'000'000;
    large.mtime = 1.8e9;
    large.provider = "claude";
    large.byDayCost.emplace()[20261201] = 12.5;
    large.claudeUsage.emplace();
    for (int i = 0; i < 40'000; ++i) {
        ClaudeUsage usage;
        usage.date = fromReferenceSeconds(8.1e8 + i);
        usage.input = i;
        usage.output = 2 * i;
        usage.cacheRead = 100'000 + i;
        usage.cacheWrite = 7;
        usage.model = "claude-opus-4-1-20250805";
        large.claudeUsage->emplace("msg_01" + std::to_string(1'000'000 + i), usage);
    }
    cache.files["/home/dev/.claude/projects/p/large.jsonl"] = std::move(large);
    return cache;
}

} // namespace

TEST(PersistedCache, HandsOnTheTextInOrderAboutAMegabyteAtATime) {
    PersistedCache cache = withOneLargeAggregate();
    std::string joined;
    std::size_t largest = 0, pieces = 0;
    PersistedCache::Layout layout;
    ASSERT_TRUE(PersistedCache::encodeTo(
        cache.version, cache.timeZone, cache.files,
        [&](std::string_view piece) {
            joined.append(piece);
            largest = std::max(largest, piece.size());
            ++pieces;
            return true;
        },
        &layout));
    EXPECT_GT(joined.size(), std::size_t(5) << 20);
    // Not even the one large aggregate is held whole.
    EXPECT_LE(largest, (std::size_t(1) << 20) + 4096);
    EXPECT_GE(pieces, joined.size() >> 20);
    // In order: the pieces make one cache, and the layout places each aggregate in it.
    auto decoded = PersistedCache::decode(joined);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->timeZone, "Europe/London");
    ASSERT_EQ(decoded->files.size(), 301u);
    EXPECT_EQ(decoded->files.at("/home/dev/.claude/projects/p/large.jsonl").claudeUsage->size(), 40'000u);
    ASSERT_EQ(layout.files.size(), 301u);
    for (const auto& file : layout.files) {
        ASSERT_LT(file.end, joined.size());
        EXPECT_EQ(joined[file.begin], '{');
        EXPECT_EQ(joined[file.end - 1], '}');
        EXPECT_EQ(joined.substr(file.begin - 3 - file.path->size(), file.path->size() + 3),
                  '"' + *file.path + "\":");
    }
}

TEST(PersistedCache, StopsAtTheFirstValueItCannotWriteOrPieceRefused) {
    // A value JSON cannot hold, after megabytes went out: the encoding fails and nothing more is handed
    // on, so what was handed on is no cache at all and its writer commits nothing.
    PersistedCache cache = withOneLargeAggregate();
    cache.files.at("/home/dev/.claude/projects/p/large.jsonl").costByMinute.emplace()[29'000'000] =
        std::numeric_limits<double>::infinity();
    std::string handed;
    EXPECT_FALSE(
        PersistedCache::encodeTo(cache.version, cache.timeZone, cache.files, [&](std::string_view piece) {
            handed.append(piece);
            return true;
        }));
    EXPECT_GT(handed.size(), std::size_t(1) << 20);
    EXPECT_EQ(handed.find("Infinity"), std::string::npos);
    EXPECT_FALSE(PersistedCache::decode(handed));

    // A sink that refuses a piece gets no more.
    cache = withOneLargeAggregate();
    std::size_t calls = 0;
    EXPECT_FALSE(PersistedCache::encodeTo(cache.version, cache.timeZone, cache.files, [&](std::string_view) {
        ++calls;
        return calls < 2;
    }));
    EXPECT_EQ(calls, 2u);
}
