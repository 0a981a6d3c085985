// The desktop application runs under the user's locale (Qt adopts it at start), and so do the console
// modes. A German or French locale must not turn "14.3%" into "14,3%" in any text.
#include "core/Forecasting/CalibratedForecast.h"
#include "core/Forecasting/PaceCalculator.h"
#include "core/SelfTest/SelfTestMode.h"
#include "support/CommaDecimalLocale.h"
#include "support/ConsoleModeRun.h"
#include "support/Readings.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

// The status is checked here, so each caller only inspects the output text.
std::string run(const char* flag) {
    auto result = runConsoleMode({flag});
    EXPECT_EQ(result.status, 0) << flag;
    return result.output;
}

} // namespace

TEST(ProcessLocale, NumberTextsKeepTheirDecimalPoint) {
    TempHome home;
    home.setEnv("TZ", "UTC");
    const ManualClock clock(kNow);
    // The report is captured under the default locale, before the switch, and serves as the
    // baseline for the comparison further down.
    const std::string selfTestUnderC = SelfTest::selfTestReport(clock);
    CommaDecimalLocale german(home);
    if (!german.active())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed and localedef could not build it";
    // If snprintf prints a comma, the C library is really using the comma-decimal locale.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 14.25);
    ASSERT_STREQ(printed, "14,2") << "the German locale is not in force";

    // Three days into a seven-day window: the pace summary, the forecast summaries and the debug trace.
    const UsageSnapshot reading = Reading(Provider::claude, WindowKind::sevenDay)
                                      .used(60)
                                      .resets(addSeconds(kNow, 4 * 86400))
                                      .windowMinutes(10080);
    // A seven-day window (10080 minutes) that resets in four days is three days in. The ideal is
    // 3/7 ≈ 42.9%, so 60% used is over by about +17pp.
    EXPECT_EQ(PaceCalculator::pace(reading, kNow).summary, "Over pace by +17pp. Daily budget ~14.3%.");
    EXPECT_EQ(SelfTest::selfTestReport(clock), selfTestUnderC);
    CalibratedForecast::Trace trace;
    trace.used = 30;
    trace.pctPerToken = 0.00003;
    trace.rawDaysRemaining = 4;
    trace.effectiveDays = 3.5;
    const auto lines = CalibratedForecast::traceLines(trace);
    EXPECT_EQ(lines.at(1), "  used=30.000%  tokensThisWindow=0");
    // 1 / 0.00003 ≈ 33333 tokens per percent.
    EXPECT_EQ(lines.at(2), "  pctPerToken=0.000030  (=> 1% costs ~33333 tokens)");
    // The first 24 characters run through "4.000", so only the number and its decimal point are
    // compared.
    EXPECT_EQ(lines.at(4).substr(0, 24), "  rawDaysRemaining=4.000");

    // The console modes, under the same locale.
    const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // A transcript entry from a day ago with 1,000,000 tokens; the debug trace below expects
    // tokensThisWindow=1000000.
    home.write(".claude/projects/demo/session.jsonl",
               claudeLine("msg_1", addSeconds(now, -86400), 1'000'000, 0, "claude-sonnet-4-5"));
    const UsageSnapshot journalled = Reading(Provider::claude, WindowKind::sevenDay)
                                         .at(addSeconds(now, -60))
                                         .used(30)
                                         .resets(addSeconds(now, 4 * 86400))
                                         .windowMinutes(10080)
                                         .source("claude.oauth");
    // A single journalled seven-day reading from a minute ago, written as one NDJSON line.
    home.write(".local/share/Lumetra/snapshots.ndjson", journalled.toJson().dump() + "\n");
    // A digit, a comma and a digit anywhere in the output would mean a number was printed with a
    // comma decimal.
    const std::regex commaDecimal("\\d,\\d");
    const std::string usage = run("--usagetest");
    // The dollar spend must have a nonzero leading digit and two decimals, followed by a pound
    // figure in brackets.
    EXPECT_TRUE(std::regex_search(
        usage, std::regex("est spend 7d: \\$[1-9]\\d*\\.\\d\\d \\(~\u00a3\\d+\\.\\d\\d\\)")))
        << usage;
    EXPECT_FALSE(std::regex_search(usage, commaDecimal)) << usage;
    const std::string debug = run("--forecastdebug");
    EXPECT_NE(debug.find("  used=30.000%  tokensThisWindow=1000000\n"), std::string::npos) << debug;
    // Seven weekday factors, each a capitalised three-letter name with a two-decimal value.
    EXPECT_TRUE(std::regex_search(debug, std::regex("weekdayFactors:( [A-Z][a-z]{2}=\\d+\\.\\d\\d){7}\n")))
        << debug;
    EXPECT_FALSE(std::regex_search(debug, commaDecimal)) << debug;
}
