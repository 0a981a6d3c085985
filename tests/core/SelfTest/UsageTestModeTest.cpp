/*
 * Runs console mode with the usage test flag in a temporary home and compares its whole printed
 * output with text rebuilt by the helpers below. Each provider gets a seven-day block of daily
 * token counts, an average and an estimated spend. A peak window line follows only when there is
 * history. TZ is pinned to UTC so that the day keys and the local peak window agree with the UTC
 * midnight taken from the clock.
 */
#include "core/Utilities/NumberFormatting.h"
#include "support/ConsoleModeRun.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

// Keeps the first ten characters of the ISO 8601 form, the date part, which is how each day line
// is labelled in the output.
std::string dayKey(Date date) {
    return formatISO8601(date).substr(0, 10);
}

// Rebuilds one provider block as printed: a header, one line per day with the formatted count and
// the raw count in brackets, then the average and spend lines. Any change to the printed spacing
// must be mirrored here.
std::string block(const std::string& name, const std::vector<std::pair<std::string, std::int64_t>>& days,
                  const std::string& average, const std::string& spend) {
    std::string out = "\n=== " + name + " daily tokens ===\n";
    for (const auto& [day, tokens] : days)
        out += "  " + day + ": " + NumberFormatting::tokens(tokens) + "  (" + std::to_string(tokens) + ")\n";
    return out + "  avg/day: " + average + "\n  est spend 7d: " + spend + "\n";
}

} // namespace

TEST(UsageTestMode, PrintsTheLastWeekPerProviderAndThePeakWindow) {
    TempHome home;
    home.setEnv("TZ", "UTC");
    fs::create_directories(home.dataFolder());
    const Date now = std::chrono::system_clock::now();
    // Floors Unix time to a multiple of 86400, giving today's UTC midnight, which is also the
    // local day start once TZ is UTC.
    const Date today = fromUnixSeconds(std::floor(toUnixSeconds(now) / 86400) * 86400);
    // Yesterday at 10:00 is minus one day plus 36000 s. The other reading sits at 14:00 two days
    // ago.
    const Date yesterdayTen = addSeconds(today, -86400 + 36000);
    const Date twoDaysAgoTwo = addSeconds(today, -2 * 86400 + 14 * 3600);
    // The four usage fields 120 + 30 + 1000 + 0 are expected below as 1150 tokens for that day,
    // while the other log's line is expected as its first figure, 1100.
    home.write(".claude/projects/p/s.jsonl",
               claudeMessage("m", yesterdayTen, claudeUsage(120, 30, 1000, 0), "claude-opus-x").dump() +
                   "\n");
    home.write(".codex/sessions/2026/01/01/r.jsonl", codexLine(twoDaysAgoTwo, 1100, 1000, 800, 100));

    auto result = runConsoleMode({"--usagetest"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, "");

    // Seven day keys from six days ago through today, in printed order. Only the day holding a
    // reading gets a non-zero count.
    std::vector<std::pair<std::string, std::int64_t>> empty, codex, claude;
    for (int i = -6; i <= 0; ++i) {
        const Date day = addSeconds(today, i * 86400.0);
        empty.emplace_back(dayKey(day), 0);
        codex.emplace_back(dayKey(day), i == -2 ? 1100 : 0);
        claude.emplace_back(dayKey(day), i == -1 ? 1150 : 0);
    }
    // The average equals the single active day's count rather than that count spread over seven
    // days. 1150 tokens costs one cent while 1100 rounds to zero, and providers without logs print
    // a plain 0.
    const std::string expected =
        block("Codex", codex, NumberFormatting::tokens(1100), "$0.00 (~\u00a30.00)") +
        block("Claude Code", claude, NumberFormatting::tokens(1150), "$0.01 (~\u00a30.00)") +
        block("Grok", empty, "0", "$0.00 (~\u00a30.00)") +
        block("GitHub Copilot", empty, "0", "$0.00 (~\u00a30.00)") +
        // 1150 at 10:00 beats 1100 at 14:00; the earliest four hours holding 10:00 win.
        "\nPeak window (local): 07:00-11:00\n\n";
    EXPECT_EQ(result.output, expected);
    // The run also leaves a history cache in the data folder created at the start.
    EXPECT_TRUE(fs::exists(home.dataFolder() / "usage-history-cache.json"));
}

TEST(UsageTestMode, NoHistoryPrintsZerosAndNoPeakWindow) {
    TempHome home;
    home.setEnv("TZ", "UTC");
    auto result = runConsoleMode({"--usagetest"});
    EXPECT_EQ(result.status, 0);
    // With no logs at all the peak line is left out, and the output ends with the last block's
    // spend line and a blank line.
    EXPECT_EQ(result.output.find("Peak window"), std::string::npos);
    EXPECT_NE(result.output.find("=== GitHub Copilot daily tokens ===\n"), std::string::npos);
    const std::string ending = "  est spend 7d: $0.00 (~\u00a30.00)\n\n";
    // The ASSERT stops the test before substr is reached if the output is shorter than the ending.
    ASSERT_GE(result.output.size(), ending.size());
    EXPECT_EQ(result.output.substr(result.output.size() - ending.size()), ending);
}
