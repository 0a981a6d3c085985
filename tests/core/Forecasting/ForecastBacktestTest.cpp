/*
 * Checks ForecastBacktest::evaluate, which takes journal readings and a current time and keeps the
 * finite readings at or before that time. It groups them into quota windows whose reset has passed
 * and replays each forecast basis from anchor readings at fixed checkpoints before the reset. Each
 * replay is scored against the highest use seen before the reset. Journal builds readings with
 * distinct ids and hands back a reference so a test can adjust one field, and scoreOf picks one
 * score row from the report. Reset times are set relative to kNow, and kNow is passed to evaluate,
 * so every case is fixed in time.
 */
#include "core/Forecasting/ForecastBacktest.h"
#include "core/Forecasting/ForecastEngine.h"
#include "support/Readings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace lumetra;
using ForecastBacktest::Report;
using ForecastBacktest::Score;
using lumetra::testing::kNow;
using lumetra::testing::Reading;
using lumetra::testing::secondsFromNow;

namespace {

// Durations in seconds, the unit that addSeconds and secondsFromNow take here.
constexpr double kHour = 3600;
constexpr double kDay = 86'400;

// Readings with distinct ids, as the journal holds them.
class Journal {
public:
    // Stores the reading with a fresh id and returns a reference to the stored copy. push_back may
    // reallocate, so a caller must finish editing that reference before the next add.
    UsageSnapshot& add(UsageSnapshot s) {
        char id[40];
        // The counter fills the last twelve digits, so the first reading's id ends in
        // 000000000001. The 40 bytes hold the 36 characters and the terminator.
        std::snprintf(id, sizeof id, "00000000-0000-0000-0000-%012d", ++m_count);
        s.id = id;
        m_readings.push_back(std::move(s));
        return m_readings.back();
    }
    // A Claude seven-day reading `before` seconds before `reset`.
    UsageSnapshot& sevenDay(Date reset, double before, double used) {
        // 10'080 minutes is seven days, and every reading made for one reset carries that same
        // reset time.
        return add(Reading(Provider::claude, WindowKind::sevenDay)
                       .at(addSeconds(reset, -before))
                       .used(used)
                       .resets(reset)
                       .windowMinutes(10'080)
                       .source("claude.oauth"));
    }
    // A window whose only replay is at exactly three days before the reset, where the 1-hour pace
    // projects `projected`; its peak, `actual`, comes five hours before the reset.
    void projectedWindow(Date reset, double projected, double actual) {
        // From this reading to the next the pace is (projected − 10)/72 points per hour, and 72
        // hours remain after the 3-day reading. The 1-hour basis therefore lands on 10 + 72 × pace
        // = projected. For 70, this reading uses 10 − 60/72 ≈ 9.17.
        sevenDay(reset, 3 * kDay + kHour, 10 - (projected - 10) / 72);
        sevenDay(reset, 3 * kDay, 10);
        // Five hours before the reset lies inside the last six hours, so the window counts as
        // watched and gets scored.
        sevenDay(reset, 5 * kHour, actual);
    }
    const std::vector<UsageSnapshot>& readings() const { return m_readings; }

private:
    std::vector<UsageSnapshot> m_readings;
    int m_count = 0;
};

// Returns the first matching row, or null when that basis produced none. The pointer points into
// report.scores and is valid only while the report is.
const Score* scoreOf(const Report& report, ForecastBasis basis, WindowKind window = WindowKind::sevenDay,
                     Provider provider = Provider::claude) {
    for (const auto& s : report.scores)
        if (s.basis == basis && s.windowKind == window && s.provider == provider)
            return &s;
    return nullptr;
}

} // namespace

TEST(ForecastBacktest, RetainsFiniteReadingsUpToNow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> readings; // (hours from now, used)
        int retained;
        std::optional<double> earliestHours, latestHours;
    };
    // In the last case, the reading four hours ahead and the NaN one are dropped. That leaves −2,
    // 0 and −5 hours: three readings spanning −5 to 0, whatever their input order.
    const Case cases[] = {
        {"no snapshots", {}, 0, std::nullopt, std::nullopt},
        {"only later than now", {{1, 10}, {2, 20}}, 0, std::nullopt, std::nullopt},
        {"only non-finite use", {{-1, nan}}, 0, std::nullopt, std::nullopt},
        {"out of order, with one at now", {{-2, 20}, {0, 30}, {-5, 10}, {-3, nan}, {4, 40}}, 3, -5.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        // None of these readings is given a reset time, and every case expects no completed window
        // and no score rows.
        for (auto [hours, used] : c.readings)
            journal.add(Reading(Provider::codex, WindowKind::fiveHour).atHours(hours).used(used));
        const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
        EXPECT_EQ(report.retainedSnapshots, c.retained);
        EXPECT_EQ(report.earliestSnapshot,
                  c.earliestHours ? std::optional(secondsFromNow(*c.earliestHours * kHour)) : std::nullopt);
        EXPECT_EQ(report.latestSnapshot,
                  c.latestHours ? std::optional(secondsFromNow(*c.latestHours * kHour)) : std::nullopt);
        EXPECT_EQ(report.completedWindows, 0);
        EXPECT_TRUE(report.scores.empty());
    }
}

// One window's readings, given in seconds before its reset, against the number of replays of the
// window-start basis (which projects from any two readings) and whether the window counts as completed.
TEST(ForecastBacktest, CompletedWindowsAndAnchors) {
    struct Point {
        double beforeReset;
        bool hasReset = true;
    };
    struct Case {
        const char* name;
        double resetFromNow;
        std::vector<Point> points;
        int completed;
        int replays;
        WindowKind window = WindowKind::sevenDay;
    };
    const double d = kDay, h = kHour;
    // Checkpoints sit three days, one day and six hours before the reset. Each takes the latest
    // reading at or before it as anchor, and skips it when that anchor is the window's first
    // reading or is already used. The window also needs a reading in its last six hours. Example:
    // with readings at 4d, 3d, 2d and 1h, the 3-day checkpoint anchors at 3d and the 1-day one at
    // 2d; the 6-hour one would reuse 2d, so there are two replays.
    const Case cases[] = {
        {"one replay per offset", -d, {{4 * d}, {3 * d}, {d}, {6 * h}, {h}}, 1, 3},
        {"an anchor exactly at the checkpoint time is used", -d, {{4 * d}, {3 * d}, {2 * d}, {h}}, 1, 2},
        {"the 6-hour offset reusing the 1-day anchor is skipped", -d, {{4 * d}, {3 * d}, {d}, {h}}, 1, 2},
        {"the first reading never anchors", -d, {{3 * d}, {2 * d}, {h}}, 1, 1},
        {"nothing before the checkpoint but the first", -d, {{4 * d}, {3 * d - 1}, {h}}, 1, 1},
        {"watched exactly six hours before the reset", -d, {{4 * d}, {3 * d}, {6 * h}}, 1, 2},
        {"not watched during the last six hours", -d, {{4 * d}, {3 * d}, {6 * h + 1}}, 1, 0},
        {"a reset exactly at now is completed", 0, {{4 * d}, {3 * d}, {h}}, 1, 1},
        {"a reset after now is not", 1, {{4 * d}, {3 * d}, {h}}, 0, 0},
        {"a last reading without a reset time is not", -d, {{4 * d}, {3 * d}, {h, false}}, 0, 0},
        {"a five-hour window within its hours yields nothing",
         -h,
         {{5 * h}, {4 * h}, {3 * h}, {2 * h}, {h}},
         1,
         0,
         WindowKind::fiveHour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        const Date reset = secondsFromNow(c.resetFromNow);
        // Use rises by five points per reading from 10, so no fall splits the readings into a
        // second window.
        double used = 5;
        for (const auto& p : c.points) {
            UsageSnapshot& s = journal.sevenDay(reset, p.beforeReset, used += 5);
            // Only the kind changes; the five-hour case keeps the reset, minutes and source set by
            // sevenDay.
            s.windowKind = c.window;
            // Clearing the reset time of the last reading is what keeps that case from completing.
            if (!p.hasReset)
                s.resetAt.reset();
        }
        const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
        EXPECT_EQ(report.completedWindows, c.completed);
        const Score* start = scoreOf(report, ForecastBasis::sinceWindowStart, c.window);
        EXPECT_EQ(start ? start->checkpoints : 0, c.replays);
        // A window with no replay leaves no score row at all, rather than a row with zero
        // checkpoints.
        if (c.replays > 0)
            EXPECT_EQ(start->windows, 1);
        else
            EXPECT_TRUE(report.scores.empty());
    }
}

TEST(ForecastBacktest, ScoresEveryBasisButThirtyMinutes) {
    Journal journal;
    // Each basis gets one replay. The 1-day and 6-hour checkpoints would reuse the 3-day anchor,
    // and the reading an hour earlier is the first, which never anchors.
    journal.projectedWindow(secondsFromNow(-kDay), 70, 90);
    const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
    std::vector<ForecastBasis> bases;
    for (const auto& s : report.scores) {
        bases.push_back(s.basis);
        EXPECT_EQ(s.checkpoints, 1);
        EXPECT_EQ(s.windows, 1);
    }
    // The comparison checks the sequence of rows, so the order of bases in the report matters
    // here, not just the set.
    EXPECT_EQ(bases, (std::vector<ForecastBasis>{ForecastBasis::last1h, ForecastBasis::last3h,
                                                 ForecastBasis::last6h, ForecastBasis::last24h,
                                                 ForecastBasis::sinceWindowStart, ForecastBasis::smart}));
}

TEST(ForecastBacktest, ProjectionsAreCappedAtOneHundred) {
    struct Case {
        double projected, actual, error;
    };
    // The error is the peak minus the projection after capping the projection at 100. So 130
    // against 90 scores 90 − 100 = −10, 70 against 90 scores +20, and 100.5 against 100 scores 0.
    const Case cases[] = {{130, 90, -10}, {70, 90, 20}, {100, 90, -10}, {100.5, 100, 0}, {20, 15, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.projected);
        Journal journal;
        journal.projectedWindow(secondsFromNow(-kDay), c.projected, c.actual);
        const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
        const Score* s = scoreOf(report, ForecastBasis::last1h);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->checkpoints, 1);
        // With a single replay, the signed bias and the mean and median absolute errors all reduce
        // to that one error.
        EXPECT_NEAR(s->signedBiasPP, c.error, 1e-9);
        EXPECT_NEAR(s->meanAbsoluteErrorPP, std::abs(c.error), 1e-9);
        EXPECT_NEAR(s->medianAbsoluteErrorPP, std::abs(c.error), 1e-9);
    }
}

TEST(ForecastBacktest, ActualIsTheHighestUseObservedBeforeTheReset) {
    Journal journal;
    const Date reset = secondsFromNow(-kDay);
    journal.sevenDay(reset, 3 * kDay + kHour, 10 - 60.0 / 72); // the 1-hour pace projects 70
    journal.sevenDay(reset, 3 * kDay, 10);
    // This 95 is the actual, giving 95 − 70 = 25. It is used rather than the final 85 or the 99
    // taken after the reset.
    journal.sevenDay(reset, 5.5 * kHour, 95);
    journal.sevenDay(reset, 5 * kHour, 85); // less at the end
    journal.sevenDay(reset, -kHour, 99);    // after the reset: not observed in this window
    const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
    const Score* s = scoreOf(report, ForecastBasis::last1h);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->checkpoints, 1);
    EXPECT_NEAR(s->signedBiasPP, 25, 1e-9);
}

