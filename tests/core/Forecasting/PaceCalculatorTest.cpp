/*
 * Runs PaceCalculator::pace over a table of readings and checks every field of its result against
 * hand-worked numbers, then checks the verdicts' display labels. Each row builds a Reading, sets
 * only the values it holds, judges it at the fixed kNow and compares the result within small
 * tolerances.
 */
#include "core/Forecasting/PaceCalculator.h"
#include "support/Readings.h"

#include <gtest/gtest.h>

using namespace lumetra;
using namespace lumetra::testing;
using Verdict = PaceResult::Verdict;

namespace {

// Minutes in seven days, 7 × 24 × 60, so a reset 84 hours away in this window gives an elapsed
// ratio of 0.5.
constexpr double kWeek = 10080;

// One row per reading: an absent reset time or window length is never set on the reading, and the
// fields after remaining are the expected result.
struct Case {
    const char* name;
    std::optional<double> resetInHours;
    std::optional<double> windowMins;
    double used;
    std::optional<double> remaining; // default 100 - used
    Verdict verdict;
    double elapsedRatio;
    std::optional<double> projectedEnd;
    std::optional<double> allowance;
    double daysRemaining;
    std::string summary;
};

} // namespace

TEST(PaceCalculator, JudgesReadingsAgainstAnEvenSpread) {
    // In the halfway row, 50 used at ratio 0.5 projects 50 / 0.5 = 100 and spreads the other 50
    // over 3.5 days, about 14%/day. A delta of exactly 5 either way is still on pace, while 5.01
    // is over. In the under-pace row, the reported 49, not 100 - 42 = 58, is spread over 3.5 days.
    // In the capped row, 9800 of 10000 minutes left gives a ratio of 0.02, so 10 used would
    // project 500, yet the row expects 140.
    const Case cases[] = {
        {"no reset time",
         std::nullopt,
         kWeek,
         50,
         {},
         Verdict::noData,
         0,
         {},
         {},
         0,
         "Pace unavailable (no window data)."},
        {"no window length",
         84,
         std::nullopt,
         50,
         {},
         Verdict::noData,
         0,
         {},
         {},
         0,
         "Pace unavailable (no window data)."},
        {"zero window length",
         84,
         0,
         50,
         {},
         Verdict::noData,
         0,
         {},
         {},
         0,
         "Pace unavailable (no window data)."},
        {"halfway at half",
         84,
         kWeek,
         50,
         {},
         Verdict::onPace,
         0.5,
         100,
         50 / 3.5,
         3.5,
         "On pace. ~14%/day available."},
        {"exactly 5 over",
         84,
         kWeek,
         55,
         {},
         Verdict::onPace,
         0.5,
         110,
         45 / 3.5,
         3.5,
         "On pace. ~13%/day available."},
        {"exactly 5 under",
         84,
         kWeek,
         45,
         {},
         Verdict::onPace,
         0.5,
         90,
         55 / 3.5,
         3.5,
         "On pace. ~16%/day available."},
        {"5.01 over",
         84,
         kWeek,
         55.01,
         {},
         Verdict::overPace,
         0.5,
         110.02,
         44.99 / 3.5,
         3.5,
         "Over pace by +5pp. Daily budget ~14.3%."},
        {"12 over a seven-day window",
         84,
         kWeek,
         62,
         {},
         Verdict::overPace,
         0.5,
         124,
         38 / 3.5,
         3.5,
         "Over pace by +12pp. Daily budget ~14.3%."},
        {"under pace uses the reported remaining", 84, kWeek, 42, 49, Verdict::underPace, 0.5, 84, 14, 3.5,
         "Under pace by -8pp. Headroom of ~14%/day."},
        {"before the window start",
         200,
         kWeek,
         0,
         {},
         Verdict::onPace,
         0,
         {},
         100 / (200.0 / 24),
         200.0 / 24,
         "On pace. ~12%/day available."},
        {"after the reset", -1, kWeek, 100, 0, Verdict::onPace, 1, 100, 0, 0, "On pace. ~0%/day available."},
        {"0.05 days left", 1.2, kWeek, 80, 20, Verdict::underPace, (168 - 1.2) / 168,
         80 / ((168 - 1.2) / 168), 200, 0.05, "Under pace by -19pp. Headroom of ~200%/day."},
        {"early projection capped",
         9800.0 / 60,
         10000,
         10,
         {},
         Verdict::overPace,
         0.02,
         140,
         90 / (9800.0 / 1440),
         9800.0 / 1440,
         "Over pace by +8pp. Daily budget ~14.4%."},
        {"monthly daily budget",
         360,
         43200,
         60,
         {},
         Verdict::overPace,
         0.5,
         120,
         40 / 15.0,
         15,
         "Over pace by +10pp. Daily budget ~3.3%."},
        {"window shorter than a day",
         2.5,
         300,
         60,
         {},
         Verdict::overPace,
         0.5,
         120,
         40 / (2.5 / 24),
         2.5 / 24,
         "Over pace by +10pp. Daily budget ~100.0%."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading(Provider::claude, WindowKind::sevenDay);
        reading.used(c.used);
        if (c.remaining)
            reading.remaining(*c.remaining);
        if (c.resetInHours)
            reading.resetsInHours(*c.resetInHours);
        if (c.windowMins)
            reading.windowMinutes(*c.windowMins);
        PaceResult pace = PaceCalculator::pace(reading, kNow);
        EXPECT_EQ(pace.verdict, c.verdict);
        EXPECT_NEAR(pace.elapsedRatio, c.elapsedRatio, 1e-9);
        // The ideal usage is the elapsed share of 100, so each row states only the ratio.
        EXPECT_NEAR(pace.idealUsageNow, c.elapsedRatio * 100, 1e-7);
        // noData rows expect a delta of 0, not used minus their zero ideal, which would be 50.
        EXPECT_NEAR(pace.paceDelta, c.verdict == Verdict::noData ? 0 : c.used - c.elapsedRatio * 100, 1e-7);
        // ASSERT ends the row when presence differs, so the dereference below never reads an empty
        // optional.
        ASSERT_EQ(pace.projectedEnd.has_value(), c.projectedEnd.has_value());
        if (c.projectedEnd) {
            EXPECT_NEAR(*pace.projectedEnd, *c.projectedEnd, 1e-7);
        }
        ASSERT_EQ(pace.remainingDailyAllowance.has_value(), c.allowance.has_value());
        if (c.allowance) {
            EXPECT_NEAR(*pace.remainingDailyAllowance, *c.allowance, 1e-7);
        }
        EXPECT_NEAR(pace.daysRemaining, c.daysRemaining, 1e-9);
        EXPECT_EQ(pace.summary, c.summary);
    }
}

// rawValue gives each verdict's display text, the same words that open the underPace, onPace and
// overPace summaries above.
TEST(PaceCalculator, VerdictLabelsAreTheDisplayTexts) {
    EXPECT_EQ(rawValue(Verdict::underPace), "Under pace");
    EXPECT_EQ(rawValue(Verdict::onPace), "On pace");
    EXPECT_EQ(rawValue(Verdict::overPace), "Over pace");
    EXPECT_EQ(rawValue(Verdict::noData), "No data");
}
