#include "core/Forecasting/PersistedCacheIndex.h"
#include "core/Forecasting/PersistedCache.h"
#include "core/Forecasting/PersistedCacheReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

using namespace lumetra;

namespace {

// Aggregates with what a cache can hold at its edges: all three kinds of log, costs whose sums depend
// on their order, minutes shared between files, non-ASCII paths, repaired and non-ASCII ids, a day key the
// reader does not take back, the optional maps and numbers absent, minutes decades apart. Enough of them,
// with enough minutes, that the text is written in several slices and the first one is handed on in pieces.
std::unordered_map<std::string, FileAgg> edgeAggregates() {
    std::unordered_map<std::string, FileAgg> files;
    for (int f = 0; f < 130; ++f) {
        FileAgg agg;
        agg.size = 5000 + f;
        agg.mtime = 1772352000.123456 + f;
        if (f % 4)
            agg.fileNumber = 900000 + static_cast<std::uint64_t>(f);
        agg.provider = f % 7 == 0 ? "codex" : f % 11 == 0 ? "grok" : "claude";
        agg.byDay = {{20260301, 1000 + f}, {20260302, -3}, {20260231, 5}};
        if (f % 9 != 1) {
            agg.parsedBytes = 4990 + f;
            agg.byHour = {{0, 5}, {13, 995 + f}};
            agg.byDayCost = {{20260301, 0.1 * f + 0.2}, {20260302, 0.3}};
            agg.byMinute.emplace();
            agg.costByMinute.emplace();
            for (int m = 0; m < 2000; ++m) {
                const std::int64_t minute = 29539200 + (f * 37 + m) % 3000;
                (*agg.byMinute)[minute] = 100 + m;
                (*agg.costByMinute)[minute] = 0.1 + 0.01 * m + 1e-9 * f;
            }
            if (f == 14) { // a Codex log with a minute far from the others
                (*agg.byMinute)[-5] = 1;
                (*agg.costByMinute)[-5] = 0.25;
            }
        }
        agg.claudeUsage.emplace();
        for (int m = 0; m < 5; ++m) {
            ClaudeUsage usage;
            usage.date = fromReferenceSeconds(794000000.5 + m);
            usage.input = m;
            if (m % 2)
                usage.model = "claude-opus-4";
            // Some ids are held by two files, one is not valid UTF-8, one is not ASCII.
            std::string id = "msg_" + std::to_string((f / 2) * 10 + m);
            if (m == 3)
                id += "\xff";
            if (m == 4)
                id += "\xc3\xa9";
            agg.claudeUsage->emplace(id, usage);
        }
        files.emplace("/home/d\xc3\xa9v/.claude/projects/p" + std::to_string(f) + ".jsonl", std::move(agg));
    }
    return files;
}

std::string encodeWithLayout(const std::unordered_map<std::string, FileAgg>& files,
                             PersistedCache::Layout& layout) {
    std::string text;
    EXPECT_TRUE(PersistedCache::encodeTo(
        2, "Europe/Berlin", files,
        [&](std::string_view piece) {
            text.append(piece);
            return true;
        },
        &layout));
    return text;
}

Files::FileStat cacheStat(std::string_view text) {
    Files::FileStat stat;
    stat.size = text.size();
    stat.inode = 77;
    stat.device = 8;
    stat.modified = fromUnixSeconds(1772352000.5);
    stat.regular = true;
    return stat;
}

// A Codex log and two Claude transcripts, one minute each.
std::unordered_map<std::string, FileAgg> threeAggregates() {
    std::unordered_map<std::string, FileAgg> files;
    for (int f = 0; f < 3; ++f) {
        FileAgg agg;
        agg.size = 10 + f;
        agg.mtime = 1772352000.5;
        agg.fileNumber = 5 + static_cast<std::uint64_t>(f);
        agg.provider = f ? "claude" : "codex";
        agg.byDay = {{20260301, 10}};
        agg.byHour.emplace()[3] = 10;
        agg.byDayCost.emplace()[20260301] = 0.5;
        agg.byMinute.emplace()[29539200 + f] = 10;
        agg.costByMinute.emplace()[29539200 + f] = 0.5;
        agg.parsedBytes = 10 + f;
        agg.claudeUsage.emplace();
        agg.claudeUsage->emplace("msg_" + std::to_string(f), ClaudeUsage{});
        files.emplace("/h/.claude/projects/p/" + std::to_string(f) + ".jsonl", std::move(agg));
    }
    return files;
}

} // namespace

