/*
 * Checks the one-pass PersistedCacheReader against PersistedCache's document decoder. For each
 * text, read() either returns nothing or exactly the cache decodeDocument() gives, and decode()
 * always gives what decodeDocument() gives. generated() builds caches of a chosen size, and string
 * replacement edits their encoding into well-formed and broken variants. expectLeftAsRead() checks
 * the reader that leaves each aggregate as raw text: reading those texts one by one must rebuild
 * read()'s cache, and its per-slice provider amounts must add up to the aggregates' own totals.
 * Large texts check the sliced read, including one built to mislead slice starts, and the last
 * test checks encodeTo's piecewise output and its failures.
 */
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Forecasting/PersistedCache.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace lumetra;

namespace {

// A cache as the scan stores it: `files` aggregates of `messages` Claude messages each, some without a
// model or a file number.
PersistedCache generated(int files, int messages) {
    PersistedCache cache;
    cache.timeZone = "Europe/London";
    for (int f = 0; f < files; ++f) {
        FileAgg agg;
        // Size, mtime and parsedBytes grow with f, so no two aggregates encode alike; mtime keeps
        // a fractional part, here .25.
        agg.size = 1000 + f;
        agg.mtime = 1772352000.25 + f;
        // Only files whose index is not a multiple of 3 get a file number (f = 1, 2, 4, 5, ...);
        // each is above 2^31, so it does not fit a signed 32-bit integer.
        if (f % 3)
            agg.fileNumber = 4000000000ull + static_cast<std::uint64_t>(f);
        // Files 0, 5, 10, ... are codex and the rest claude, so both provider slots in the amounts
        // get data.
        agg.provider = f % 5 ? "claude" : "codex";
        agg.parsedBytes = 990 + f;
        agg.byDay = {{20260301, 1200 + f}, {20260302, 7}};
        agg.byHour = {{0, 5}, {13, 1195 + f}};
        agg.byDayCost = {{20260301, 0.125 * f}};
        // emplace() makes the optional maps present but empty, so they are present even when
        // messages is 0.
        agg.byMinute.emplace();
        agg.costByMinute.emplace();
        agg.claudeUsage.emplace();
        for (int m = 0; m < messages; ++m) {
            (*agg.byMinute)[29539200 + m] = 100 + m;
            (*agg.costByMinute)[29539200 + m] = 0.001 * m + 1e-9;
            ClaudeUsage usage;
            // Each message is one second after the one before, and every date carries half a
            // second.
            usage.date = fromReferenceSeconds(794000000.5 + m);
            usage.input = m;
            usage.output = 2 * m;
            usage.cacheRead = 1 << 20;
            usage.cacheWrite = 3;
            // Messages 0, 4, 8, ... get no model, leaving it absent.
            if (m % 4)
                usage.model = "claude-opus-4-1-20250805";
            // Ids join the file and message index: f = 2, m = 3 gives "msg_012_3". They differ for
            // every m within one aggregate's map.
            agg.claudeUsage->emplace("msg_01" + std::to_string(f) + "_" + std::to_string(m), usage);
        }
        // One path per file index, so no path repeats.
        cache.files.emplace("/home/dev/.claude/projects/p" + std::to_string(f) + "/s.jsonl", std::move(agg));
    }
    return cache;
}

// What a decode gave, as text: the encoder walks the maps, so equal texts also mean equal fill orders.
std::string shown(const std::optional<PersistedCache>& cache) {
    return cache ? cache->encode().value_or("unencodable") : "none";
}

// The three-file, three-message cache as the encoder writes it, the base text for the edited
// cases; the dereference expects encoding to succeed.
const std::string kSmall = *generated(3, 3).encode();

// Only the first occurrence of `from` is replaced. When it is missing, the expectation fails and
// the text comes back unchanged, so a case cannot pass while testing the unedited text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The reader that leaves aggregates as text, checked against read(): none, or the same cache once every
// aggregate is read, with its amounts summed as the aggregates hold them.
void expectLeftAsRead(const std::string& text) {
    // When the leaving reader declines, the text is left to the other readers and there is nothing
    // to compare.
    const auto left = PersistedCacheReader::readLeavingAggregates(text);
    if (!left)
        return;
    // If the leaving reader answers, read() must answer too, so its absence fails the test here.
    const auto read = PersistedCacheReader::read(text);
    ASSERT_TRUE(read);
    // Rebuilt from the left parts, the cache must equal read()'s both in content and in map order.
    PersistedCache built;
    built.version = left->version;
    built.timeZone = left->timeZone;
    built.files.reserve(left->files.size()); // as read() fills it
    for (const auto& file : left->files) {
        // Each aggregate text is parsed on its own, and the header fields the leaving reader took
        // out must match the parsed ones.
        auto agg = PersistedCacheReader::readAggregate(file.text);
        ASSERT_TRUE(agg) << file.path;
        EXPECT_EQ(file.size, agg->size);
        EXPECT_EQ(file.mtime, agg->mtime);
        EXPECT_EQ(file.fileNumber, agg->fileNumber);
        EXPECT_EQ(file.parsedBytes, agg->parsedBytes);
        EXPECT_EQ(file.hasByMinute, agg->byMinute.has_value());
        EXPECT_GE(file.ids, agg->claudeUsage ? agg->claudeUsage->size() : 0u); // a repeated id counts twice
        // insert_or_assign lets a later repeated path replace the earlier aggregate, matching
        // read(), which keeps the last.
        built.files.insert_or_assign(std::string(file.path), std::move(*agg));
    }
    EXPECT_EQ(shown(built), shown(read));
    if (built.files.size() != left->files.size())
        return; // a repeated path: its first aggregate is in the amounts but not in the cache
    // Keys pair a slot with a bucket: slots 0 and 1 hold claude and codex day tokens, slots 2 and
    // 3 their minute tokens. For example, codex tokens for minute 29539200 go under {3, 29539200}.
    std::map<std::pair<int, std::int64_t>, std::int64_t> expected, summed;
    double expectedCost = 0, summedCost = 0;
    for (const auto& [path, agg] : read->files) {
        // Only claude and codex are summed. Any other provider maps to -1 and is skipped, so its
        // tokens must not show up in the amounts either.
        const int p = agg.provider == "claude" ? 0 : agg.provider == "codex" ? 1 : -1;
        if (p < 0)
            continue;
        for (const auto& [day, tokens] : agg.byDay)
            expected[{p, day}] += tokens;
        // An absent minute map counts as empty.
        for (const auto& [minute, tokens] :
             agg.byMinute.value_or(std::unordered_map<std::int64_t, std::int64_t>()))
            expected[{p + 2, minute}] += tokens;
        for (const auto& [minute, cost] :
             agg.costByMinute.value_or(std::unordered_map<std::int64_t, double>()))
            expectedCost += cost;
    }
    // Amounts come as slices, each with one entry per provider; adding up all slices must give the
    // same totals as the aggregates.
    for (const auto& slice : left->amounts) {
        for (int p = 0; p < 2; ++p) {
            for (const auto& [day, tokens] : slice[p].dayTokens)
                summed[{p, day}] += tokens;
            for (const auto& [minute, tokens] : slice[p].minuteTokens)
                summed[{p + 2, minute}] += tokens;
            for (const auto& [minute, cost] : slice[p].minuteCost)
                summedCost += cost;
        }
    }
    EXPECT_EQ(summed, expected);
    // Costs are summed in a different order from the one the aggregates hold them in, so they can
    // only match within rounding.
    EXPECT_NEAR(summedCost, expectedCost, 1e-9);
}

} // namespace

