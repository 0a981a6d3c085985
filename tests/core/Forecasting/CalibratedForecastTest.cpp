/*
 * Tests CalibratedForecast::project, which projects usage at a window's reset. When the recent
 * quota readings support a RecentQuotaForecast projection, that result is passed through
 * unchanged. Otherwise a token model derives percent per token from the tokens spent this window,
 * picks a daily rate, and scales the remaining effective days by effort and calibration.
 * FakeUsageHistory supplies local token history with fixed averages and day shares. DebugOn sets
 * the static debug flag for its scope, which together with a sink makes the token model emit trace
 * lines; traceLines formats them and clamps out-of-range whole numbers.
 */
#include "core/Forecasting/CalibratedForecast.h"
#include "core/Forecasting/RecentQuotaForecast.h"
#include "support/FakeUsageHistory.h"
#include "support/Readings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

// Minutes in seven days.
constexpr double kWeek = 10080;

// A seven-day window that started three days ago and resets in four.
UsageSnapshot longReading(double used) {
    // A reset 96 h away in a 10080-minute window places the window start 72 h before now.
    return Reading(Provider::claude, WindowKind::sevenDay).used(used).resetsInHours(96).windowMinutes(kWeek);
}

// 1000 tokens in this window, 100 a day on average, tokens on three of the last seven days.
FakeUsageHistory tokenHistory() {
    FakeUsageHistory history;
    // Tokens a day ago fall inside the window that started 72 h ago and those five days ago do
    // not, so tokensThisWindow is 1000.
    history.addTokens(hoursFromNow(-24), 1000);
    history.addTokens(hoursFromNow(-24 * 5), 5000); // before the window: not counted
    history.averageDaily = 100;
    history.recencyWeighted = 50;
    history.series = {{"d1", 0}, {"d2", 10}, {"d3", 0}, {"d4", 0}, {"d5", 20}, {"d6", 0}, {"d7", 30}};
    return history;
}

// Readings rising 5 points every 12 hours for three days: enough for the recent-quota projection.
std::vector<UsageSnapshot> risingReadings() {
    std::vector<UsageSnapshot> readings;
    // Seven readings, i from 0 to 6, run from -72 h to 0 h while used climbs from 10 to 40.
    for (int i = 0; i <= 6; ++i)
        readings.push_back(Reading(Provider::claude, WindowKind::sevenDay)
                               .atHours(-72 + 12 * i)
                               .used(10 + 5 * i)
                               .resetsInHours(96)
                               .windowMinutes(kWeek));
    return readings;
}

// Redirects stdout around work and flushes before reading it back, so output buffered by C stdio
// is captured too.
std::string captured(const std::function<void()>& work) {
    ::testing::internal::CaptureStdout();
    work();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Restoring the flag in the destructor keeps debug from leaking into later tests, even when a
// fatal assertion returns early.
struct DebugOn {
    DebugOn() { CalibratedForecast::debug = true; }
    ~DebugOn() { CalibratedForecast::debug = false; }
};

} // namespace