TEST(ForecastBacktest, SummarisesErrorsAcrossWindows) {
    struct Case {
        std::vector<double> projections; // one window each, all peaking at 50
        double mean, median, bias;
    };
    // Errors are 50 minus each projection. {48, 44} give 2 and 6 (mean, median and bias 4); {54,
    // 48} give −4 and 2 (absolute mean and median 3, bias −1). {40, 45, 60} give 10, 5 and −10
    // (mean 25/3, median of 5, 10, 10 is 10, bias 5/3). An even count takes the mean of the middle
    // two.
    const Case cases[] = {
        {{48, 44}, 4, 4, 4},
        {{54, 48}, 3, 3, -1},
        {{40, 45, 60}, 25.0 / 3, 10, 5.0 / 3},
    };
    for (const auto& c : cases) {
        Journal journal;
        // Resets fall a week apart, the last eight days ago; with two projections they are at −15
        // and −8 days. Each window's readings, from three days and an hour before its reset
        // onward, stay clear of the others.
        for (std::size_t i = 0; i < c.projections.size(); ++i)
            journal.projectedWindow(secondsFromNow(-kDay - 7 * kDay * double(c.projections.size() - i)),
                                    c.projections[i], 50);
        const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
        const Score* s = scoreOf(report, ForecastBasis::last1h);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->checkpoints, int(c.projections.size()));
        EXPECT_EQ(s->windows, int(c.projections.size()));
        EXPECT_NEAR(s->meanAbsoluteErrorPP, c.mean, 1e-9);
        EXPECT_NEAR(s->medianAbsoluteErrorPP, c.median, 1e-9);
        EXPECT_NEAR(s->signedBiasPP, c.bias, 1e-9);
    }
}

