/*
 * Tests the forecast debug console mode, which prints the current time and then, for each
 * provider, the inputs and steps of its usage projection. The output depends on the run's own
 * clock, so each test reads that time back from the first line. It then rebuilds the
 * time-dependent parts, the day list and timestamps, before comparing. The last test checks the
 * weekday and factor text helpers directly.
 */
#include "core/SelfTest/ForecastDebugMode.h"
#include "support/ConsoleModeRun.h"
#include "support/Readings.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

lumetra::testing::ConsoleModeResult runForecastDebug() {
    return lumetra::testing::runConsoleMode({"--forecastdebug"});
}

// Splits on newline. Text after the final newline is dropped, so a string that does not end in one
// loses its last piece.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// The run's own time, from its first line.
Date reportedNow(const std::string& output) {
    std::tm tm{};
    EXPECT_EQ(output.rfind("now = ", 0), 0u) << output;
    // Parses the ISO time after the six-character prefix as UTC through timegm, whatever TZ is set
    // to.
    strptime(output.c_str() + 6, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

std::string dayKey(Date date) {
    // The first ten characters of the ISO form are the year-month-day key.
    return formatISO8601(date).substr(0, 10);
}

// The sixteen day lines ending with the UTC day of `now`, with the given tokens on some days.
std::string dayLines(Date now, const std::map<std::string, std::string>& tokens = {}) {
    std::string text;
    // Oldest first: back runs from 15 down to 0, so the last line is the day of now.
    for (int back = 15; back >= 0; --back) {
        std::string key = dayKey(addSeconds(now, -86400.0 * back));
        auto found = tokens.find(key);
        text += "    " + key + " " + SelfTest::weekdayAbbreviation(key) + "  " +
                (found == tokens.end() ? "0  (0)" : found->second) + "\n";
    }
    // The trailing newline is removed so the text can stand in for a marker; callers that split it
    // with lines add one back first.
    text.pop_back();
    return text;
}

std::string replaced(std::string text, const std::string& marker, const std::string& value) {
    // Replaces every occurrence, searching again from the start after each replacement.
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
        text.replace(at, marker.size(), value);
    return text;
}

} // namespace

TEST(ForecastDebugMode, ReportsTheProjectionInputsPerProvider) {
    TempHome home;
    // UTC keeps local-hour values such as the peak hours in step with the fixture.
    home.setEnv("TZ", "UTC");
    const fs::path fixtures = fs::path(LUMETRA_FIXTURES) / "forecastdebug";
    for (const char* name : {"snapshots.ndjson", "forecast-calibration.json", "forecast-accuracy.json"})
        home.write(fs::path(".local/share/Lumetra") / name, readText(fixtures / name));

    auto result = runForecastDebug();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, "");
    const Date now = reportedNow(result.output);
    std::string expected = readText(fixtures / "expected.txt");
    expected = replaced(expected, "@NOW@", formatISO8601(now));
    // The fixture holds markers for the time and the sixteen day lines, because both change with
    // each run.
    expected = replaced(expected, "@DAYS@", dayLines(now));
    EXPECT_EQ(result.output, expected);
    // Only the history cache is written.
    EXPECT_EQ(readText(home.dataFolder() / "forecast-calibration.json"),
              readText(fixtures / "forecast-calibration.json"));
    EXPECT_TRUE(fs::exists(home.dataFolder() / "usage-history-cache.json"));
}

TEST(ForecastDebugMode, EmptyJournalHasNoLongWindowAnywhere) {
    TempHome home;
    auto result = runForecastDebug();
    EXPECT_EQ(result.status, 0);
    const Date now = reportedNow(result.output);
    // Providers are reported in the order Codex, Claude Code, Grok, GitHub Copilot, and the output
    // ends with a blank line.
    EXPECT_EQ(result.output, "now = " + formatISO8601(now) +
                                 "\n\n=== Codex: no long-window snapshot ===\n"
                                 "\n=== Claude Code: no long-window snapshot ===\n"
                                 "\n=== Grok: no long-window snapshot ===\n"
                                 "\n=== GitHub Copilot: no long-window snapshot ===\n\n");
    EXPECT_TRUE(fs::exists(home.dataFolder() / "snapshots.ndjson"));
}

