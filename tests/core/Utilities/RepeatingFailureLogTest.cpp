#include "core/Utilities/RepeatingFailureLog.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;

namespace {

// The log's lines without their time, as "LEVEL message".
std::vector<std::string> logLines(const TempHome& home) {
    AppLogger::shared().flush();
    std::vector<std::string> lines;
    std::istringstream text(readText(home.dataFolder() / "logs" / "app.log"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line.substr(line.find("] ") + 2));
    return lines;
}

} // namespace

// A failure that repeats several times a second for ten minutes: its own line first, then one line a
// minute with the count since the last, and one when it ends; the next failure starts over.
TEST(RepeatingFailureLog, LogsAFailureOnceAMinuteWithItsCountAndOnceWhenItEnds) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    ManualClock clock(fromUnixSeconds(1'772'352'000));
    RepeatingFailureLog log(RepeatingFailureLog::Level::error, clock);
    const std::string failure = "Snapshot append failed (errno 28); existing history preserved.";

    EXPECT_FALSE(log.failing());
    log.succeeded(); // nothing stands: nothing said
    for (int i = 0; i < 3000; ++i) {
        log.failed(failure);
        clock.advance(Seconds(0.2));
    }
    EXPECT_TRUE(log.failing());
    log.succeeded();
    EXPECT_FALSE(log.failing());

    std::vector<std::string> expected = {"ERROR " + failure};
    // 300 more every minute: the clock is at 60.0 s after the first line at the 301st failure.
    for (int minute = 1; minute <= 9; ++minute)
        expected.push_back("ERROR " + failure + " (again 300 times since the last such line; " +
                           std::to_string(300 * minute + 1) + " in all)");
    expected.push_back("INFO Ended: " + failure + " (3000 times in all)");
    EXPECT_EQ(logLines(home), expected);
}

TEST(RepeatingFailureLog, AnotherMessageOrAFailureAfterTheEndIsLoggedInFullAtOnce) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    ManualClock clock(fromUnixSeconds(1'772'352'000));
    RepeatingFailureLog log(RepeatingFailureLog::Level::warn, clock);
    const std::string denied = "Snapshot lock unavailable (errno 13); history preserved.";
    const std::string loop = "Snapshot lock unavailable (errno 40); history preserved.";
    log.failed(denied);
    clock.advance(Seconds(1));
    log.failed(denied);
    log.failed(loop);
    clock.advance(Seconds(30));
    log.failed(loop);
    log.succeeded();
    log.succeeded();
    clock.advance(Seconds(1));
    log.failed(loop);
    // A clock set back does not silence the failure until it catches up again.
    clock.advance(Seconds(-3600));
    log.failed(loop);
    EXPECT_EQ(logLines(home), (std::vector<std::string>{
                                  "WARN " + denied,
                                  "WARN " + loop,
                                  "INFO Ended: " + loop + " (2 times in all)",
                                  "WARN " + loop,
                                  "WARN " + loop + " (again once since the last such line; 2 in all)",
                              }));
}
