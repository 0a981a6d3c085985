/*
 * Tests the forecast backtest report text and the console mode that prints it. The formatter is
 * fed hand-built Report scores and ledger checkpoints to pin down sorting, number formatting, the
 * default-selection threshold and live ledger accuracy. The mode tests then run the real console
 * command over an empty home, and over a generated ten-week journal plus a ledger file. They
 * compare its output with the same report computed in this process and check that neither file is
 * modified.
 */
#include "core/SelfTest/ForecastBacktestMode.h"
#include "core/Forecasting/ForecastLedger.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/JSONLines.h"
#include "support/ConsoleModeRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace lumetra;
using ForecastBacktest::Report;
using ForecastBacktest::Score;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// Seconds per hour and per day, used to place checkpoints and readings.
constexpr double kHour = 3600;
constexpr double kDay = 86'400;
// Shared reset instant for every checkpoint built below; resetHours offsets from it.
const Date kReset = fromUnixSeconds(1'760'000'000);

const std::string kFooter =
    "Smart replay uses quota readings known at each checkpoint. The live ledger also "
    "captures the token-history fallback and effort settings in effect at the time.\n";
const std::string kInsufficient =
    "  decision: insufficient evidence to select a new default (need 24 checkpoints across 3 windows)\n";
const std::string kEligible =
    "  decision: compare eligible methods within each provider and window with settled "
    "live ledger forecasts before changing defaults\n";

// Builds a Score in aggregate order. Median and bias default to zero for cases that only care
// about checkpoints, windows and error.
Score score(Provider provider, WindowKind window, ForecastBasis basis, int checkpoints, int windows,
            double mae, double median = 0, double bias = 0) {
    return Score{provider, window, basis, checkpoints, windows, mae, median, bias};
}

// The header fields are fixed so that kReportHead matches; only the scores vary between cases.
Report reportWith(std::vector<Score> scores) {
    Report report;
    report.earliestSnapshot = fromUnixSeconds(1'759'000'000);
    report.latestSnapshot = fromUnixSeconds(1'759'999'999.9);
    report.retainedSnapshots = 1234;
    report.completedWindows = 17;
    report.scores = std::move(scores);
    return report;
}

// The latest snapshot's .9 second is dropped in the printed time rather than rounded up.
const std::string kReportHead = "Snapshot backtest (all retained local snapshots)\n"
                                "  retained: 1234 rows from 2025-09-27T19:06:40Z to 2025-10-09T08:53:19Z\n"
                                "  completed windows: 17\n";

// Everything between the header lines and the decision line.
std::string scoreLines(const std::string& text) {
    // If the header is not at the very start or the decision line is missing, the whole text is
    // returned behind a marker, so the failing comparison shows the full report.
    auto begin = text.find(kReportHead);
    auto end = text.find("  decision:");
    if (begin != 0 || end == std::string::npos)
        return "unexpected report:\n" + text;
    return text.substr(kReportHead.size(), end - kReportHead.size());
}

// Builds a checkpoint forecast one day before its reset, which is kReset plus resetHours, with
// current usage 10. The peak falls back to 20 when there is no actual value. A settled checkpoint
// gets settledAt one minute after reset; an unsettled one gets none.
ForecastCheckpoint checkpoint(Provider provider, WindowKind window, ForecastBasis basis, double projected,
                              std::optional<double> actual, bool settled = true, double resetHours = 0) {
    ForecastCheckpoint c;
    c.provider = provider;
    c.windowKind = window;
    c.resetAt = addSeconds(kReset, resetHours * kHour);
    c.forecastAt = addSeconds(c.resetAt, -kDay);
    c.basis = basis;
    c.currentUsed = 10;
    c.projectedUsed = projected;
    c.peakUsed = actual.value_or(20);
    c.lastObservedAt = c.forecastAt;
    c.actualUsed = actual;
    if (settled)
        c.settledAt = addSeconds(c.resetAt, 60);
    return c;
}

// The ledger section: everything after the snapshot half.
std::string ledgerLines(const std::string& text) {
    // Falls back to the whole text behind a marker when the ledger section is missing, so the
    // failure stays readable.
    auto begin = text.find("Forecast ledger: ");
    return begin == std::string::npos ? "unexpected report:\n" + text : text.substr(begin);
}

} // namespace

// Missing snapshot times print as an em dash. With no scores, the insufficient-evidence line takes
// the place of the decision line.
TEST(ForecastBacktestReport, EmptyJournalAndLedger) {
    EXPECT_EQ(SelfTest::forecastBacktestReport(Report{}, {}),
              "Snapshot backtest (all retained local snapshots)\n"
              "  retained: 0 rows from \u2014 to \u2014\n"
              "  completed windows: 0\n"
              "  insufficient evidence: no completed window had a valid forecast checkpoint\n"
              "Forecast ledger: 0 checkpoint(s), 0 completed, 0 unscorable after a monitoring gap\n" +
                  kFooter);
}

TEST(ForecastBacktestReport, SortsByProviderWindowThenError) {
    using enum Provider;
    using enum WindowKind;
    using enum ForecastBasis;
    // Providers print as Claude Code, Codex, GitHub Copilot, Grok, and Claude's windows as 5h,
    // Monthly, 7d, Weekly. Within a window, scores ascend by error. The 3h score's 1.96 prints as
    // 2.0 yet sorts ahead of the two exact 2.0 scores, so sorting uses the unrounded error.
    // Near-zero bias keeps its sign (+0.0 and -0.0), -1.26 prints as -1.3 and 7.25 prints as 7.2.
    const Report report = reportWith({
        score(grok, monthly, smart, 4, 1, 7.25, 7.0, -7.04),
        score(codex, weekly, last1h, 5, 2, 3.0, 2.0, -1.26),
        score(claude, weekly, last6h, 1, 1, 0.5, 0.5, 0.5),
        score(claude, sevenDay, smart, 30, 4, 2.0, 1.5, 0.04),
        score(copilot, monthly, sinceWindowStart, 2, 1, 12.0, 12.0, 0.0),
        score(claude, sevenDay, last24h, 10, 3, 2.0, 2.5, -0.04),
        score(claude, sevenDay, last3h, 10, 3, 1.96, 2.0, 1.0),
        score(claude, monthly, last1h, 2, 1, 40.0, 40.0, 40.0),
        score(claude, fiveHour, last1h, 3, 1, 9.0, 9.0, 0.0),
    });
    EXPECT_EQ(scoreLines(SelfTest::forecastBacktestReport(report, {})),
              "  Claude Code 5h 1h: n=3, windows=1, MAE=9.0pp, median=9.0pp, bias=+0.0pp\n"
              "  Claude Code Monthly 1h: n=2, windows=1, MAE=40.0pp, median=40.0pp, bias=+40.0pp\n"
              "  Claude Code 7d 3h: n=10, windows=3, MAE=2.0pp, median=2.0pp, bias=+1.0pp\n"
              // Equal errors keep the backtest's order.
              "  Claude Code 7d Smart: n=30, windows=4, MAE=2.0pp, median=1.5pp, bias=+0.0pp\n"
              "  Claude Code 7d 24h: n=10, windows=3, MAE=2.0pp, median=2.5pp, bias=-0.0pp\n"
              "  Claude Code Weekly 6h: n=1, windows=1, MAE=0.5pp, median=0.5pp, bias=+0.5pp\n"
              "  Codex Weekly 1h: n=5, windows=2, MAE=3.0pp, median=2.0pp, bias=-1.3pp\n"
              "  GitHub Copilot Monthly Start: n=2, windows=1, MAE=12.0pp, median=12.0pp, bias=+0.0pp\n"
              "  Grok Monthly Smart: n=4, windows=1, MAE=7.2pp, median=7.0pp, bias=-7.0pp\n");
}

TEST(ForecastBacktestReport, DefaultNeedsTwentyFourCheckpointsAcrossThreeWindows) {
    struct Case {
        std::vector<std::pair<int, int>> scores; // (checkpoints, windows)
        bool eligible;
    };
    // A single score must reach both 24 checkpoints and 3 windows. {100, 2} and {23, 50} each miss
    // one bound, and meeting the bounds across different scores does not count. One qualifying
    // score among others is enough.
    const Case cases[] = {
        {{{24, 3}}, true},         {{{23, 3}}, false}, {{{24, 2}}, false}, {{{100, 2}, {23, 50}}, false},
        {{{5, 1}, {30, 3}}, true},
    };
    for (const auto& c : cases) {
        std::vector<Score> scores;
        for (auto [checkpoints, windows] : c.scores)
            scores.push_back(
                score(Provider::claude, WindowKind::sevenDay, ForecastBasis::smart, checkpoints, windows, 1));
        const std::string text = SelfTest::forecastBacktestReport(reportWith(scores), {});
        EXPECT_NE(text.find(c.eligible ? kEligible : kInsufficient), std::string::npos) << text;
    }
}

TEST(ForecastBacktestReport, LiveLedgerAccuracyPerMethod) {
    using enum Provider;
    using enum WindowKind;
    using enum ForecastBasis;
    // Seven checkpoints are settled with an actual value. The one settled without an actual counts
    // as unscorable, and the open one counts as neither. Claude 7d Smart errors are 0 (130 capped
    // to 100), 15 and 2, giving MAE 17 / 3 = 5.7pp over two windows, since only the third has a
    // different reset. Claude 5h 1h scores |-10 - 4| = 14. Methods with no completed checkpoint
    // get no line.
    const std::vector<ForecastCheckpoint> ledger = {
        checkpoint(codex, fiveHour, last1h, 50, 40, true, 1),
        checkpoint(claude, sevenDay, smart, 130, 100), // capped at 100: no error
        checkpoint(grok, monthly, smart, 10, 20),
        checkpoint(claude, sevenDay, smart, 60, 75), // same reset: still one window
        checkpoint(claude, sevenDay, smart, 95, 97, true, 168),
        checkpoint(copilot, monthly, smart, 30, 20),
        checkpoint(claude, fiveHour, last1h, -10, 4),               // low projections are not raised
        checkpoint(claude, fiveHour, last3h, 50, std::nullopt),     // settled after a monitoring gap
        checkpoint(claude, weekly, smart, 50, std::nullopt, false), // still open
    };
    EXPECT_EQ(ledgerLines(SelfTest::forecastBacktestReport(Report{}, ledger)),
              "Forecast ledger: 9 checkpoint(s), 7 completed, 1 unscorable after a monitoring gap\n"
              "  live Claude Code 5h 1h: n=1, windows=1, MAE=14.0pp\n"
              "  live Claude Code 7d Smart: n=3, windows=2, MAE=5.7pp\n"
              "  live Codex 5h 1h: n=1, windows=1, MAE=10.0pp\n"
              "  live GitHub Copilot Monthly Smart: n=1, windows=1, MAE=10.0pp\n"
              "  live Grok Monthly Smart: n=1, windows=1, MAE=10.0pp\n" +
                  kFooter);
}

namespace {

// Runs the backtest console mode in the current temporary home.
lumetra::testing::ConsoleModeResult runBacktest() {
    return lumetra::testing::runConsoleMode({"--forecastbacktest"});
}

// Ten weeks of Claude seven-day and five-hour readings and Codex weekly readings every two hours,
// ending an hour ago; the current windows reset in the future.
std::string generatedJournal(Date now) {
    std::string text;
    // Readings stop an hour before now. Because 70 days divides evenly by both a week and five
    // hours, the reading at end opens a fresh window whose reset lies ahead.
    const double end = toUnixSeconds(now) - kHour;
    const double start = end - 70 * kDay;
    const double week = 7 * kDay, fiveHours = 5 * kHour;
    int n = 0;
    for (double t = start; t <= end; t += 2 * kHour) {
        struct Window {
            Provider provider;
            WindowKind kind;
            double length;
            const char* source;
            double perHour;
        };
        for (const Window& w : {Window{Provider::claude, WindowKind::sevenDay, week, "claude.oauth", 0.45},
                                Window{Provider::claude, WindowKind::fiveHour, fiveHours, "claude.oauth", 12},
                                Window{Provider::codex, WindowKind::weekly, week, "codex.app-server", 0.6}}) {
            // Windows are consecutive fixed-length blocks counted from start, so every reading in
            // a block shares one reset.
            const double windowStart = start + std::floor((t - start) / w.length) * w.length;
            const double hoursIn = (t - windowStart) / kHour;
            // A daily rhythm so that the bases disagree.
            const double wobble = 3 * std::sin((t - start) / kDay * 6.283);
            UsageSnapshot s;
            char id[40];
            // A running counter, zero-padded to twelve digits, gives every reading of all three
            // windows its own id.
            std::snprintf(id, sizeof id, "6F9619FF-8B86-D011-B42D-%012d", ++n);
            s.id = id;
            s.provider = w.provider;
            s.windowKind = w.kind;
            s.timestamp = fromUnixSeconds(t);
            // Usage grows linearly within each window. A full Claude week reaches about 75.6% and
            // five Claude hours reach 60%, while the Codex week's 0.6 per hour plus the wobble can
            // pass 100 near its end and is clamped.
            s.usedPercent = std::clamp(hoursIn * w.perHour + wobble, 0.0, 100.0);
            s.remainingPercent = 100 - s.usedPercent;
            s.resetAt = fromUnixSeconds(windowStart + w.length);
            s.windowDurationMins = w.length / 60;
            s.accountKey = "acct-1";
            s.source = w.source;
            s.sourceConfidence = SourceConfidence::high;
            text += *JSONLines::encodeLine(s.toJson()) + "\n";
        }
    }
    return text;
}

} // namespace

TEST(ForecastBacktestMode, EmptyHomeGetsTheEmptyReport) {
    TempHome home;
    auto result = runBacktest();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_EQ(result.output, SelfTest::forecastBacktestReport(Report{}, {}));
    // The journal store creates its folder and an empty journal; the mode itself writes nothing.
    EXPECT_EQ(readText(home.dataFolder() / "snapshots.ndjson"), "");
    // The mode reads the ledger without creating it.
    EXPECT_FALSE(fs::exists(home.dataFolder() / ForecastLedger::kFileName));
}

TEST(ForecastBacktestMode, ReportsAGeneratedJournalAndTheLedger) {
    struct Case {
        const char* name;
        std::string ledgerText;
        std::string ledgerLine;
    };
    // Two completed Claude 7d Smart checkpoints share one reset, with errors 0 after capping and
    // 15, so MAE is 7.5pp over one window. The Codex one is settled without an actual and is only
    // counted unscorable, so it gets no line.
    const std::vector<ForecastCheckpoint> settled = {
        checkpoint(Provider::claude, WindowKind::sevenDay, ForecastBasis::smart, 130, 100),
        checkpoint(Provider::claude, WindowKind::sevenDay, ForecastBasis::smart, 60, 75),
        checkpoint(Provider::codex, WindowKind::weekly, ForecastBasis::smart, 40, std::nullopt),
    };
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& c : settled)
        array.push_back(c.toJson());
    // An entry that carries only a provider fails to decode, and the whole ledger then reads as
    // empty rather than as one checkpoint.
    const Case cases[] = {
        {"a ledger", array.dump(),
         "Forecast ledger: 3 checkpoint(s), 2 completed, 1 unscorable after a monitoring gap\n"
         "  live Claude Code 7d Smart: n=2, windows=1, MAE=7.5pp\n"},
        {"an undecodable ledger", "[{\"provider\":\"codex\"}]",
         "Forecast ledger: 0 checkpoint(s), 0 completed, 0 unscorable after a monitoring gap\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        // Readings are placed relative to the current time, so the expected report is built in
        // this process from the same journal rather than taken from a fixture.
        const Date now = SystemClock::shared().now();
        const fs::path journal = home.write(".local/share/Lumetra/snapshots.ndjson", generatedJournal(now));
        const fs::path ledger = home.write(".local/share/Lumetra/forecast-ledger.json", c.ledgerText);
        const std::string journalBefore = readText(journal);

        auto result = runBacktest();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.errorOutput, "");

        // The same report from this process, over the journal as the store reads it.
        SnapshotStore store(journal);
        const Report expected = ForecastBacktest::evaluate(store.all().view(), now);
        // 70 days hold ten weekly windows and 70 × 24 / 5 = 336 five-hour ones; the window opened
        // by the last reading is still running.
        ASSERT_EQ(expected.completedWindows, 10 + 336 + 10)
            << "ten of each weekly window, 336 five-hour ones";
        EXPECT_EQ(result.output,
                  SelfTest::forecastBacktestReport(expected, ForecastLedger(home.dataFolder()).entries()));
        EXPECT_NE(result.output.find("  retained: " + std::to_string(expected.retainedSnapshots) +
                                     " rows from " + formatISO8601(*expected.earliestSnapshot) + " to " +
                                     formatISO8601(*expected.latestSnapshot) + "\n"),
                  std::string::npos);
        // Three smart checkpoints per completed Claude seven-day window, across ten windows.
        EXPECT_NE(result.output.find("  Claude Code 7d Smart: n=30, windows=10, MAE="), std::string::npos);
        EXPECT_NE(result.output.find(kEligible), std::string::npos);
        // The ledger lines must be followed directly by the footer, so no other live method line
        // may appear.
        EXPECT_NE(result.output.find(c.ledgerLine + kFooter), std::string::npos) << result.output;

        EXPECT_EQ(readText(journal), journalBefore);
        EXPECT_EQ(readText(ledger), c.ledgerText) << "the mode writes nothing";
    }
}