TEST(ForecastBacktest, OtherCodexLimitsNeverEnterAGroup) {
    struct Case {
        const char* name;
        std::optional<std::string> limitId;
        std::string source;
        double error; // of the 1-hour replay, whose projection is 70
    };
    // The last reading (99) joins the window only when it belongs to the main limit.
    const Case cases[] = {
        {"the main limit by id", "codex", "codex.app-server", 29},
        {"the main limit without an id", std::nullopt, "codex.app-server", 29},
        {"another limit of the app-server", "gpt-5.1-codex-max", "codex.app-server", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        const Date reset = secondsFromNow(-kDay);
        const auto codex = [&](double before, double used) -> UsageSnapshot& {
            return journal.add(Reading(Provider::codex, WindowKind::weekly)
                                   .at(addSeconds(reset, -before))
                                   .used(used)
                                   .resets(reset)
                                   .windowMinutes(10'080)
                                   .source("codex.app-server"));
        };
        // Projects 70 from the 3-day anchor, as projectedWindow does. This first reading carries
        // no limit id.
        codex(3 * kDay + kHour, 10 - 60.0 / 72);
        // The id is set on the returned reference before the next add can move the stored
        // readings.
        codex(3 * kDay, 10).limitId = "codex";
        codex(5 * kHour, 90);
        // With the main limit the peak is 99, giving 99 − 70 = 29. With another limit the group's
        // peak stays 90, giving 20, yet all four readings are still retained and one window
        // completes.
        UsageSnapshot& last = codex(4 * kHour, 99);
        last.limitId = c.limitId;
        last.source = c.source;

        const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
        EXPECT_EQ(report.retainedSnapshots, 4);
        EXPECT_EQ(report.completedWindows, 1);
        const Score* s = scoreOf(report, ForecastBasis::last1h, WindowKind::weekly, Provider::codex);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->signedBiasPP, c.error, 1e-9);
    }
}

// Windows are told apart by their quota group and the 600-s step of their first reset time: two
// windows of one group that start in the same step count once.
TEST(ForecastBacktest, CountsDistinctWindowsPerGroup) {
    // Both runs give two completed windows and three replays in all. Only the count of distinct
    // windows depends on whether the second window shares the first one's account, and so its
    // group.
    for (bool sameAccount : {true, false}) {
        SCOPED_TRACE(sameAccount ? "one account" : "two accounts");
        Journal journal;
        const Date reset = secondsFromNow(-kDay);
        journal.sevenDay(reset, 4 * kDay, 10).accountKey = "a";
        journal.sevenDay(reset, 3 * kDay, 30).accountKey = "a";
        journal.sevenDay(reset, 6 * kHour, 50).accountKey = "a";
        // A window that begins with a fall of more than 12 points, still before the same reset.
        journal.sevenDay(reset, 6 * kHour, 5).accountKey = sameAccount ? "a" : "b";
        journal.sevenDay(reset, 6 * kHour, 6).accountKey = sameAccount ? "a" : "b";

        const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
        EXPECT_EQ(report.completedWindows, 2);
        const Score* s = scoreOf(report, ForecastBasis::sinceWindowStart);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->checkpoints, 3);
        EXPECT_EQ(s->windows, sameAccount ? 1 : 2);
    }
}

