/*
 * Tests how implausible usage readings are handled. DroppedReadingWarnings rate-limits the log
 * warning written when a reading is dropped. ReadingPlausibility::admittedStored clamps or removes
 * readings loaded from storage. Each test runs in a temporary home with the store's directories
 * created, so the app log it reads back holds only what the test itself wrote.
 */
#include "core/Models/ReadingPlausibility.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/Readings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

// The warnings in the log under `home`, from "Dropped" on.
std::vector<std::string> dropWarnings(const TempHome& home) {
    // Flushes first so that every buffered warning is in the file before it is read.
    AppLogger::shared().flush();
    std::istringstream log(readText(home.dataFolder() / "logs" / "app.log"));
    std::vector<std::string> lines;
    // Any line without "Dropped " fails the test, so the log must hold drop warnings and nothing
    // else.
    for (std::string line; std::getline(log, line);)
        if (auto at = line.find("Dropped "); at != std::string::npos)
            lines.push_back(line.substr(at));
        else
            ADD_FAILURE() << "unexpected log line: " << line;
    return lines;
}

} // namespace

// Each provider and window pair keeps its own timer. A repeat within 60 s of that pair's last
// warning is only counted. The next drop at 60 s or later writes a warning that reports the count:
// the drops at 0 and 59.9 are held back, so the drop at 60 says 2 dropped. A drop stamped earlier
// than the last warning also writes one at once, carrying the count so far.
TEST(DroppedReadingWarnings, AtMostOneAMinutePerProviderAndWindowWithTheNumberUntold) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    DroppedReadingWarnings warnings;
    struct Drop {
        Provider provider;
        WindowKind window;
        double at;        // seconds after kNow
        const char* told; // the warning written after the window's name, or none
    };
    const Drop drops[] = {
        {Provider::codex, WindowKind::fiveHour, 0, "codex fiveHour reading: reset time"},
        {Provider::codex, WindowKind::fiveHour, 0, nullptr},
        {Provider::codex, WindowKind::fiveHour, 59.9, nullptr},
        {Provider::codex, WindowKind::sevenDay, 30, "codex sevenDay reading: reset time"},
        {Provider::claude, WindowKind::fiveHour, 30, "claude fiveHour reading: reset time"},
        {Provider::codex, WindowKind::fiveHour, 60,
         "codex fiveHour reading: reset time (2 dropped since the last warning)"},
        {Provider::codex, WindowKind::fiveHour, 61, nullptr},
        {Provider::codex, WindowKind::sevenDay, 89, nullptr},
        {Provider::codex, WindowKind::sevenDay, 90,
         "codex sevenDay reading: reset time (1 dropped since the last warning)"},
        {Provider::codex, WindowKind::fiveHour, 200,
         "codex fiveHour reading: reset time (1 dropped since the last warning)"},
        {Provider::codex, WindowKind::fiveHour, 201, nullptr},
        // The clock was set back: no minute can be measured from the last warning.
        {Provider::codex, WindowKind::fiveHour, 100,
         "codex fiveHour reading: reset time (1 dropped since the last warning)"},
    };
    std::vector<std::string> expected;
    // Only entries with text expect a line, so the expected log lists those warnings in call
    // order.
    for (const auto& drop : drops) {
        warnings.dropped(Reading(drop.provider, drop.window), "reset time", addSeconds(kNow, drop.at));
        if (drop.told)
            expected.push_back(std::string("Dropped an implausible ") + drop.told);
    }
    EXPECT_EQ(dropWarnings(home), expected);
}

// Percents are clamped into 0 to 100, and a non-finite percent removes the reading. A reset
// thousands of days after the reading, or at the epoch, also removes it. An old reading whose
// reset is one day after its own timestamp is kept, so the reset is judged against the reading's
// time rather than the current one.
TEST(ReadingPlausibility, StoredReadingsAreAdmittedAsFreshOnesAreWithoutAWord) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        UsageSnapshot stored;
        std::optional<std::pair<double, double>> shown; // used and remaining; none: left out
    };
    const Date reset = addSeconds(kNow, 86400);
    auto weekly = [&](double used) {
        return Reading(Provider::codex, WindowKind::sevenDay).used(used).resets(reset);
    };
    const Case cases[] = {
        {"in range", weekly(35), std::pair{35.0, 65.0}},
        {"the edges", weekly(100), std::pair{100.0, 0.0}},
        {"used below zero", weekly(-20), std::pair{0.0, 100.0}},
        {"used above a hundred", weekly(250), std::pair{100.0, 0.0}},
        {"remaining above a hundred", weekly(10).remaining(120), std::pair{10.0, 100.0}},
        {"used not a number", weekly(nan), std::nullopt},
        {"remaining infinite", weekly(10).remaining(inf), std::nullopt},
        {"reset 4,000 days after the reading", weekly(10).resets(addSeconds(kNow, 4000.0 * 86400)),
         std::nullopt},
        {"reset at the epoch", weekly(10).resets(fromUnixSeconds(0)), std::nullopt},
        {"reset years ago, read then",
         weekly(10).at(fromUnixSeconds(1'000'000'000)).resets(fromUnixSeconds(1'000'086'400)),
         std::pair{10.0, 90.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neighbouring readings around each case check that removing or clamping the middle one
        // leaves the others in place.
        const UsageSnapshot before = Reading(Provider::claude, WindowKind::fiveHour).used(5).resets(reset);
        const UsageSnapshot after = Reading(Provider::grok, WindowKind::monthly).used(7).resets(reset);
        const SnapshotList stored({before, c.stored, after});
        const SnapshotList shown = ReadingPlausibility::admittedStored(stored);
        ASSERT_EQ(shown.size(), c.shown ? 3u : 2u);
        // Readings that need no change are not copied, so the result refers to the very elements
        // of the input.
        EXPECT_EQ(&shown.front(), &stored[0]) << "a reading in range is not copied";
        EXPECT_EQ(&shown.back(), &stored[2]);
        if (c.shown) {
            EXPECT_EQ(shown[1].usedPercent, c.shown->first);
            EXPECT_EQ(shown[1].remainingPercent, c.shown->second);
            EXPECT_EQ(shown[1].resetAt, c.stored.resetAt);
            // When no reading changes, the input list itself is returned, and sameAs detects this.
            EXPECT_EQ(shown.sameAs(stored), c.stored == shown[1]) << "the list itself when nothing changes";
        }
    }
    // No case above may write any warning to the log.
    EXPECT_EQ(dropWarnings(home), std::vector<std::string>{}) << "every refresh reads them again";
}