// Each text goes through read(), decodeDocument() and decode(). readerSure says whether read()
// must answer by itself; when it answers, it must match decodeDocument(). decode() must match
// decodeDocument() in every case, including those read() declines.
TEST(PersistedCacheReader, GivesWhatTheDocumentDecoderGivesOrLeavesItToIt) {
    // The opening of an aggregate in kSmall's text; replaced() changes only its first occurrence,
    // so the repeated-size and missing-size edits hit a single aggregate.
    const std::string firstAgg = "{\"size\":";
    struct Case {
        const char* name;
        std::string text;
        bool readerSure; // the one-pass reader answers itself
    };
    // The cases the reader must answer include spacing, member order, unknown members, null maps,
    // repeated keys and a version other than 2. Escapes, repeated members, oversize or
    // negative-zero numbers, trailing text and bad bytes are left to decodeDocument().
    const Case cases[] = {
        {"as written", kSmall, true},
        {"spaced out", R"( { "version" : 2 ,
           "timeZone" : "UTC" , "files" : { "/a.jsonl" : { "size" : 1 , "mtime" : 2.5 , "provider" : "claude" ,
           "byDay" : { "2026-03-01" : 4 } } } } )",
         true},
        {"members in another order, unknown ones at every level",
         R"({"files":{"/a":{"x":[1,{"y":null},"z",true,false,-2.5e3],"byDay":{},"provider":"codex","mtime":1,)"
         R"("size":2,"claudeUsage":{"m":{"model":"o","q":{},"cacheWrite":1,"cacheRead":2,"output":3,"input":4,)"
         R"("date":5}}}},"extra":[],"timeZone":"UTC","version":2})",
         true},
        {"absent maps and model as null",
         R"({"version":2,"timeZone":"UTC","files":{"/a":{"size":1,"mtime":1,"provider":"claude","byDay":{},)"
         R"("byHour":null,"byMinute":null,"fileNumber":null,"parsedBytes":null,"claudeUsage":{"m":{"date":1,)"
         R"("input":1,"output":1,"cacheRead":1,"cacheWrite":1,"model":null}}}}})",
         true},
        {"repeated bucket keys add up, a repeated message keeps the last, a repeated path too",
         R"({"version":2,"timeZone":"UTC","files":{"/a":{"size":1,"mtime":1,"provider":"claude",)"
         R"("byDay":{"2026-03-01":4,"2026-03-01":5,"no day":6},"byMinute":{"7":1,"+7":2,"x":3},)"
         R"("claudeUsage":{"m":{"date":1,"input":1,"output":1,"cacheRead":1,"cacheWrite":1},)"
         R"("m":{"date":2,"input":2,"output":2,"cacheRead":2,"cacheWrite":2}}},"/a":{"size":9,"mtime":1,)"
         R"("provider":"codex","byDay":{}}}})",
         true},
        {"whole numbers written as doubles", replaced(kSmall, "\"size\":1000", "\"size\":1.0e3"), true},
        {"a repeated member", replaced(kSmall, firstAgg, firstAgg + "5,\"size\":"), false},
        {"an escaped path", replaced(kSmall, "/home/dev", "/home/d\\u0065v"), false},
        {"a path with a quote", replaced(kSmall, "/home/dev", "/home/\\\"dev"), false},
        {"an integer beyond 18 digits", replaced(kSmall, "\"size\":1000", "\"size\":1000000000000000000000"),
         false},
        {"minus zero", replaced(kSmall, "\"size\":1000", "\"size\":-0"), false},
        {"another version", replaced(kSmall, "\"version\":2", "\"version\":3"), true},
        {"a version beyond 32 bits", replaced(kSmall, "\"version\":2", "\"version\":4294967298"), false},
        {"cut short", kSmall.substr(0, kSmall.size() / 2), false},
        {"text after the object", kSmall + " x", false},
        {"a second object", kSmall + kSmall, false},
        {"invalid UTF-8", replaced(kSmall, "/home/dev", "/home/d\xff"), false},
        {"a control character in a string", replaced(kSmall, "/home/dev", "/home/d\tv"), false},
        {"an aggregate without its size", replaced(kSmall, firstAgg, "{\"sise\":"), false},
        {"a date that is text", replaced(kSmall, "\"date\":", "\"date\":\"x\",\"d\":"), false},
        {"a file number below zero", replaced(kSmall, "\"fileNumber\":", "\"fileNumber\":-"), false},
        {"a bad literal", replaced(kSmall, "\"version\":2", "\"version\":2,\"x\":nul"), false},
        {"not an object", "[]", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = PersistedCacheReader::read(c.text);
        const auto document = PersistedCache::decodeDocument(c.text);
        // Whether read() answers is fixed per case, so the test fails if the reader declines a
        // text it should handle or answers one it should leave.
        EXPECT_EQ(reader.has_value(), c.readerSure);
        if (reader) {
            EXPECT_EQ(shown(reader), shown(document));
        }
        // decode() must give decodeDocument()'s result whether or not read() answered.
        EXPECT_EQ(shown(PersistedCache::decode(c.text)), shown(document));
        // Every case, the broken ones too, also runs through the leaving reader.
        expectLeftAsRead(c.text);
    }
}