TEST(PersistedCacheIndex, WrittenWithTheCacheEqualsReadingTheCacheText) {
    const auto files = edgeAggregates();
    PersistedCache::Layout layout;
    const std::string text = encodeWithLayout(files, layout);
    ASSERT_GT(text.size(), std::size_t(2) << 20);
    const auto written = PersistedCacheIndex::fromLayout(layout, 2, "Europe/Berlin");
    const auto reading = PersistedCacheReader::readLeavingAggregates(text);
    ASSERT_TRUE(written && reading);
    const auto read = PersistedCacheIndex::fromReading(*reading, text);
    ASSERT_TRUE(read);
    EXPECT_EQ(written->version, read->version);
    EXPECT_EQ(written->timeZone, read->timeZone);
    EXPECT_EQ(written->files, read->files);
    EXPECT_EQ(written->ids, read->ids);
    EXPECT_EQ(written->amounts, read->amounts);
    const auto stat = cacheStat(text);
    EXPECT_EQ(PersistedCacheIndex::encode(*written, stat), PersistedCacheIndex::encode(*read, stat));

    // What comes back from the bytes is that index, and its files are the reader's.
    const std::string bytes = PersistedCacheIndex::encode(*written, stat);
    const auto decoded = PersistedCacheIndex::decode(bytes, text, stat);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->files, read->files);
    EXPECT_EQ(decoded->ids, read->ids);
    EXPECT_EQ(decoded->amounts, read->amounts);
    const auto unread = decoded->unreadFiles(text);
    ASSERT_EQ(unread.size(), reading->files.size());
    for (std::size_t i = 0; i < unread.size(); ++i) {
        EXPECT_EQ(unread[i].path, reading->files[i].path);
        EXPECT_EQ(unread[i].text, reading->files[i].text);
        EXPECT_EQ(unread[i].ids, reading->files[i].ids);
    }
}