TEST(ForecastDebugMode, TracesTheTokenModelProjection) {
    TempHome home;
    home.setEnv("TZ", "UTC");
    // Whole seconds, so times derived from start carry no sub-second part.
    const Date start = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const Date spentAt = addSeconds(start, -86400);
    // One million tokens spent a day ago, then a 30% seven-day reading a minute ago that resets
    // four days ahead.
    home.write(".claude/projects/demo/session.jsonl",
               lumetra::testing::claudeLine("msg_1", spentAt, 1'000'000, 0));
    const Date resetAt = addSeconds(start, 4 * 86400);
    UsageSnapshot reading = lumetra::testing::Reading(Provider::claude, WindowKind::sevenDay)
                                .at(addSeconds(start, -60))
                                .used(30)
                                .resets(resetAt)
                                .windowMinutes(10080)
                                .source("claude.oauth");
    home.write(".local/share/Lumetra/snapshots.ndjson", reading.toJson().dump() + "\n");

    auto result = runForecastDebug();
    EXPECT_EQ(result.status, 0);
    const Date now = reportedNow(result.output);
    const auto printed = lines(result.output);
    // 37 lines in all. They are the time line, Codex's blank and header, and Claude's blank and
    // header. Then come the daily label with its 16 days, the weekday factors, peak hours and
    // eight projection lines. Last are the blank and header for Grok and for Copilot, and a final
    // empty line.
    ASSERT_EQ(printed.size(), 1u + 2 + 2 + 17 + 1 + 1 + 8 + 2 + 2 + 1) << result.output;

    std::size_t at = 3;
    EXPECT_EQ(printed[at++], "");
    EXPECT_EQ(printed[at++], "=== Claude Code [sevenDay]  calib factor=1.0 ===");
    EXPECT_EQ(printed[at++], "  daily tokens (last 16d):");
    const std::string days = dayLines(now, {{dayKey(spentAt), "1M  (1000000)"}});
    for (const auto& line : lines(days + "\n"))
        EXPECT_EQ(printed[at++], line);
    EXPECT_TRUE(std::regex_match(
        printed[at++], std::regex("  weekdayFactors:( (Sun|Mon|Tue|Wed|Thu|Fri|Sat)=\\d+\\.\\d\\d){7}")))
        << printed[at - 1];
    const int hour = std::stoi(formatISO8601(spentAt).substr(11, 2));
    // The peak window starts three hours before the spend hour, clamped to 0..20, and spans four
    // hours, wrapping past midnight. A spend at 01 gives 00:00-04:00, and one at 23 gives
    // 20:00-00:00.
    const int peakStart = std::max(0, std::min(hour - 3, 20));
    char peak[64];
    std::snprintf(peak, sizeof peak, "  peak hours (local): %02d:00-%02d:00", peakStart,
                  (peakStart + 4) % 24);
    EXPECT_EQ(printed[at++], peak);

    EXPECT_EQ(printed[at++],
              "  windowStart=" + formatISO8601(addSeconds(resetAt, -7 * 86400)) + "  windowMins=10080");
    // All 1,000,000 tokens fall inside the window, which opened three days before the reading.
    EXPECT_EQ(printed[at++], "  used=30.000%  tokensThisWindow=1000000");
    // 30% over 1,000,000 tokens is 0.000030 per token, so 1% costs 1,000,000 / 30 ≈ 33333 tokens.
    EXPECT_EQ(printed[at++], "  pctPerToken=0.000030  (=> 1% costs ~33333 tokens)");
    EXPECT_EQ(printed[at++],
              "  baselineDaily(7d avg)=1000000  recentDaily(weighted)=1000000  => fallbackDaily=1000000");
    const std::string number = "-?\\d+\\.\\d{3}";
    // The run starts slightly after start, so the four days to reset may print as just under
    // 4.000.
    const std::regex traceTail[] = {
        std::regex("  rawDaysRemaining=(3\\.99\\d|4\\.000)  effectiveDays\\(hour\\+weekday weighted\\)=" +
                   number + "  shrink=" + number + "x"),
        std::regex("  elapsedEff=" + number + "d  baseRate=30\\.000%/eff-day  realisedRate=" + number +
                   "%/eff-day  trust=(true|false)  => rate=" + number + "%/eff-day"),
        std::regex("  projectedAdditional = rate\\*effectiveDays\\*effort\\*calib = " + number + "%"),
        std::regex("  => projected used at reset = 30\\.000% \\+ " + number + "% = " + number + "%  \\(" +
                   number + "% left\\)"),
    };
    for (const auto& pattern : traceTail) {
        EXPECT_TRUE(std::regex_match(printed[at], pattern)) << printed[at];
        ++at;
    }
    EXPECT_EQ(printed[at++], "");
    EXPECT_EQ(printed[at++], "=== Grok: no long-window snapshot ===");
}

TEST(ForecastDebugMode, WeekdayAbbreviationsAndFactorTexts) {
    struct Day {
        const char* key;
        const char* abbreviation;
    };
    // Invalid days, such as a non-leap February 29, an unpadded month or free text, give an empty
    // abbreviation, while a leap-year February 29 is valid.
    const Day days[] = {{"2026-12-13", "Sun"}, {"2026-12-16", "Wed"}, {"2024-02-29", "Thu"},
                        {"2026-12-19", "Sat"}, {"2025-02-29", ""},    {"2026-1-16", ""},
                        {"not a day!", ""}};
    for (const auto& day : days)
        EXPECT_EQ(SelfTest::weekdayAbbreviation(day.key), day.abbreviation) << day.key;

    struct Factor {
        double value;
        const char* text;
    };
    // Whole values keep one decimal place, and the product 1.08 × 1.16 is expected as 1.2528
    // without trailing floating-point digits.
    const Factor factors[] = {{1.0, "1.0"}, {0.85, "0.85"}, {1.2345, "1.2345"},
                              {0.7, "0.7"}, {1.5, "1.5"},   {1.08 * 1.16, "1.2528"}};
    for (const auto& factor : factors)
        EXPECT_EQ(SelfTest::shortestDecimal(factor.value), factor.text);
}