TEST(PersistedCacheReader, LargeCachesReadInSlicesGiveTheSameResult) {
    const std::string written = *generated(700, 40).encode();
    ASSERT_GT(written.size(), 4u << 20); // large enough to be read on several threads
    // A member that only looks like the start of an aggregate makes a slice start in the wrong place;
    // the reader must notice and read the whole object again.
    std::string misleading;
    // Before every "cacheWrite": key, inside each message's usage, the loop inserts a member
    // `"look":{"size":1},` whose `{"size":` looks like an aggregate's opening.
    const std::string_view key = "\"cacheWrite\":";
    std::string_view rest = written;
    for (std::size_t at; (at = rest.find(key)) != std::string_view::npos;
         rest.remove_prefix(at + key.size())) {
        // Copies the text up to the key, then the decoy member, then the key itself; the loop then
        // moves past the key so it is not found again.
        misleading.append(rest.substr(0, at));
        misleading.append("\"look\":{\"size\":1},");
        misleading.append(key);
    }
    // The text after the last key goes on unchanged.
    misleading.append(rest);
    for (const std::string* text : {&written, static_cast<const std::string*>(&misleading)}) {
        const auto reader = PersistedCacheReader::read(*text);
        ASSERT_TRUE(reader);
        // All 700 files must come back from both texts; the decoys are unknown members inside
        // usage objects and add no files.
        EXPECT_EQ(reader->files.size(), 700u);
        EXPECT_EQ(shown(reader), shown(PersistedCache::decodeDocument(*text)));
        expectLeftAsRead(*text);
    }
    // The leaving reader must also answer for the large unedited text.
    EXPECT_TRUE(PersistedCacheReader::readLeavingAggregates(written));
}

