#include "core/Forecasting/LogAggregator.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

const Date kAt = fromUnixSeconds(1'700'000'000);

// A counted line padded with text the reader skips, `bytes` long with its line feed.
std::string paddedLine(const std::string& id, std::int64_t input, std::size_t bytes) {
    auto line = claudeMessage(id, kAt, claudeUsage(input, 0)).dump();
    const std::string head = line.substr(0, line.size() - 1) + ",\"pad\":\"";
    const std::size_t fixed = head.size() + std::string("\"}\n").size();
    return head + std::string(bytes > fixed ? bytes - fixed : 0, 'x') + "\"}\n";
}

std::int64_t tokens(const UsageAggregation& aggregation) {
    return std::accumulate(aggregation.day.begin(), aggregation.day.end(), std::int64_t(0),
                           [](std::int64_t sum, const auto& entry) { return sum + entry.second; });
}

} // namespace

TEST(LogAggregator, LinesAroundAndBeyondTheReadBufferAreEachCountedOnce) {
    // The reader fills a buffer of a few megabytes at a time: lines that straddle its end, lines longer
    // than the whole buffer, and an unfinished long line at the end of the file.
    constexpr std::size_t MiB = 1u << 20;
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes; // each a counted line of input 1, 10, 100, ...
        std::size_t unfinishedTail;     // bytes of a last line without its line feed
    };
    const std::vector<Case> cases = {
        {"many lines across several buffers", std::vector<std::size_t>(6000, 1000), 0},
        {"one line about the buffer's size", {2 * MiB - 100, 2 * MiB, 2 * MiB + 100, 500}, 0},
        {"a line longer than the buffer between short ones", {700, 5 * MiB + 17, 700}, 0},
        {"a long unfinished last line", {900, 900}, 3 * MiB},
    };
    TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = home.path() / "t.jsonl";
        std::string text;
        std::int64_t expected = 0, input = 1;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            text += paddedLine("m" + std::to_string(i), input, c.sizes[i]);
            expected += input;
            input = input >= 1'000'000 ? 1 : input * 10;
        }
        const std::size_t complete = text.size();
        if (c.unfinishedTail)
            text += paddedLine("tail", 7, c.unfinishedTail).substr(0, c.unfinishedTail - 1);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

        LogAggregator aggregator("UTC");
        UsageAggregation into;
        const auto result = aggregator.aggregateFile(LogAggregator::Kind::claude, path, 0, into);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.end, static_cast<std::int64_t>(complete));
        EXPECT_EQ(tokens(into), expected);
        EXPECT_EQ(into.seen.size(), c.sizes.size());
        EXPECT_EQ(aggregator.skippedLongLines(), 0);
    }
}
