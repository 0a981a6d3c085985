/*
 * Tests RecentQuotaForecast::project and sameQuota. project carries the current weekly or monthly
 * reading forward to its reset at the rate shown by earlier readings of the same quota. sameQuota
 * decides which readings count as that quota. Readings come from the Reading helper, timed in
 * hours from kNow, and steady() lays out evenly spaced readings rising at a fixed rate. The cases
 * fix which current readings are projected and how much covered time is needed. They also fix
 * which intervals add rate and covered time (gaps over a day, drops, a moved reset, the horizon),
 * which readings are ignored or deduplicated, and when use counts as ahead of usual.
 */
#include "core/Forecasting/RecentQuotaForecast.h"

#include "support/Readings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

// Seven days of 24 hours of 60 minutes.
constexpr double kWeekMinutes = 10080;

// A codex weekly reading taken atHours from kNow with `used` percent, a week-long window and a
// reset 72 h ahead; as the current reading, its curve ends at hoursFromNow(72).
Reading weekly(double atHours, double used) {
    Reading r(Provider::codex, WindowKind::weekly);
    r.atHours(atHours).used(used).resetsInHours(72).windowMinutes(kWeekMinutes);
    return r;
}

// Readings every `step` hours ending at `endHours`, rising `perHour` points an hour to `endUsed`.
std::vector<UsageSnapshot> steady(int count, double step, double endHours, double endUsed, double perHour) {
    // k counts down, so readings go oldest first: steady(6, 12, 0, 40, 0.5) gives hours -60, -48,
    // ..., 0 with use 10, 16, 22, 28, 34, 40.
    std::vector<UsageSnapshot> out;
    for (int k = count - 1; k >= 0; --k)
        out.push_back(weekly(endHours - k * step, endUsed - k * step * perHour));
    return out;
}

// The newest reading is projected against the whole list, itself included.
std::optional<RecentQuotaProjection> projectLast(const std::vector<UsageSnapshot>& readings) {
    return RecentQuotaForecast::project(readings.back(), readings, kNow);
}

} // namespace

TEST(RecentQuotaForecastProject, OnlyAFreshRunningLongReadingIsProjected) {
    // Six readings 12 h apart rising half a point an hour: 2.5 days covered, 76 % at the reset 72 h away.
    const auto history = steady(6, 12, 0, 40, 0.5);
    // Each case changes one field of the newest reading. The boundaries checked are an age of
    // exactly 3600 s (kept) against 3601 s, one second in the future, and a window of 8639
    // minutes, one short of six days (8640).
    struct Case {
        const char* name;
        std::function<void(UsageSnapshot&)> change;
        bool projects;
    } cases[] = {
        {"fresh", [](UsageSnapshot&) {}, true},
        {"exactly an hour old", [](UsageSnapshot& s) { s.timestamp = secondsFromNow(-3600); }, true},
        {"older than an hour", [](UsageSnapshot& s) { s.timestamp = secondsFromNow(-3601); }, false},
        {"from the future", [](UsageSnapshot& s) { s.timestamp = secondsFromNow(1); }, false},
        {"five-hour window", [](UsageSnapshot& s) { s.windowKind = WindowKind::fiveHour; }, false},
        {"low confidence", [](UsageSnapshot& s) { s.sourceConfidence = SourceConfidence::low; }, false},
        {"no reset time", [](UsageSnapshot& s) { s.resetAt.reset(); }, false},
        {"reset time now", [](UsageSnapshot& s) { s.resetAt = kNow; }, false},
        {"window shorter than six days", [](UsageSnapshot& s) { s.windowDurationMins = 8639; }, false},
        {"no window length", [](UsageSnapshot& s) { s.windowDurationMins.reset(); }, false},
        {"use not a number", [](UsageSnapshot& s) { s.usedPercent = std::nan(""); }, false},
    };
    for (const auto& c : cases) {
        UsageSnapshot current = history.back();
        c.change(current);
        const auto projection = RecentQuotaForecast::project(current, history, kNow);
        EXPECT_EQ(projection.has_value(), c.projects) << c.name;
    }
    const auto projection = projectLast(history);
    ASSERT_TRUE(projection);
    // 40 now plus 0.5 points an hour for the 72 h to reset: 40 + 36 = 76.
    EXPECT_NEAR(projection->projectedUsedAtReset, 76, 1e-9);
    ASSERT_EQ(projection->projectedCurve.size(), 2u);
    // The curve runs from the current use now to the projected use at reset.
    EXPECT_EQ(projection->projectedCurve[0], (ForecastCurvePoint{kNow, 40}));
    EXPECT_EQ(projection->projectedCurve[1].date, hoursFromNow(72));
    // The evidence starts at the oldest reading, 60 h back; five 12 h intervals give the 2.5 days.
    EXPECT_EQ(projection->evidenceStart, hoursFromNow(-60));
    EXPECT_EQ(projection->evidenceEnd, kNow);
    EXPECT_DOUBLE_EQ(projection->observedDays, 2.5);
}