TEST(PersistedCache, EncodedPieceByPieceAsWhole) {
    const PersistedCache cache = generated(700, 40);
    const std::string whole = *cache.encode();
    std::string joined;
    std::size_t pieces = 0;
    // The sink gets the text in pieces; appended in order, they must equal encode()'s whole text.
    EXPECT_TRUE(
        PersistedCache::encodeTo(cache.version, cache.timeZone, cache.files, [&](std::string_view piece) {
            joined.append(piece);
            ++pieces;
            return true;
        }));
    EXPECT_EQ(joined, whole);
    EXPECT_GT(pieces, 2u) << "the text goes out in pieces";

    // A sink that fails is not written to again, and the encoding fails.
    std::size_t calls = 0;
    // A sink that returns false must end the encoding after its first call.
    EXPECT_FALSE(PersistedCache::encodeTo(cache.version, cache.timeZone, cache.files, [&](std::string_view) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1u);

    // A value JSON cannot hold fails the encoding wherever it lies.
    for (std::size_t at : {std::size_t(0), std::size_t(350), std::size_t(699)}) {
        PersistedCache broken = cache;
        auto it = broken.files.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(at));
        (*it->second.byDayCost).begin()->second = std::numeric_limits<double>::infinity();
        EXPECT_FALSE(broken.encode()) << at;
        EXPECT_FALSE(PersistedCache::encodeTo(broken.version, broken.timeZone, broken.files,
                                              [](std::string_view) { return true; }))
            << at;
    }
}