TEST(CalibratedForecast, NeedsResetTimeAndWindowLength) {
    FakeUsageHistory history = tokenHistory();
    const auto rising = risingReadings();
    struct Case {
        const char* name;
        UsageSnapshot reading;
    };
    // Each reading lacks a reset time or has a zero window length, so no projection comes back
    // even with rising readings available.
    const Case cases[] = {
        {"no reset", Reading(Provider::claude, WindowKind::sevenDay).used(30).windowMinutes(kWeek)},
        {"no window", Reading(Provider::claude, WindowKind::sevenDay).used(30).resetsInHours(96)},
        {"zero window",
         Reading(Provider::claude, WindowKind::sevenDay).used(30).resetsInHours(96).windowMinutes(0)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(CalibratedForecast::project(Provider::claude, c.reading, history, referencesTo(rising),
                                                 1, 1, kNow))
            << c.name;
}

TEST(CalibratedForecast, RecentQuotaReadingsWinOverTheTokenModel) {
    const auto readings = risingReadings();
    const UsageSnapshot current = readings.back();
    // The recent-quota result computed directly is the reference the calibrated projection must
    // match.
    const auto recent = RecentQuotaForecast::project(current, readings, kNow);
    ASSERT_TRUE(recent);

    FakeUsageHistory empty; // no tokens at all
    FakeUsageHistory active = tokenHistory();
    struct Case {
        const char* name;
        const FakeUsageHistory* history;
        double effort, calibration;
        int activeDays;
    };
    // The second case has tokens, effort 2 and calibration 1.5, yet none of them change the
    // result; only activeDays reflects the token history.
    const Case cases[] = {{"no local history", &empty, 1, 1, 0}, {"scales do not apply", &active, 2, 1.5, 3}};
    DebugOn debug;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CalibratedProjection> projection;
        std::string printed;
        projection = CalibratedForecast::project(Provider::claude, current, *c.history,
                                                 referencesTo(readings), c.effort, c.calibration, kNow,
                                                 [&](std::string_view line) { printed += line; });
        ASSERT_TRUE(projection);
        EXPECT_EQ(projection->projectedUsedAtReset, recent->projectedUsedAtReset);
        EXPECT_EQ(projection->projectedCurve, recent->projectedCurve);
        EXPECT_EQ(projection->usageAheadOfUsual, recent->usageAheadOfUsual);
        EXPECT_EQ(projection->quotaEvidenceStart, recent->evidenceStart);
        EXPECT_EQ(projection->quotaEvidenceEnd, recent->evidenceEnd);
        EXPECT_EQ(projection->quotaHistoryDays, recent->observedDays);
        EXPECT_EQ(projection->activeDays, c.activeDays);
        EXPECT_EQ(printed, "") << "the recent-quota path prints no trace";
    }
}

TEST(CalibratedForecast, TokenModelNeedsTokensUseAndABaseline) {
    struct Case {
        const char* name;
        double used;
        bool windowTokens;
        double average;
    };
    // Each case removes one input: tokens inside the window, any use (which leaves no percent per
    // token), or the seven-day average.
    const Case cases[] = {{"no tokens since the window start", 30, false, 100},
                          {"nothing used", 0, true, 100},
                          {"no tokens in the last seven days", 30, true, 0}};
    for (const auto& c : cases) {
        FakeUsageHistory history = tokenHistory();
        if (!c.windowTokens) {
            // Clearing minuteTokens empties the history before the old tokens are added back.
            history.minuteTokens.clear();
            history.addTokens(hoursFromNow(-24 * 5), 5000); // only before the window
        }
        history.averageDaily = c.average;
        EXPECT_FALSE(
            CalibratedForecast::project(Provider::claude, longReading(c.used), history, {}, 1, 1, kNow))
            << c.name;
    }
}

TEST(CalibratedForecast, TokenModelRates) {
    // 30 % used on 1000 tokens: 0.03 % per token. Three calendar days elapsed, four remaining; the
    // history counts `share` effective days per calendar day.
    struct Case {
        const char* name;
        double share, average, recentDaily, effort, calibration;
        double rate;      // % per effective day
        double projected; // 30 + rate × 4 × share × effort × calibration
    };
    // Base is 0.03 × the larger of average and recent daily volume. When trusted, the rate is the
    // larger of base and 30 over elapsed effective days. At share 0.2, 0.6 days is untrusted: 30 +
    // 3 × 4 × 0.2 = 32.4. At 0.25, 0.75 days is trusted: 30/0.75 = 40, and 30 + 40 × 4 × 0.25 =
    // 70.
    const Case cases[] = {
        {"realised rate above base once trusted", 1, 100, 50, 1, 1, 10, 70},
        {"untrusted below 0.75 elapsed days", 0.2, 100, 50, 1, 1, 3, 32.4},
        {"trusted at exactly 0.75 elapsed days", 0.25, 100, 50, 1, 1, 40, 70},
        {"realised rate never lowers the base", 1, 1000, 50, 1, 1, 30, 150},
        {"recent volume above the average raises the base", 0.2, 100, 200, 1, 1, 6, 34.8},
        {"recent volume below the average leaves it", 0.2, 100, 80, 1, 1, 3, 32.4},
        {"doubled effort doubles the rise", 1, 100, 50, 2, 1, 10, 110},
        {"doubled calibration doubles the rise", 1, 100, 50, 1, 2, 10, 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsageHistory history = tokenHistory();
        history.effectiveDayShare = c.share;
        history.averageDaily = c.average;
        history.recencyWeighted = c.recentDaily;
        auto projection = CalibratedForecast::project(Provider::claude, longReading(30), history, {},
                                                      c.effort, c.calibration, kNow);
        ASSERT_TRUE(projection);
        EXPECT_NEAR(projection->projectedUsedAtReset, c.projected, 1e-9);
        EXPECT_EQ(projection->activeDays, 3);
        EXPECT_FALSE(projection->usageAheadOfUsual);
        EXPECT_FALSE(projection->quotaEvidenceStart);
        EXPECT_FALSE(projection->quotaEvidenceEnd);
        EXPECT_EQ(projection->quotaHistoryDays, 0);

        const auto& curve = projection->projectedCurve;
        // The curve has 41 points from now to the reset 96 h ahead and rises linearly, so point i
        // adds i fortieths of the projected rise.
        ASSERT_EQ(curve.size(), 41u);
        EXPECT_EQ(curve.front().date, kNow);
        EXPECT_EQ(curve.front().usedPercent, 30);
        EXPECT_EQ(curve.back().date, hoursFromNow(96));
        EXPECT_NEAR(curve.back().usedPercent, c.projected, 1e-9);
        for (std::size_t i = 0; i < curve.size(); ++i)
            EXPECT_NEAR(curve[i].usedPercent, 30 + (c.projected - 30) * double(i) / 40, 1e-9) << i;
    }
}

TEST(CalibratedForecast, ResetAlreadyPassedGivesTheCurrentUse) {
    FakeUsageHistory history = tokenHistory();
    UsageSnapshot reading =
        Reading(Provider::claude, WindowKind::sevenDay).used(30).resetsInHours(-1).windowMinutes(kWeek);
    // The window ended an hour ago and so began 169 h ago; a token 100 h ago gives it something to
    // project from, and with the reset passed the result is the current 30 % with an empty curve.
    history.addTokens(hoursFromNow(-100), 1); // inside the window that ended an hour ago
    auto projection = CalibratedForecast::project(Provider::claude, reading, history, {}, 1, 1, kNow);
    ASSERT_TRUE(projection);
    EXPECT_EQ(projection->projectedUsedAtReset, 30);
    EXPECT_TRUE(projection->projectedCurve.empty());
}

TEST(CalibratedForecast, TracesTokenModelProjectionsToTheGivenSinkWhileDebugging) {
    FakeUsageHistory history = tokenHistory();
    // Runs one projection with or without a sink, asserts that nothing reached stdout, and returns
    // what the sink received.
    auto run = [&](bool withSink) {
        std::string traced;
        CalibratedForecast::TraceSink sink = [&](std::string_view line) {
            traced += line;
            traced += '\n';
        };
        const std::string printed = captured([&] {
            CalibratedForecast::project(Provider::claude, longReading(30), history, {}, 1, 1, kNow,
                                        withSink ? sink : CalibratedForecast::TraceSink{});
        });
        EXPECT_EQ(printed, "") << "the trace never goes to standard output";
        return traced;
    };
    // A sink without debug gives no trace, and debug without a sink gives none either; only both
    // together produce lines.
    EXPECT_EQ(run(true), "");
    DebugOn debug;
    EXPECT_EQ(run(false), "");
    // Each line follows one step: 1000 tokens for 30 % is 0.03 per token; base 3 and realised 10,
    // trusted, give 10 × 4 = 40 % more, so 70 % at reset.
    EXPECT_EQ(run(true),
              "  windowStart=2025-10-06T08:53:20Z  windowMins=10080\n"
              "  used=30.000%  tokensThisWindow=1000\n"
              "  pctPerToken=0.030000  (=> 1% costs ~33 tokens)\n"
              "  baselineDaily(7d avg)=100  recentDaily(weighted)=50  => fallbackDaily=100\n"
              "  rawDaysRemaining=4.000  effectiveDays(hour+weekday weighted)=4.000  shrink=1.000x\n"
              "  elapsedEff=3.000d  baseRate=3.000%/eff-day  realisedRate=10.000%/eff-day  trust=true  => "
              "rate=10.000%/eff-day\n"
              "  projectedAdditional = rate*effectiveDays*effort*calib = 40.000%\n"
              "  => projected used at reset = 30.000% + 40.000% = 70.000%  (30.000% left)\n");
}

TEST(CalibratedForecast, TraceClampsWholeNumbersOutsideTheIntegerRange) {
    CalibratedForecast::Trace trace;
    trace.windowStart = kNow;
    trace.windowMins = 1e300;
    trace.used = 1e-300;
    trace.tokensThisWindow = 1;
    trace.pctPerToken = 1e-300; // 1 % costs 1e300 tokens
    trace.baselineDaily = std::numeric_limits<double>::infinity();
    trace.recentDaily = -1e300;
    trace.fallbackDaily = std::numeric_limits<double>::quiet_NaN();
    // Eight lines come back from a hand-built Trace, whichever fields were set.
    const auto lines = CalibratedForecast::traceLines(trace);
    ASSERT_EQ(lines.size(), 8u);
    // Infinite or out-of-range doubles print as the 64-bit signed limits and NaN prints as 0. Tiny
    // values round to zero in fixed decimals, and the days fields left unset print as 0.000.
    EXPECT_EQ(lines[0], "  windowStart=2025-10-09T08:53:20Z  windowMins=9223372036854775807");
    EXPECT_EQ(lines[2], "  pctPerToken=0.000000  (=> 1% costs ~9223372036854775807 tokens)");
    EXPECT_EQ(lines[3],
              "  baselineDaily(7d avg)=9223372036854775807  recentDaily(weighted)=-9223372036854775808  "
              "=> fallbackDaily=0");
    EXPECT_EQ(lines[4],
              "  rawDaysRemaining=0.000  effectiveDays(hour+weekday weighted)=0.000  shrink=0.000x");
}