TEST(RecentQuotaForecastProject, NeedsTwoDaysOfCoveredIntervals) {
    // Four readings cover three 12 h intervals, 36 h; five cover 48 h, so exactly two days is
    // enough.
    EXPECT_FALSE(projectLast(steady(4, 12, 0, 40, 0.5))); // 36 h
    EXPECT_TRUE(projectLast(steady(5, 12, 0, 40, 0.5)));  // 48 h

    // A gap over a day adds neither rate nor covered time: the 12 → 80 jump does not count.
    std::vector<UsageSnapshot> gapped = {weekly(-84, 0),  weekly(-72, 6), weekly(-60, 12), weekly(-30, 80),
                                         weekly(-18, 86), weekly(-6, 92), weekly(0, 95)};
    auto projection = projectLast(gapped);
    ASSERT_TRUE(projection);
    // Every counted pair rises 0.5 points an hour, so 95 + 0.5 × 72 = 131.
    EXPECT_NEAR(projection->projectedUsedAtReset, 95 + 0.5 * 72, 1e-9);
    // Counted: -84 to -72, -72 to -60, -30 to -18 and -18 to -6 (12 h each), plus -6 to 0 (6 h),
    // 54 h in all; the 30 h gap from -60 to -30 is left out.
    EXPECT_DOUBLE_EQ(projection->observedDays, 54.0 / 24);
    // The evidence still starts at the oldest reading, before the gap.
    EXPECT_EQ(projection->evidenceStart, hoursFromNow(-84));

    // Without the readings after the gap the remaining time is too short.
    gapped.erase(gapped.begin() + 4, gapped.end() - 1);
    EXPECT_FALSE(projectLast(gapped));
}

TEST(RecentQuotaForecastProject, ReadingsThatMustNotChangeTheProjection) {
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> with;
        std::vector<UsageSnapshot> without;
    } cases[] = {
        {"a second source at the same moment counts once, with the higher use",
         {weekly(-48, 10), weekly(-36, 20), weekly(-36, 14), weekly(-24, 25), weekly(-12, 30), weekly(0, 40)},
         {weekly(-48, 10), weekly(-36, 20), weekly(-24, 25), weekly(-12, 30), weekly(0, 40)}},
        {"a lower reading adds nothing; the next rise counts from the level held",
         {weekly(-48, 10), weekly(-36, 20), weekly(-24, 15), weekly(-12, 30), weekly(0, 40)},
         {weekly(-48, 10), weekly(-36, 20), weekly(-24, 20), weekly(-12, 30), weekly(0, 40)}},
        {"readings of another quota, window length, provider or a low source are ignored",
         {weekly(-48, 10), Reading(weekly(-42, 90)).account("other"),
          Reading(weekly(-40, 90)).windowMinutes(10082),
          Reading(weekly(-39, 90)).confidence(SourceConfidence::low),
          Reading(weekly(-38, 90)).used(std::nan("")), weekly(-36, 20), weekly(-24, 25), weekly(-12, 30),
          weekly(0, 40)},
         {weekly(-48, 10), weekly(-36, 20), weekly(-24, 25), weekly(-12, 30), weekly(0, 40)}},
        {"readings taken after the current one are ignored",
         {weekly(-48, 10), weekly(-36, 20), weekly(-24, 25), weekly(-12, 30), weekly(0, 40), weekly(0.5, 99)},
         {weekly(-48, 10), weekly(-36, 20), weekly(-24, 25), weekly(-12, 30), weekly(0, 40)}},
    };
    // Every case projects the same current reading, 40 at kNow; the extra readings in `with` must
    // change nothing, so the result equals the one from `without`.
    for (const auto& c : cases) {
        const UsageSnapshot current = weekly(0, 40);
        const auto with = RecentQuotaForecast::project(current, c.with, kNow);
        const auto without = RecentQuotaForecast::project(current, c.without, kNow);
        ASSERT_TRUE(without) << c.name;
        EXPECT_EQ(with, without) << c.name;
    }
}

