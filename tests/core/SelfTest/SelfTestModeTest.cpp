/*
 * Tests the --selftest report. With LUMETRA_SELFTEST_NOW set, the output must equal a stored
 * fixture, both through the console mode and in process via selfTestReport with a ManualClock at
 * the same instant. With the system clock, each line is reduced to a token and the token sequence
 * is compared. Both runs must leave the temporary home empty. forecastLine is then checked
 * directly for its labels, its number formatting and its em dash for missing values.
 */
#include "core/SelfTest/SelfTestMode.h"

#include "core/Utilities/JSONLines.h"
#include "support/ConsoleModeRun.h"
#include "support/Readings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::runConsoleMode;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// std::getline drops the final newline, so a trailing newline adds no empty element.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// True only for an existing directory that has no entries.
bool isEmptyFolder(const fs::path& path) {
    return fs::is_directory(path) && fs::directory_iterator(path) == fs::directory_iterator();
}

} // namespace

// The demo data is made relative to "now", so with the clock held still the whole report is fixed.
TEST(SelfTestMode, ReportWithAFixedClock) {
    TempHome home;
    // This variable fixes "now" for the console mode, at the same instant the ManualClock uses
    // further down.
    home.setEnv("LUMETRA_SELFTEST_NOW", "2026-03-01T08:00:00Z");
    const std::string expected = readText(fs::path(LUMETRA_FIXTURES) / "selftest" / "expected.txt");
    struct Case {
        std::vector<std::string> args;
    };
    // Unrelated flags and position do not matter.
    const Case cases[] = {{{"--selftest"}}, {{"--preview", "--selftest", "--demo"}}};
    for (const auto& c : cases) {
        auto result = runConsoleMode(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, expected);
        EXPECT_EQ(result.errorOutput, "");
    }
    EXPECT_TRUE(isEmptyFolder(home.path())); // no file read into being, none written

    // In process, through any clock.
    ManualClock clock(*JSONLines::parseDate("2026-03-01T08:00:00Z"));
    EXPECT_EQ(SelfTest::selfTestReport(clock), expected);
}

