#include "core/Forecasting/UsageCalendar.h"
#include "program/ProgramRun.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

// A history cache holding a minute no scan writes, in the zone of this run (so that it is read at all):
// "--usagetest" used to abort on it (status 134), and so did every start of the application. Now it logs
// one line, reports from a scan of the transcripts and writes the cache anew.
TEST(DamagedCacheProgram, UsageTestReportsFromARescan) {
    TempHome home;
    const Date now = std::chrono::system_clock::now();
    const Date yesterday = fromUnixSeconds(std::floor(toUnixSeconds(now) / 86400) * 86400 - 86400 + 36000);
    home.write(".claude/projects/p/s.jsonl", claudeLine("msg_1", yesterday, 1000, 234));
    const std::string zone = UsageCalendar::systemZoneIdentifier();
    home.write(".local/share/Lumetra/usage-history-cache.json",
               R"({"version":2,"timeZone":")" + zone +
                   R"(","files":{"/nowhere/a.jsonl":{"size":10,"mtime":1,"provider":"claude",)"
                   R"("byDay":{"2026-01-02":5},"byMinute":{"29440000":5,"-9223372036854775808":1},)"
                   R"("parsedBytes":10}}})");
    fs::create_directories(home.dataFolder() / "logs"); // as the application makes it
    auto result = runProgram({"--usagetest"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("(1234)"), std::string::npos) << result.output;
    EXPECT_EQ(logCount(home, "WARN Usage history cache could not be read; rescanning the transcripts."), 1);
    const std::string cache = readText(home.dataFolder() / "usage-history-cache.json");
    EXPECT_EQ(cache.find("-9223372036854775808"), std::string::npos);
    EXPECT_NE(cache.find("s.jsonl"), std::string::npos);
}