TEST(RecentQuotaForecastProject, AResetTimeThatMovesStartsANewLevel) {
    // Window one ends an hour after its third reading; window two starts there. The 12 → 80 pair spans
    // the reset and adds nothing, every other pair rises half a point an hour.
    const Date firstReset = hoursFromNow(-35);
    // The second reset is exactly one window later: 35 h ago plus 168 h, which is 133 h from now.
    const Date secondReset = addSeconds(firstReset, kWeekMinutes * 60);
    std::vector<UsageSnapshot> readings;
    const double hours[] = {-60, -48, -36, -24, -12, 0};
    const double used[] = {0, 6, 12, 80, 86, 92};
    for (int i = 0; i < 6; ++i)
        readings.push_back(Reading(weekly(hours[i], used[i])).resets(i < 3 ? firstReset : secondReset));
    const auto projection = projectLast(readings);
    ASSERT_TRUE(projection);
    // 92 + 0.5 × 133 = 158.5.
    EXPECT_NEAR(projection->projectedUsedAtReset, 92 + 0.5 * secondsFrom(kNow, secondReset) / 3600, 1e-9);
    // Counted: -60 to -48, -48 to -36, -24 to -12 and -12 to 0, 48 h in all; the pair across the
    // reset is not counted.
    EXPECT_DOUBLE_EQ(projection->observedDays, 2.0);
}

TEST(RecentQuotaForecastProject, AnIntervalAcrossTheHorizonCountsOnlyItsRecentPart) {
    // Monthly window; daily readings from 14 days and 6 hours ago rising 0.1 points an hour.
    std::vector<UsageSnapshot> readings;
    // k from 0 to 14 places readings at -342 h through -6 h with use 0 to 33.6: 2.4 points a day,
    // 0.1 an hour.
    for (int k = 0; k <= 14; ++k)
        readings.push_back(Reading(Provider::codex, WindowKind::monthly)
                               .atHours(-14 * 24 - 6 + k * 24)
                               .used(2.4 * k)
                               .resetsInHours(48)
                               .windowMinutes(43200));
    // The current reading at kNow is 0.6 above the -6 h one, also 0.1 an hour.
    readings.push_back(
        Reading(Provider::codex, WindowKind::monthly).used(34.2).resetsInHours(48).windowMinutes(43200));
    const auto projection = projectLast(readings);
    ASSERT_TRUE(projection);
    // The first interval's rate uses its whole day; only its last 18 h are covered.
    EXPECT_NEAR(projection->projectedUsedAtReset, 34.2 + 0.1 * 48, 1e-9);
    // Covered: the last 18 h of the -342 to -318 interval, 13 full days and the final 6 h, so 18 +
    // 312 + 6 = 336 h, or 14 days.
    EXPECT_DOUBLE_EQ(projection->observedDays, 14.0);
    // The evidence starts at the 14-day horizon, not at the older first reading.
    EXPECT_EQ(projection->evidenceStart, hoursFromNow(-14 * 24));
}

TEST(RecentQuotaForecastProject, ProjectionIsNotClampedAndLevelUseHolds) {
    // With no rise, the projection stays at the current 40.
    const auto flat = projectLast(steady(5, 12, 0, 40, 0));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->projectedUsedAtReset, 40);
    const auto steep = projectLast(steady(5, 12, 0, 90, 1));
    ASSERT_TRUE(steep);
    // 90 + 1 × 72 = 162, above 100 and left there.
    EXPECT_NEAR(steep->projectedUsedAtReset, 162, 1e-9);
}

TEST(RecentQuotaForecastProject, AheadOfUsualNeedsMoreThanTenPoints) {
    // Flat use: the usual level is exactly 10 points whatever the elapsed time.
    struct Case {
        double used;
        bool ahead;
    } cases[] = {{9, false}, {10, false}, {10.001, true}, {50, true}};
    for (const auto& c : cases) {
        const auto projection = projectLast(steady(5, 12, 0, c.used, 0));
        ASSERT_TRUE(projection);
        EXPECT_EQ(projection->usageAheadOfUsual, c.ahead) << c.used;
    }
    // Rising half a point an hour from the window's start, 4 days ago, at 10 points or 12 points above.
    for (const auto& [offset, ahead] : {std::pair{10.0, false}, std::pair{12.0, true}}) {
        // Nine readings 12 h apart span 96 h, so use rises 48 points from `offset` at the oldest
        // reading to offset + 48 now.
        const auto projection = projectLast(steady(9, 12, 0, offset + 48, 0.5));
        ASSERT_TRUE(projection);
        EXPECT_EQ(projection->usageAheadOfUsual, ahead) << offset;
    }
}