// With the real clock only the shape is fixed.
TEST(SelfTestMode, ReportShapeWithTheSystemClock) {
    TempHome home;
    // Passing std::nullopt unsets the variable, so the mode falls back to the system clock.
    home.setEnv("LUMETRA_SELFTEST_NOW", std::nullopt);
    auto result = runConsoleMode({"--selftest"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, "");

    // A percentage is either an em dash or a whole number, possibly negative.
    const std::string pct = "(\u2014|-?\\d+%)";
    const std::regex forecast("\\[(5h|7d|Monthly)\\] used=" + pct +
                              " burn=(\u2014|\\d+\\.\\d%/h) proj=" + pct +
                              " ttl=\\S+ status=(No data|On track|Watch|At risk|Limit likely|Limited) "
                              "conf=(Low|Medium|High) samples=\\d+");
    const std::regex summary("   summary: .+");
    const std::regex pace("   pace: (Under pace|On pace|Over pace|No data) \\(ideal " + pct +
                          ", delta (\u2014|[+-]\\d+pp)\\)");
    const std::regex scenario("   scenario: .+ used at reset");

    // Per provider: the header, then per window its forecast and summary, a pace line for 7d and any
    // number of scenario lines for 5h.
    const auto got = lines(result.output);
    std::vector<std::string> shape;
    for (const auto& line : got) {
        if (line.empty())
            shape.push_back("");
        else if (line.rfind("=== ", 0) == 0)
            shape.push_back(line);
        else if (std::regex_match(line, forecast))
            shape.push_back(line.substr(0, line.find(']') + 1));
        else if (std::regex_match(line, summary))
            shape.push_back("summary");
        else if (std::regex_match(line, pace))
            shape.push_back("pace");
        else if (std::regex_match(line, scenario)) {
            // A run of consecutive scenario lines collapses into one "scenario*" token, so any
            // number of them gives the same shape.
            if (shape.back() != "scenario*")
                shape.push_back("scenario*");
        } else
            shape.push_back("unexpected: " + line);
    }
    // Each provider block begins with a blank line, and one more blank line closes the report.
    const std::vector<std::string> expected = {
        "",          "=== Codex ===",
        "[5h]",      "summary",
        "scenario*", "[7d]",
        "summary",   "pace",
        "",          "=== Claude Code ===",
        "[5h]",      "summary",
        "scenario*", "[7d]",
        "summary",   "pace",
        "",          "=== Grok ===",
        "[Monthly]", "summary",
        "",          "=== GitHub Copilot ===",
        "[Monthly]", "summary",
        "",
    };
    EXPECT_EQ(shape, expected) << result.output;
    EXPECT_TRUE(isEmptyFolder(home.path()));
}

TEST(SelfTestMode, ForecastLineLabels) {
    auto with = [](auto change) {
        ForecastResult f;
        // These values print as used=22%, burn=12.4%/h and proj=59%.
        f.currentUsedPercent = 22.4;
        f.burnRatePercentPerHour = 12.45;
        f.projectedUsedAtReset = 58.5;
        // 7500 seconds print as "2h 5m".
        f.estimatedTimeToLimit = Seconds(2 * 3600 + 5 * 60);
        f.status = ForecastStatus::safe;
        f.confidence = SourceConfidence::high;
        f.sampleCount = 3;
        change(f);
        return f;
    };
    struct Case {
        WindowKind window;
        ForecastResult f;
        std::string line;
    };
    const Case cases[] = {
        {WindowKind::fiveHour, with([](auto&) {}),
         "[5h] used=22% burn=12.4%/h proj=59% ttl=2h 5m status=On track conf=High samples=3"},
        {WindowKind::sevenDay, with([](auto& f) { f.burnRatePercentPerHour.reset(); }),
         "[7d] used=22% burn=\u2014 proj=59% ttl=2h 5m status=On track conf=High samples=3"},
        {WindowKind::weekly, with([](auto& f) { f.burnRatePercentPerHour = INFINITY; }),
         "[Weekly] used=22% burn=\u2014 proj=59% ttl=2h 5m status=On track conf=High samples=3"},
        {WindowKind::monthly, with([](auto& f) {
             // NaN burn, together with missing projection and time-to-limit, also prints as em
             // dashes.
             f.burnRatePercentPerHour = NAN;
             f.projectedUsedAtReset.reset();
             f.estimatedTimeToLimit.reset();
             f.status = ForecastStatus::noData;
             f.confidence = SourceConfidence::low;
             f.sampleCount = 0;
         }),
         "[Monthly] used=22% burn=\u2014 proj=\u2014 ttl=\u2014 status=No data conf=Low samples=0"},
        {WindowKind::unknown, with([](auto& f) {
             f.status = ForecastStatus::watch;
             f.confidence = SourceConfidence::medium;
         }),
         "[Window] used=22% burn=12.4%/h proj=59% ttl=2h 5m status=Watch conf=Medium samples=3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelfTest::forecastLine(c.window, c.f), c.line);

    // The remaining statuses are checked only by their label, found between " status=" and "
    // conf=".
    const std::pair<ForecastStatus, const char*> statuses[] = {{ForecastStatus::risky, "At risk"},
                                                               {ForecastStatus::limitLikely, "Limit likely"},
                                                               {ForecastStatus::limited, "Limited"},
                                                               {ForecastStatus::unknown, "Unknown"}};
    for (const auto& [status, label] : statuses) {
        const auto line =
            SelfTest::forecastLine(WindowKind::fiveHour, with([&](auto& f) { f.status = status; }));
        EXPECT_NE(line.find(std::string(" status=") + label + " conf="), std::string::npos) << line;
    }
}