TEST(ForecastBacktest, SmartReplaysWeeklyWindowsWithoutCalibrationWhenASevenDayWindowIsKnown) {
    const Date reset = secondsFromNow(-kDay);
    const Date anchorAt = addSeconds(reset, -3 * kDay);
    struct Case {
        const char* name;
        std::optional<std::string> sevenDayAccount;
        Date sevenDayAt;
        bool allowCalibration;
    };
    // Calibration is expected to be skipped only when the seven-day reading has the weekly
    // readings' account and lies at or before the anchor.
    const Case cases[] = {
        {"a seven-day reading of the account before the anchor", "acct", addSeconds(anchorAt, -kHour), false},
        {"one exactly at the anchor", "acct", anchorAt, false},
        {"one after the anchor", "acct", addSeconds(anchorAt, kHour), true},
        {"one of another account", "other", addSeconds(anchorAt, -kHour), true},
        {"one without an account", std::nullopt, addSeconds(anchorAt, -kHour), true},
    };

    std::vector<UsageSnapshot> weekly;
    Journal base;
    // Seventeen weekly readings six hours apart, rising three points each, from 2 at seven days
    // before the reset to 50 at k = 16. That last one is exactly at anchorAt (−7 days + 96 hours),
    // so every checkpoint finds the same anchor and only one replay is made.
    for (int k = 0; k <= 16; ++k)
        weekly.push_back(base.add(Reading(Provider::codex, WindowKind::weekly)
                                      .at(addSeconds(reset, -7 * kDay + k * 6 * kHour))
                                      .used(2 + 3 * k)
                                      .resets(reset)
                                      .windowMinutes(10'080)
                                      .account("acct")
                                      .source("codex.app-server")));
    // Computes the expected error directly from ForecastEngine on the weekly readings, with or
    // without calibration. The error is the peak of 80 minus the projection capped at 100.
    const auto expectedError = [&](bool allow) {
        const auto f = ForecastEngine::selection(Provider::codex, WindowKind::weekly, weekly,
                                                 ForecastBasis::smart, anchorAt, allow)
                           .forecast;
        return 80 - std::min(*f.projectedUsedAtReset, 100.0);
    };
    ASSERT_NE(expectedError(true), expectedError(false)) << "the fixture must tell the two apart";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copying the journal also copies its counter, so the readings added below still get new
        // ids.
        Journal journal = base;
        // The peak copies the last weekly reading, keeping its account, reset and source. It is
        // moved to five hours before the reset with use 80.
        UsageSnapshot& peak = journal.add(weekly.back());
        peak.timestamp = addSeconds(reset, -5 * kHour);
        peak.usedPercent = 80;
        UsageSnapshot& sevenDay = journal.add(Reading(Provider::codex, WindowKind::sevenDay)
                                                  .at(c.sevenDayAt)
                                                  .used(40)
                                                  .source("codex.app-server"));
        sevenDay.accountKey = c.sevenDayAccount;

        const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
        const Score* s = scoreOf(report, ForecastBasis::smart, WindowKind::weekly, Provider::codex);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->checkpoints, 1);
        EXPECT_DOUBLE_EQ(s->signedBiasPP, expectedError(c.allowCalibration));
    }
}

