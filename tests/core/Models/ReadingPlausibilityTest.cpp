#include "core/Models/ReadingPlausibility.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/Readings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

// The warnings in the log under `home`, from "Dropped" on.
std::vector<std::string> dropWarnings(const TempHome& home) {
    AppLogger::shared().flush();
    std::istringstream log(readText(home.dataFolder() / "logs" / "app.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        if (auto at = line.find("Dropped "); at != std::string::npos)
            lines.push_back(line.substr(at));
        else
            ADD_FAILURE() << "unexpected log line: " << line;
    return lines;
}

} // namespace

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
    for (const auto& drop : drops) {
        warnings.dropped(Reading(drop.provider, drop.window), "reset time", addSeconds(kNow, drop.at));
        if (drop.told)
            expected.push_back(std::string("Dropped an implausible ") + drop.told);
    }
    EXPECT_EQ(dropWarnings(home), expected);
}
