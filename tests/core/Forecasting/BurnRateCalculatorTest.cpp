/*
 * Checks BurnRateCalculator's two steps. latestSeries keeps only the readings after the last
 * detected window reset, and burnRate turns a series into a percent-per-hour rate under a chosen
 * ForecastBasis. series builds five-hour readings for one provider, placed in seconds relative to
 * a fixed now and optionally given a reset time and window length; usedOf reduces the results to
 * used percentages for comparison. The tests are table-driven and print each case's name on
 * failure. The last two tests check that the rate is measured from the newest reading rather than
 * the clock, and that absurd percentages never yield a non-finite rate.
 */
#include "core/Forecasting/BurnRateCalculator.h"

#include "support/Readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumetra;
using namespace lumetra::testing;

namespace lumetra::BurnRateCalculator {
// Lets gtest print a BurnRate in failure messages as rate, sample count and raw basis.
void PrintTo(const BurnRate& rate, std::ostream* os) {
    *os << rate.percentPerHour << "%/h over " << rate.sampleCount << " (" << rawValue(rate.basis) << ")";
}
} // namespace lumetra::BurnRateCalculator

namespace {

// One point of a series: seconds relative to now, used percent, reset offset in seconds (if any).
struct Point {
    double at;
    double used;
    std::optional<double> resetIn = std::nullopt;
    std::optional<double> windowMins = std::nullopt;
};

// Each point becomes a reading at now plus at seconds. The reset and window length are set only
// when given.
std::vector<UsageSnapshot> series(const std::vector<Point>& points) {
    std::vector<UsageSnapshot> out;
    for (const auto& p : points) {
        Reading r(Provider::codex, WindowKind::fiveHour);
        r.at(secondsFromNow(p.at)).used(p.used);
        if (p.resetIn)
            r.resets(secondsFromNow(*p.resetIn));
        if (p.windowMins)
            r.windowMinutes(*p.windowMins);
        out.push_back(r);
    }
    return out;
}

std::vector<double> usedOf(const std::vector<UsageSnapshot>& readings) {
    std::vector<double> used;
    for (const auto& r : readings)
        used.push_back(r.usedPercent);
    return used;
}

} // namespace

TEST(BurnRateCalculatorLatestSeries, CutsAtTheLastResetBoundary) {
    const double h = 3600;
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::vector<double> kept;
    } cases[] = {
        {"empty", {}, {}},
        {"one reading", {{0, 40}}, {40}},
        {"drop of exactly 12 is no reset", {{-h, 50}, {0, 38}}, {50, 38}},
        {"drop of 12.01 is a reset", {{-h, 50}, {0, 37.99}}, {37.99}},
        {"77 then 6 is a reset", {{-h, 77}, {0, 6}}, {6}},
        {"77 then 75 is not", {{-h, 77}, {0, 75}}, {77, 75}},
        {"a rise never cuts", {{-h, 5, 9000}, {0, 60, 9000}}, {5, 60}},
        {"reset times 600 s apart are one window", {{-h, 40, 9000}, {0, 40, 9600}}, {40, 40}},
        {"reset times 601 s apart are a reset", {{-h, 40, 9000}, {0, 40, 9601}}, {40}},
        {"a reset time moving back 601 s is a reset", {{-h, 40, 9000}, {0, 41, 8399}}, {41}},
        {"unchanged use with the reset moved an hour", {{-h, 30, 9000}, {0, 30, 9000 + h}}, {30}},
        {"one reset time absent: only the drop counts", {{-h, 40, 9000}, {0, 41}}, {40, 41}},
        {"70, 75, 5 leaves the new window", {{-2 * h, 70}, {-h, 75}, {0, 5}}, {5}},
        {"two boundaries keep what follows the later",
         {{-4 * h, 80}, {-3 * h, 10}, {-2 * h, 50}, {-h, 20}, {0, 25}},
         {20, 25}},
    };
    // From the cases: a drop of more than 12 points, or reset times more than 600 s apart in
    // either direction, is a boundary. A rise alone never is, and when either reset time is
    // missing only the drop rule applies.
    for (const auto& c : cases)
        EXPECT_EQ(usedOf(BurnRateCalculator::latestSeries(series(c.points))), c.kept) << c.name;
}