TEST(RecentQuotaForecastSameQuota, AccountAndLimitRules) {
    // Readings with only provider and window set; the cases add an account, limit id or limit
    // name.
    const auto r = [](Provider p, WindowKind w) { return Reading(p, w); };
    const auto codex = r(Provider::codex, WindowKind::weekly);
    const auto claude7 = r(Provider::claude, WindowKind::sevenDay);
    const auto claude5 = r(Provider::claude, WindowKind::fiveHour);
    const auto grok = r(Provider::grok, WindowKind::monthly);
    // The table fixes these rules. Accounts must be equal, or absent on both sides. A codex
    // reading without a limit id matches one with id "codex", and a claude seven-day one matches
    // "claude-sevenDay"; a five-hour one gets no such default. Claude seven-day ignores names.
    // Other providers compare ids when either side has one, and names otherwise.
    struct Case {
        const char* name;
        UsageSnapshot reading;
        UsageSnapshot reference;
        bool same;
    } cases[] = {
        {"no keys at all", codex, codex, true},
        {"same account", Reading(codex).account("a"), Reading(codex).account("a"), true},
        {"different accounts", Reading(codex).account("a"), Reading(codex).account("b"), false},
        {"account on one side only", Reading(codex).account("a"), codex, false},
        {"codex: absent and codex", Reading(codex).limitId("codex"), codex, true},
        {"codex: codex and absent", codex, Reading(codex).limitId("codex"), true},
        {"codex: absent and another id", Reading(codex).limitId("codex_other"), codex, false},
        {"codex: equal ids", Reading(codex).limitId("x"), Reading(codex).limitId("x"), true},
        {"codex: account still decides", Reading(codex).limitId("codex").account("a"), codex, false},
        {"claude seven-day: absent and own id", claude7, Reading(claude7).limitId("claude-sevenDay"), true},
        {"claude seven-day: own id and absent", Reading(claude7).limitId("claude-sevenDay"), claude7, true},
        {"claude seven-day: other equal ids", Reading(claude7).limitId("opus"),
         Reading(claude7).limitId("opus"), true},
        {"claude seven-day: absent and other id", claude7, Reading(claude7).limitId("opus"), false},
        {"claude seven-day: names are not consulted", Reading(claude7).limitName("a"),
         Reading(claude7).limitName("b"), true},
        {"claude five-hour: absent and seven-day id", Reading(claude5).limitId("claude-sevenDay"), claude5,
         false},
        {"general: absent and present id", Reading(grok).limitId("x"), grok, false},
        {"general: different ids", Reading(grok).limitId("x"), Reading(grok).limitId("y"), false},
        {"general: equal names", Reading(grok).limitName("n"), Reading(grok).limitName("n"), true},
        {"general: different names", Reading(grok).limitName("n"), Reading(grok).limitName("m"), false},
        {"general: name on one side", Reading(grok).limitName("n"), grok, false},
        {"general: ids decide over names", Reading(grok).limitId("x").limitName("n"),
         Reading(grok).limitId("x").limitName("m"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentQuotaForecast::sameQuota(c.reading, c.reference), c.same) << c.name;
}

TEST(RecentQuotaForecastProject, OfEqualReadingsAtOneMomentTheFirstIsKept) {
    // At -36 h two sources report the same use, one of them with a reset time two hours off. Whichever comes
    // first in the list is kept: if it is the odd one, the two intervals around it fall out and too little
    // time is covered.
    auto readings = steady(6, 12, 0, 40, 0.5);
    // The odd reading matches readings[2] in time and use (40 − 36 × 0.5 = 22) but resets two
    // hours later.
    const UsageSnapshot odd = Reading(weekly(-36, 22)).resetsInHours(74);
    ASSERT_EQ(readings[2].timestamp, odd.timestamp);
    auto oddFirst = readings;
    oddFirst.insert(oddFirst.begin() + 2, odd);
    auto oddSecond = readings;
    oddSecond.insert(oddSecond.begin() + 3, odd);
    // When the odd reading is kept first, its reset differs from both neighbours. The intervals
    // -48 to -36 and -36 to -24 drop out, leaving 36 h of the 60, short of two days.
    EXPECT_FALSE(projectLast(oddFirst));
    // When it comes second, it is dropped as a duplicate and the result is as if it were never
    // there.
    EXPECT_EQ(projectLast(oddSecond), projectLast(readings));
}