TEST(PersistedCacheIndex, NoIndexForTextTheReaderLeavesToTheDocumentDecoder) {
    struct Case {
        const char* name;
        std::function<void(FileAgg&, std::string&)> edit;
    };
    const Case cases[] = {
        {"a model name to escape",
         [](FileAgg& agg, std::string&) { agg.claudeUsage->begin()->second.model = "a\tb"; }},
        {"a cost of minus zero", [](FileAgg& agg, std::string&) { (*agg.byDayCost)[20260301] = -0.0; }},
        {"a 19-digit count",
         [](FileAgg& agg, std::string&) { agg.byDay[20260301] = 1'000'000'000'000'000'000; }},
        {"a file number past 18 digits", [](FileAgg& agg, std::string&) { agg.fileNumber = 1ull << 63; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = edgeAggregates();
        auto node = files.extract(files.begin());
        std::string path = node.key();
        FileAgg agg = std::move(node.mapped());
        agg.byDayCost.emplace();
        c.edit(agg, path);
        files.emplace(path, std::move(agg));
        PersistedCache::Layout layout;
        const std::string text = encodeWithLayout(files, layout);
        EXPECT_FALSE(layout.plain);
        EXPECT_FALSE(PersistedCacheIndex::fromLayout(layout, 2, "Europe/Berlin"));
        EXPECT_FALSE(PersistedCacheReader::readLeavingAggregates(text)) << "the reader takes it after all";
    }
}

// File names are bytes: a line feed, a quote or invalid UTF-8 in a path is escaped in the text, which
// leaves the aggregates themselves as the reader takes them, and the index holds each path's very bytes.
TEST(PersistedCacheIndex, PathsAreKeptAsBytesWhateverTheyHold) {
    std::unordered_map<std::string, FileAgg> files;
    const std::vector<std::string> paths = {"/h/p/line\nfeed.jsonl", "/h/p/bad-\xff.jsonl",
                                            "/h/p/q\"uote.jsonl", "/h/p/100%.jsonl"};
    auto three = threeAggregates();
    auto next = three.begin();
    for (const std::string& path : paths) {
        files.emplace(path, next->second);
        if (++next == three.end())
            next = three.begin();
    }
    PersistedCache::Layout layout;
    const std::string text = encodeWithLayout(files, layout);
    EXPECT_TRUE(layout.plain);
    const auto index = PersistedCacheIndex::fromLayout(layout, 2, "UTC");
    ASSERT_TRUE(index);
    const auto stat = cacheStat(text);
    const std::string bytes = PersistedCacheIndex::encode(*index, stat);
    const auto decoded = PersistedCacheIndex::decode(bytes, text, stat);
    ASSERT_TRUE(decoded);
    std::set<std::string> indexed;
    for (const auto& unread : decoded->unreadFiles(text)) {
        indexed.emplace(unread.path);
        const auto agg = PersistedCacheReader::readAggregate(unread.text);
        ASSERT_TRUE(agg) << unread.path;
        EXPECT_EQ(agg->size, files.at(std::string(unread.path)).size);
    }
    EXPECT_EQ(indexed, std::set<std::string>(paths.begin(), paths.end()));

    const auto cache = PersistedCache::decode(text);
    ASSERT_TRUE(cache);
    std::set<std::string> decodedPaths;
    for (const auto& [path, agg] : cache->files)
        decodedPaths.insert(path);
    EXPECT_EQ(decodedPaths, indexed);
}

TEST(PersistedCacheIndex, AnIndexDamagedAnywhereOrOfAnotherCacheIsRejectedWhole) {
    const auto files = threeAggregates();
    PersistedCache::Layout layout;
    const std::string text = encodeWithLayout(files, layout);
    const auto stat = cacheStat(text);
    const std::string bytes =
        PersistedCacheIndex::encode(*PersistedCacheIndex::fromLayout(layout, 2, "UTC"), stat);
    ASSERT_TRUE(PersistedCacheIndex::decode(bytes, text, stat));

    // Every byte counts: a change anywhere, the magic, the checksum, the form's version, the counts,
    // the records, the paths and the padding alike, rejects the index.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        EXPECT_FALSE(PersistedCacheIndex::decode(flipped, text, stat)) << "byte " << at;
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(Files::FileStat&)> cache;
    };
    // Another version of the form, its checksum made good.
    std::string otherForm = bytes;
    const std::uint32_t version = 1;
    std::memcpy(otherForm.data() + 16, &version, sizeof version);
    const std::uint64_t checksum =
        PersistedCacheReader::messageIdHash(std::string_view(otherForm).substr(16));
    std::memcpy(otherForm.data() + 8, &checksum, sizeof checksum);
    const auto keep = [](Files::FileStat&) {};
    const Case cases[] = {
        {"empty", "", keep},
        {"the header alone", bytes.substr(0, 144), keep},
        {"cut short by a byte", bytes.substr(0, bytes.size() - 1), keep},
        {"cut in half", bytes.substr(0, bytes.size() / 2), keep},
        {"a byte more", bytes + '\0', keep},
        {"another version of the form", otherForm, keep},
        {"twice over", bytes + bytes, keep},
        {"another cache file", bytes, [](Files::FileStat& s) { s.inode += 1; }},
        {"a cache file of another size", bytes, [](Files::FileStat& s) { s.size += 1; }},
        {"a cache file written later", bytes,
         [](Files::FileStat& s) { s.modified = addSeconds(s.modified, 1e-6); }},
        {"a cache file on another device", bytes, [](Files::FileStat& s) { s.device += 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = stat;
        c.cache(other);
        EXPECT_FALSE(PersistedCacheIndex::decode(c.bytes, text, other));
    }
}

TEST(PersistedCacheIndex, SettledAmountsComeBackAsWrittenAndAreCheckedLikeTheRest) {
    // Amounts with shared messages merged may hold what the aggregates' own sums do not: zero amounts and
    // costs below zero. They come back bit for bit, said to be settled, and every byte is checked.
    const auto files = threeAggregates();
    PersistedCache::Layout layout;
    const std::string text = encodeWithLayout(files, layout);
    const auto stat = cacheStat(text);
    auto index = PersistedCacheIndex::fromLayout(layout, 2, "UTC");
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->settled);
    const auto unsettled = PersistedCacheIndex::decode(PersistedCacheIndex::encode(*index, stat), text, stat);
    ASSERT_TRUE(unsettled);
    EXPECT_FALSE(unsettled->settled);

    index->amounts[0].dayTokens.emplace_back(20260302, 0);
    index->amounts[0].dayCost.emplace_back(20260302, -1.0e-17);
    index->amounts[0].minuteTokens.emplace_back(29539300, 0);
    index->amounts[0].minuteCost.emplace_back(29539300, 0.1 + 0.2);
    index->settled = true;
    const std::string bytes = PersistedCacheIndex::encode(*index, stat);
    const auto decoded = PersistedCacheIndex::decode(bytes, text, stat);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->settled);
    EXPECT_EQ(decoded->amounts, index->amounts);
    EXPECT_EQ(decoded->files, index->files);
    EXPECT_EQ(decoded->ids, index->ids);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        EXPECT_FALSE(PersistedCacheIndex::decode(flipped, text, stat)) << "byte " << at;
    }
    // A settled amount out of range is damage, as any amount is.
    index->amounts[1].hourTokens.emplace_back(24, 1);
    EXPECT_FALSE(PersistedCacheIndex::decode(PersistedCacheIndex::encode(*index, stat), text, stat));
}
