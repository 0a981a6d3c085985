/*
 * Prints, for each provider, the inputs of the long-window projection and then the projection with
 * its trace on, for the "--forecastdebug" mode. runForecastDebug reads the journal and the
 * calibration store first and stops with 1 if either cannot be read. It keeps only admitted
 * readings and refreshes the usage history before printing anything. For each provider it takes
 * the newest seven-day or weekly reading, prints the calibration factor, sixteen days of tokens,
 * the weekday factors and the peak hours, then calls CalibratedForecast::project with the shared
 * debug flag set. The projection writes its trace through the same print callback. The two helpers
 * format day keys and doubles for these lines.
 */
#include "core/SelfTest/ForecastDebugMode.h"

#include "core/Forecasting/CalibratedForecast.h"
#include "core/Forecasting/ForecastCalibration.h"
#include "core/Forecasting/UsageHistory.h"
#include "core/Models/ReadingPlausibility.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/SelfTest/ConsoleInput.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace lumetra::SelfTest {

namespace {

// Turns a run of ASCII digits into an int; any other character, including a sign, gives none,
// while an empty view gives 0. Callers here pass two or four characters, so the value stays small.
std::optional<int> digits(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Weekday number 1 (Sunday) to 7.
std::string weekdayName(unsigned number) {
    // Indexed by number - 1, so 1 is Sunday; anything outside 1 to 7 gives "?".
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return number >= 1 && number <= 7 ? names[number - 1] : "?";
}

} // namespace

// Checks the "yyyy-MM-dd" shape by length and dash positions, then the digits, then calendar
// validity: a key with month 13 passes the digit step but fails date.ok() and gives "".
std::string weekdayAbbreviation(std::string_view dayKey) {
    if (dayKey.size() != 10 || dayKey[4] != '-' || dayKey[7] != '-')
        return "";
    auto year = digits(dayKey.substr(0, 4)), month = digits(dayKey.substr(5, 2)),
         day = digits(dayKey.substr(8, 2));
    if (!year || !month || !day)
        return "";
    std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                     std::chrono::day(unsigned(*day))};
    if (!date.ok())
        return "";
    // c_encoding counts Sunday as 0, so + 1 matches weekdayName's Sunday-is-1 numbering.
    return weekdayName(std::chrono::weekday(std::chrono::sys_days(date)).c_encoding() + 1);
}

std::string shortestDecimal(double value) {
    char text[64];
    // to_chars without a format writes the shortest text that reads back exactly; 64 bytes is room
    // enough for any double.
    auto result = std::to_chars(text, text + sizeof text, value);
    std::string written(text, result.ptr);
    // A whole value such as 1 comes out as "1" and gets ".0"; "0.85" and "1e+20" already have '.'
    // or 'e', and inf or nan get no suffix.
    if (std::isfinite(value) && written.find_first_of(".e") == std::string::npos)
        written += ".0";
    return written;
}

int runForecastDebug(std::ostream& out) {
    auto print = [&out](std::string_view line) { out << line << '\n'; };
    const auto journal = ConsoleInput::readJournal();
    if (journal.problem) {
        print(*journal.problem);
        return 1;
    }
    // An unreadable calibration store ends the run instead of showing factors that were never
    // read.
    ForecastCalibration calibration(LocalFileStore::baseDirectory(), SystemClock::shared());
    if (auto unreadable = calibration.unreadable()) {
        print(ConsoleInput::unreadableFile("forecast calibration", unreadable->file, unreadable->reason));
        return 1;
    }
    const SnapshotList snapshots = ReadingPlausibility::admittedStored(journal.records);

    auto history = std::make_shared<UsageHistory>(LocalFileStore::baseDirectory(), Paths::home());
    // The history is scanned synchronously so the daily series, weekday factors and peak hours
    // below come from current transcripts.
    history->refreshSync(transcriptProviders());

    const Date now = SystemClock::shared().now();
    CalibratedForecast::debug = true;
    // CalibratedForecast::debug is shared state, so this guard clears it on every way out of the
    // function, early returns and exceptions included.
    struct DebugOff {
        ~DebugOff() { CalibratedForecast::debug = false; }
    } debugOff;

    print("now = " + formatISO8601(now));
    for (Provider provider : allCases<Provider>()) {
        const std::string name = lumetra::name(displayProvider(provider));
        std::vector<UsageSnapshot> longs;
        for (const auto& s : snapshots)
            if (s.provider == provider &&
                (s.windowKind == WindowKind::sevenDay || s.windowKind == WindowKind::weekly))
                longs.push_back(s);
        if (longs.empty()) {
            print("");
            print("=== " + name + ": no long-window snapshot ===");
            continue;
        }
        std::vector<const UsageSnapshot*> sorted;
        for (const auto& s : longs)
            sorted.push_back(&s);
        // Sorts pointers into longs, which is not changed afterwards, so they stay valid; stable
        // order means that among equal timestamps the last one in journal order ends up as latest.
        std::stable_sort(sorted.begin(), sorted.end(), [](const UsageSnapshot* a, const UsageSnapshot* b) {
            return a->timestamp < b->timestamp;
        });
        const UsageSnapshot latest = *sorted.back();

        const double factor = calibration.factor(rawString(provider) + ForecastCalibration::kKeySuffix);
        print("");
        print("=== " + name + " [" + rawString(latest.windowKind) +
              "]  calib factor=" + shortestDecimal(factor) + " ===");

        print("  daily tokens (last 16d):");
        for (const auto& day : history->recentSeries(provider, 16, now))
            print("    " + day.day + " " + weekdayAbbreviation(day.day) + "  " +
                  NumberFormatting::tokens(day.tokens) + "  (" + std::to_string(day.tokens) + ")");

        const auto factors = history->weekdayFactors(provider, now);
        std::string line = "  weekdayFactors:";
        for (int weekday = 1; weekday <= 7; ++weekday) {
            // A weekday with no entry in the map prints as the neutral 1.00.
            auto found = factors.find(weekday);
            line += " " + weekdayName(unsigned(weekday)) + "=" +
                    NumberFormatting::fixed(found == factors.end() ? 1.0 : found->second, 2);
        }
        print(line);

        // The peak window takes no provider, so every provider's section prints the same hours;
        // the end hour is taken mod 24, so 24 prints as 00.
        if (auto peak = history->peakWindow(4, transcriptProviders())) {
            char text[64];
            std::snprintf(text, sizeof text, "  peak hours (local): %02d:00-%02d:00", peak->first,
                          peak->second % 24);
            print(text);
        }

        // Only readings of the latest reading's own window kind go in, so seven-day and weekly
        // readings are never mixed in one quota series.
        ReadingRefs quota;
        for (const auto& s : longs)
            if (s.windowKind == latest.windowKind)
                quota.push_back(&s);
        CalibratedForecast::project(provider, latest, *history, quota, 1.0, factor, now, print);
    }
    print("");
    return 0;
}

} // namespace lumetra::SelfTest
