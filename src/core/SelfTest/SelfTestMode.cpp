/*
 * Builds the "--selftest" report from demo data alone. For each provider it takes DemoProvider's
 * history at the clock's time and groups the snapshots by window kind. Each group is forecast over
 * the last hour. Weekly and seven-day windows add a pace line, and the five-hour window adds
 * scenario lines. runSelfTest uses a ManualClock when LUMETRA_SELFTEST_NOW parses as a date, else
 * the shared system clock.
 */
#include "core/SelfTest/SelfTestMode.h"

#include "core/Forecasting/ForecastEngine.h"
#include "core/Forecasting/PaceCalculator.h"
#include "core/Forecasting/ScenarioEngine.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/Paths.h"
#include "core/Providers/DemoProvider.h"
#include "core/Utilities/JSONLines.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>

namespace lumetra::SelfTest {

namespace {

using NumberFormatting::percent;

// Shifts the first character from lowercase to uppercase by ASCII arithmetic, so "high" becomes
// "High"; the rest is left as rawString gave it.
std::string confidenceText(SourceConfidence confidence) {
    std::string text = rawString(confidence);
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// A missing or non-finite rate prints an em dash. Otherwise the rate is shown with one decimal, so
// 12.44 gives "12.4%/h".
std::string burnText(const std::optional<double>& rate) {
    if (!rate || !std::isfinite(*rate))
        return "\u2014";
    return NumberFormatting::fixed(*rate, 1) + "%/h";
}

} // namespace

std::string forecastLine(WindowKind window, const ForecastResult& f) {
    return std::string("[") + windowKindLabel(window) + "] used=" + percent(f.currentUsedPercent) +
           " burn=" + burnText(f.burnRatePercentPerHour) + " proj=" + percent(f.projectedUsedAtReset) +
           " ttl=" + TimeFormatting::countdown(f.estimatedTimeToLimit) + " status=" + statusWord(f.status) +
           " conf=" + confidenceText(f.confidence) + " samples=" + std::to_string(f.sampleCount);
}

std::string selfTestReport(const Clock& clock) {
    const Date now = clock.now();
    std::string out;
    for (Provider provider : allCases<Provider>()) {
        const std::vector<UsageSnapshot> history = DemoProvider::history(provider, now);
        out += "\n=== " + name(displayProvider(provider)) + " ===\n";

        // Ordered by raw value as plain text: fiveHour, monthly, sevenDay, unknown, weekly.
        std::set<std::string_view> windows;
        for (const auto& s : history)
            windows.insert(rawValue(s.windowKind));
        for (std::string_view raw : windows) {
            // Dereferenced without a check because every entry of the set came from rawValue of an
            // actual WindowKind.
            const WindowKind window = *fromRaw<WindowKind>(raw);
            std::vector<UsageSnapshot> snaps;
            std::copy_if(history.begin(), history.end(), std::back_inserter(snaps),
                         [window](const UsageSnapshot& s) { return s.windowKind == window; });
            // Every group is forecast over the last hour regardless of its window length.
            const ForecastResult f =
                ForecastEngine::forecast(provider, window, snaps, ForecastBasis::last1h, now);
            out += forecastLine(window, f) + "\n";
            out += "   summary: " + f.humanSummary + "\n";
            if (snaps.empty())
                continue;
            if (window == WindowKind::sevenDay || window == WindowKind::weekly) {
                // Pace and scenarios both use the group's last snapshot in history order.
                const PaceResult p = PaceCalculator::pace(snaps.back(), now);
                out += "   pace: " + std::string(rawValue(p.verdict)) + " (ideal " +
                       percent(p.idealUsageNow) + ", delta " + NumberFormatting::signedPoints(p.paceDelta) +
                       ")\n";
            } else if (window == WindowKind::fiveHour) {
                // Reads the clock afresh instead of reusing now. With the system clock, the
                // scenarios may therefore see a slightly later time than the forecast did.
                for (const auto& scenario : ScenarioEngine::scenarios(f, snaps.back(), {}, clock.now()))
                    out += "   scenario: " + scenario.description + "\n";
            }
        }
    }
    out += "\n";
    return out;
}

// An unset variable and a value that parseDate rejects both give none, so either case falls back
// to the system clock.
std::optional<Date> selfTestNow() {
    auto text = Paths::environment("LUMETRA_SELFTEST_NOW");
    return text ? JSONLines::parseDate(*text) : std::nullopt;
}

// The exit status is 0 whatever the report contains.
int runSelfTest(std::ostream& out) {
    if (auto fixed = selfTestNow())
        out << selfTestReport(ManualClock(*fixed));
    else
        out << selfTestReport(SystemClock::shared());
    return 0;
}

} // namespace lumetra::SelfTest