TEST(BurnRateCalculatorRate, FollowsTheBasisRules) {
    using B = ForecastBasis;
    const double h = 3600;
    struct Case {
        const char* name;
        std::vector<Point> points;
        B basis;
        // expected is nullopt where no rate is possible. Otherwise it holds the rate, the sample
        // count and the basis that actually answered, which under smart can differ from the one
        // asked for.
        std::optional<BurnRateCalculator::BurnRate> expected;
    } cases[] = {
        {"900 s apart under 30m",
         {{-900, 10}, {0, 20}},
         B::last30m,
         BurnRateCalculator::BurnRate{40, 2, B::last30m}},
        {"899 s apart under 30m", {{-899, 10}, {0, 20}}, B::last30m, std::nullopt},
        {"one reading, even with reset and length", {{0, 30, 3 * h, 300}}, B::sinceWindowStart, std::nullopt},
        {"one reading under smart", {{0, 30, 3 * h, 300}}, B::smart, std::nullopt},
        // 30 % taken 2 h after its window started: 15 points an hour over the whole series.
        {"since start",
         {{-h, 10}, {0, 30, 3 * h, 300}},
         B::sinceWindowStart,
         BurnRateCalculator::BurnRate{15, 2, B::sinceWindowStart}},
        {"since start needs the newest reading's reset",
         {{-h, 10, 3 * h, 300}, {0, 30}},
         B::sinceWindowStart,
         std::nullopt},
        {"since start needs more than 36 s of window",
         {{-h, 10}, {0, 30, 300 * 60 - 36, 300}},
         B::sinceWindowStart,
         std::nullopt},
        {"only the end points of the look-back count",
         {{-2 * h, 0}, {-h, 10}, {-h / 2, 90}, {0, 20}},
         B::last1h,
         BurnRateCalculator::BurnRate{10, 3, B::last1h}},
        {"a falling series gives a negative rate",
         {{-h, 50}, {0, 45}},
         B::last1h,
         BurnRateCalculator::BurnRate{-5, 2, B::last1h}},
        {"24h reaches back a day",
         {{-24 * h, 0}, {-12 * h, 12}, {0, 48}},
         B::last24h,
         BurnRateCalculator::BurnRate{2, 3, B::last24h}},
        {"smart over 40 minutes answers from 1h",
         {{-2400, 10}, {0, 20}},
         B::smart,
         BurnRateCalculator::BurnRate{15, 2, B::last1h}},
        {"smart falls through to 3h",
         {{-2 * h, 10}, {-600, 11}, {0, 20}},
         B::smart,
         BurnRateCalculator::BurnRate{5, 3, B::last3h}},
        // 10 minutes apart: every look-back fails the 900 s rule, the window start answers.
        {"smart falls through to the window start",
         {{-600, 10}, {0, 30, 3 * h, 300}},
         B::smart,
         BurnRateCalculator::BurnRate{15, 2, B::sinceWindowStart}},
        {"smart with nothing usable", {{-600, 10}, {0, 30}}, B::smart, std::nullopt},
        {"smart never tries 24h", {{-20 * h, 10}, {0, 30}}, B::smart, std::nullopt},
    };
    // Worked: 10 to 20 over 900 s is 40 %/h. For smart falling to 3h, the last hour holds only
    // readings 600 s apart, under 900, so 3h answers with 10 points over 2 h, which is 5 %/h from
    // 3 samples.
    for (const auto& c : cases)
        EXPECT_EQ(BurnRateCalculator::burnRate(series(c.points), c.basis, kNow), c.expected) << c.name;
}

TEST(BurnRateCalculatorRate, DependsOnlyOnTheReadings) {
    // Readings two days old still give the rate over the hour before the newest of them.
    const auto old = series({{-50 * 3600, 10}, {-49 * 3600, 16}});
    // The look-back is counted back from the newest reading, not from kNow: 10 to 16 over one hour
    // is 6 %/h.
    EXPECT_EQ(BurnRateCalculator::burnRate(old, ForecastBasis::last1h, kNow),
              (BurnRateCalculator::BurnRate{6, 2, ForecastBasis::last1h}));
    // A boundary at the last pair leaves one reading, which rates under no basis.
    const auto cut = BurnRateCalculator::latestSeries(series({{-3600, 80}, {0, 5, 3600, 300}}));
    for (auto basis : allCases<ForecastBasis>())
        EXPECT_FALSE(BurnRateCalculator::burnRate(cut, basis, kNow)) << rawValue(basis);
}

TEST(BurnRateCalculatorRate, AbsurdPercentagesGiveNoRate) {
    const double huge = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<Point>> inputs = {
        {{-3600, -huge}, {0, huge}},
        {{-3600, 10}, {0, inf}},
        {{-3600, std::nan("")}, {0, 10}},
        {{-3600, 10}, {0, huge, 3600, std::nan("")}},
    };
    for (const auto& points : inputs)
        for (auto basis : allCases<ForecastBasis>()) {
            // The test only requires that any rate returned be finite; returning no rate for these
            // inputs also passes.
            const auto rate = BurnRateCalculator::burnRate(series(points), basis, kNow);
            if (rate) {
                EXPECT_TRUE(std::isfinite(rate->percentPerHour)) << rawValue(basis);
            }
        }
}