TEST(ForecastBacktest, FinishedWindowCountsAndTheRunningOneDoesNot) {
    const Date ended = secondsFromNow(-kHour);
    struct Point {
        Date at;
        double used;
        Date reset;
    };
    // The finished window rises 0, 12, 24, 48, 57 toward a reset an hour ago. The reading at now,
    // 5 with a reset a week ahead, falls by 52 and opens the running window, which has not reset
    // yet.
    const Point points[] = {
        {addSeconds(ended, -5 * kDay), 0, ended},   {addSeconds(ended, -4 * kDay), 12, ended},
        {addSeconds(ended, -3 * kDay), 24, ended},  {addSeconds(ended, -kDay), 48, ended},
        {addSeconds(ended, -6 * kHour), 57, ended}, {kNow, 5, secondsFromNow(7 * kDay)},
    };
    Journal journal;
    for (const auto& p : points)
        journal.add(Reading(Provider::codex, WindowKind::sevenDay)
                        .at(p.at)
                        .used(p.used)
                        .resets(p.reset)
                        .windowMinutes(10'080)
                        .source("logic-test")
                        .confidence(SourceConfidence::medium));
    const Report report = ForecastBacktest::evaluate(journal.readings(), kNow);
    EXPECT_EQ(report.retainedSnapshots, 6);
    // All six readings are retained, but only the window whose reset has passed counts. Its first
    // reading, five days out, never anchors.
    EXPECT_EQ(report.completedWindows, 1);
    const Score* start =
        scoreOf(report, ForecastBasis::sinceWindowStart, WindowKind::sevenDay, Provider::codex);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->checkpoints, 3) << "anchors three days, one day and six hours before the end";
    EXPECT_EQ(start->windows, 1);
}
