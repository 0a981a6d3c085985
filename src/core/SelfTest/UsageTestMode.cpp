#include "core/SelfTest/UsageTestMode.h"

#include "core/Forecasting/UsageHistory.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/Platform/ProcessExit.h"
#include "core/SelfTest/ConsoleInput.h"
#include "core/Utilities/NumberFormatting.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace lumetra::SelfTest {

namespace {

// "The usage history cache <file> could not be written: the disk is full.", naming the folder instead
// where the folder stopped the write.
std::string cacheFailureLine(const WriteOutcomes::Failure& failure) {
    std::string line = "The usage history cache " + UsageHistory::shownPath(failure.file.string()) + " ";
    if (failure.subject != failure.file)
        line += "could not be written: " + UsageHistory::shownPath(failure.subject.string()) + " ";
    return line + failure.reason + ".\n";
}

} // namespace

int runUsageTest(std::ostream& stream) {
    // The history keeps its cache in the data folder; a run that could not keep it must not pass.
    if (auto problem = ConsoleInput::dataFolderProblem()) {
        stream << *problem << "\n";
        return 1;
    }
    auto history = std::make_shared<UsageHistory>(LocalFileStore::baseDirectory(), Paths::home());
    history->refreshSync(transcriptProviders());

    const Date now = SystemClock::shared().now();
    std::string out;
    for (Provider provider : allCases<Provider>()) {
        out += "\n=== ";
        out += name(displayProvider(provider));
        out += " daily tokens ===\n";
        for (const auto& day : history->recentSeries(provider, 7, now))
            out += "  " + day.day + ": " + NumberFormatting::tokens(day.tokens) + "  (" +
                   std::to_string(day.tokens) + ")\n";
        const double average = history->averageDailyTokens(provider, 7, now);
        out +=
            "  avg/day: " + NumberFormatting::tokens(static_cast<std::int64_t>(std::trunc(average))) + "\n";
        const double spend = history->costUSD(provider, addSeconds(now, -7 * 86400.0));
        out += "  est spend 7d: $" + NumberFormatting::fixed(spend, 2) + " (~\u00a3" +
               NumberFormatting::fixed(spend * 0.79, 2) + ")\n";
    }
    if (auto peak = history->peakWindow(4, transcriptProviders())) {
        char line[64];
        std::snprintf(line, sizeof line, "\nPeak window (local): %02d:00-%02d:00\n", peak->first,
                      peak->second % 24);
        out += line;
    }
    out += "\n";
    const auto scan = history->lastScanStats();
    if (scan.firstUnreadable) {
        const auto& first = *scan.firstUnreadable;
        out += "Could not read " + std::to_string(scan.unreadable) +
               (scan.unreadable == 1 ? " usage log or folder: " : " usage logs or folders; the first: ") +
               UsageHistory::shownPath(first.path) + " (" + first.reason + ")\n";
    }
    // The figures above are sound; only keeping them failed, and the run says so and does not pass.
    if (scan.cacheFailure)
        out += cacheFailureLine(*scan.cacheFailure);
    stream << out;
    ProcessExit::leave(std::move(history));
    return scan.cacheFailure ? 1 : 0;
}

} // namespace lumetra::SelfTest
