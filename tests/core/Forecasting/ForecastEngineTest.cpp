/*
 * Pins down the behaviour of the usage forecasting engine through table-driven tests. Every case
 * builds readings with the Reading builder at hour offsets from the fixed clock kNow, so each
 * expected summary can be derived by hand. forecast turns one provider window's readings into a
 * burn-rate projection with status, confidence and a human summary. selection wraps forecast: it
 * may ask an injected Projection for a calibrated estimate, apply the weekly status thresholds and
 * pick an anchor reading. conservative can replace a smart weekly forecast with the recent daily
 * pace, and runOut and basisLabel are checked on their own.
 */
#include "core/Forecasting/ForecastEngine.h"

#include "support/Readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

using Status = ForecastStatus;
using Confidence = SourceConfidence;

// Builds a five-hour reading with no reset time. Callers add one with resetsInHours when a case
// needs a forecast rather than the unknown-reset summary.
Reading fiveHour(double atHours, double used, Provider provider = Provider::codex) {
    return Reading(provider, WindowKind::fiveHour).atHours(atHours).used(used);
}

// Builds a weekly reading whose window length is 10080 minutes (7 days, 168 h). With the default
// reset 72 h away, the window started 96 h before kNow, which the start-pace expectations rely on.
Reading weekly(double atHours, double used, double resetInHours = 72) {
    return Reading(Provider::codex, WindowKind::weekly)
        .atHours(atHours)
        .used(used)
        .resetsInHours(resetInHours)
        .windowMinutes(10080);
}

// Relies on Reading converting to UsageSnapshot, so each table can write builder chains and get
// the snapshot vector the engine takes.
std::vector<UsageSnapshot> list(std::initializer_list<Reading> readings) {
    return std::vector<UsageSnapshot>(readings.begin(), readings.end());
}

// Two readings an hour apart rising `perHour` to `used`, resetting `resetInHours` from now.
std::vector<UsageSnapshot> rising(double used, double perHour, double resetInHours,
                                  WindowKind window = WindowKind::fiveHour) {
    // A negative perHour makes the older reading higher, which gives the falling-use cases;
    // perHour 0 gives two level readings.
    return list(
        {Reading(Provider::codex, window).atHours(-1).used(used - perHour).resetsInHours(resetInHours),
         Reading(Provider::codex, window).used(used).resetsInHours(resetInHours)});
}

// Unwraps the duration to a plain count so EXPECT_EQ can compare against literal seconds; an empty
// duration stays empty, so a missing value fails a numeric expectation instead of reading as zero.
std::optional<double> seconds(const std::optional<Seconds>& value) {
    return value ? std::optional<double>(value->count()) : std::nullopt;
}

} // namespace

TEST(ForecastEngineForecast, OutcomesAndSummaries) {
    // An empty OAuth report whose only varying input is its age. The cases below expect it to
    // count as an inactive window at 10 minutes old but not at 25. A status-line source of the
    // same shape never gets the inactive summary.
    const auto claudeOAuth = [](double atHours) {
        return Reading(Provider::claude, WindowKind::fiveHour)
            .atHours(atHours)
            .used(0)
            .source("claude.oauth")
            .confidence(Confidence::high);
    };
    // One forecast case. Each case must match provider, window, basis, status, confidence and
    // summary; check holds any further field assertions and stays empty when none are needed.
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> readings;
        Provider provider;
        WindowKind window;
        ForecastBasis basis;
        Status status;
        Confidence confidence;
        std::string summary;
        std::function<void(const ForecastResult&)> check = {};
    } cases[] = {
        {"no reading of this provider window",
         list({Reading(fiveHour(0, 40, Provider::grok)).resetsInHours(2)}), Provider::codex,
         WindowKind::fiveHour, ForecastBasis::smart, Status::noData, Confidence::low,
         "Not enough activity to forecast yet.",
         [](const ForecastResult& f) {
             // The only reading belongs to another provider, so nothing matches: the result
             // reports an empty window (0 used, 100 remaining) with no reset time and no curve.
             EXPECT_EQ(f.currentUsedPercent, 0);
             EXPECT_EQ(f.currentRemainingPercent, 100);
             EXPECT_FALSE(f.resetAt);
             EXPECT_FALSE(f.projectedCurve);
         }},
        {"only readings from the future", list({Reading(fiveHour(0.1, 40)).resetsInHours(2)}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::noData, Confidence::low,
         "Not enough activity to forecast yet."},
        {"a passed reset comes before the limit", list({Reading(fiveHour(-1, 100)).resetsInHours(-0.5)}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::noData, Confidence::low,
         "Waiting for the first reading after reset.",
         [](const ForecastResult& f) {
             // The reset passed half an hour ago, so timeUntilReset is -0.5 h = -1800 s and is not
             // clamped to zero. No projection is made until a reading arrives after the reset.
             EXPECT_EQ(f.currentUsedPercent, 100);
             EXPECT_EQ(seconds(f.timeUntilReset), -1800);
             EXPECT_FALSE(f.projectedUsedAtReset);
         }},
        {"the provider reports the limit as reached",
         list({Reading(fiveHour(0, 40))
                   .resets(secondsFromNow(12000))
                   .limitReached()
                   .confidence(Confidence::medium)}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::limited, Confidence::medium,
         "Limit reached. Resets in 3h 20m.",
         [](const ForecastResult& f) {
             // A provider-reported limit pins the projection at 100 with zero time to limit and no
             // run-out date. Remaining still comes from the reading: 100 - 40 = 60. The 12000 s
             // reset is 3.33 h, printed as 3h 20m.
             EXPECT_EQ(f.projectedUsedAtReset, 100);
             EXPECT_EQ(f.projectedRemainingAtReset, 0);
             EXPECT_EQ(seconds(f.estimatedTimeToLimit), 0);
             EXPECT_TRUE(f.limitBeforeReset);
             EXPECT_FALSE(f.runOutAt);
             EXPECT_EQ(f.currentRemainingPercent, 60);
         }},
        {"full without a reset time", list({fiveHour(0, 100)}), Provider::codex, WindowKind::fiveHour,
         ForecastBasis::last1h, Status::limited, Confidence::high, "Limit reached. Resets —.",
         [](const ForecastResult& f) { EXPECT_FALSE(f.timeUntilReset); }},
        {"fresh empty Claude five-hour report", list({claudeOAuth(-10.0 / 60)}), Provider::claude,
         WindowKind::fiveHour, ForecastBasis::smart, Status::noData, Confidence::low,
         "No active five-hour window reported.",
         [](const ForecastResult& f) { EXPECT_TRUE(f.isInactiveWindow); }},
        {"the same report 25 minutes old", list({claudeOAuth(-25.0 / 60)}), Provider::claude,
         WindowKind::fiveHour, ForecastBasis::smart, Status::noData, Confidence::low,
         "Current usage 0%. Reset time unknown.",
         [](const ForecastResult& f) { EXPECT_FALSE(f.isInactiveWindow); }},
        {"an empty five-hour report from the status line",
         list({Reading(claudeOAuth(-0.1)).source("claude.statusline")}), Provider::claude,
         WindowKind::fiveHour, ForecastBasis::smart, Status::noData, Confidence::low,
         "Current usage 0%. Reset time unknown."},
        {"no reset time", list({fiveHour(-1, 20), fiveHour(0, 42.5)}), Provider::codex, WindowKind::fiveHour,
         ForecastBasis::last1h, Status::noData, Confidence::low, "Current usage 43%. Reset time unknown."},
        {"a new window leaves one reading",
         list({Reading(fiveHour(-2, 70)).resetsInHours(2), Reading(fiveHour(-1, 75)).resetsInHours(2),
               Reading(fiveHour(0, 5)).resetsInHours(2)}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::safe, Confidence::low,
         "Not enough activity to forecast yet. Current 5%.",
         [](const ForecastResult& f) {
             // The drop from 75 to 5 marks a new window, so only the 5 % reading counts. With no
             // burn and no samples, the projection equals the current use: 5 used and 95 remaining
             // at reset.
             EXPECT_EQ(f.projectedUsedAtReset, 5);
             EXPECT_EQ(f.projectedRemainingAtReset, 95);
             EXPECT_EQ(f.sampleCount, 0);
             EXPECT_FALSE(f.burnRatePercentPerHour);
         }},
        {"too little activity at 85 %", list({Reading(fiveHour(0, 85)).resetsInHours(2)}), Provider::codex,
         WindowKind::fiveHour, ForecastBasis::last1h, Status::watch, Confidence::low,
         "Not enough activity to forecast yet. Current 85%."},
        {"level use at 85 %", rising(85, 0, 2), Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h,
         Status::watch, Confidence::low, "No recent burn. Holding at 85%.",
         [](const ForecastResult& f) {
             // Level readings give a zero burn and a sample count of 0. The curve is flat from now
             // to the reset 2 h away, and the 85 % level alone keeps the status at watch.
             EXPECT_EQ(f.burnRatePercentPerHour, 0);
             EXPECT_EQ(f.sampleCount, 0);
             EXPECT_EQ(f.projectedCurve,
                       (std::vector<ForecastCurvePoint>{{kNow, 85}, {hoursFromNow(2), 85}}));
             EXPECT_FALSE(f.limitBeforeReset);
         }},
        {"falling use is no burn", rising(45, -5, 2), Provider::codex, WindowKind::fiveHour,
         ForecastBasis::last1h, Status::safe, Confidence::low, "No recent burn. Holding at 45%.",
         [](const ForecastResult& f) { EXPECT_EQ(f.burnRatePercentPerHour, 0); }},
        {"a burn of 0.01 points an hour is no burn", rising(45, 0.01, 2), Provider::codex,
         WindowKind::fiveHour, ForecastBasis::last1h, Status::safe, Confidence::low,
         "No recent burn. Holding at 45%."},
        // 50 % rising 10 an hour, reset in 10 h: limit in 5 h, 150 % at reset.
        {"runs out before the reset", rising(50, 10, 10), Provider::codex, WindowKind::fiveHour,
         ForecastBasis::last1h, Status::risky, Confidence::low,
         "At 1h pace: ~150% at reset (est.) · limit in ~5h",
         [](const ForecastResult& f) {
             // Two readings, 40 then 50 an hour apart: 10 points an hour. Over the 10 h to reset
             // that reaches 50 + 100 = 150. The limit comes after (100 - 50) / 10 = 5 h = 18000 s,
             // and the projection is cut to 0 remaining.
             EXPECT_EQ(f.burnRatePercentPerHour, 10);
             EXPECT_EQ(f.projectedUsedAtReset, 150);
             EXPECT_EQ(f.projectedRemainingAtReset, 0);
             EXPECT_EQ(seconds(f.estimatedTimeToLimit), 18000);
             EXPECT_EQ(f.runOutAt, hoursFromNow(5));
             EXPECT_TRUE(f.limitBeforeReset);
             EXPECT_EQ(f.sampleCount, 2);
             EXPECT_EQ(f.projectedCurve,
                       (std::vector<ForecastCurvePoint>{{kNow, 50}, {hoursFromNow(10), 150}}));
         }},
        {"the limit is under an hour away", rising(95, 10, 2), Provider::codex, WindowKind::fiveHour,
         ForecastBasis::last1h, Status::limitLikely, Confidence::low,
         "At 1h pace: ~115% at reset (est.) · limit in ~30m",
         [](const ForecastResult& f) { EXPECT_EQ(seconds(f.estimatedTimeToLimit), 1800); }},
        {"the reset comes first", rising(95, 10, 20.0 / 60), Provider::codex, WindowKind::fiveHour,
         ForecastBasis::last1h, Status::watch, Confidence::low,
         "At 1h pace: ~98% at reset (est.) · limit not before reset",
         [](const ForecastResult& f) {
             // The reset 20 minutes away comes first: 95 + 10 × 20/60 = 98.333, which stays under
             // 100, so there is no run-out and no time to limit.
             EXPECT_NEAR(*f.projectedUsedAtReset, 98.333, 1e-3);
             EXPECT_FALSE(f.limitBeforeReset);
             EXPECT_FALSE(f.runOutAt);
             EXPECT_FALSE(f.estimatedTimeToLimit);
         }},
        {"comfortably safe", rising(10, 1, 5), Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h,
         Status::safe, Confidence::low, "At 1h pace: ~15% at reset (est.) · limit not before reset"},
        // 75 % rising 12 an hour over 3 h: limit in 2 h 5 min, 140 % at a reset 5 h 25 min away.
        {"three-hour basis",
         list({Reading(fiveHour(-3, 39)).resets(secondsFromNow(19500)),
               Reading(fiveHour(0, 75)).resets(secondsFromNow(19500))}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last3h, Status::risky, Confidence::low,
         "At 3h pace: ~140% at reset (est.) · limit in ~2h 5m"},
        // Weekly window started 84 h ago, 43.5 % used: the same pace ends at 87 %.
        {"smart on a long window rates from the window start",
         list({weekly(-0.1, 43, 84), weekly(0, 43.5, 84)}), Provider::codex, WindowKind::weekly,
         ForecastBasis::smart, Status::watch, Confidence::low,
         "At Start pace: ~87% at reset (est.) · limit not before reset",
         [](const ForecastResult& f) { EXPECT_EQ(f.basis, ForecastBasis::smart); }},
        {"smart on a short window shows the basis that answered", rising(50, 10, 10), Provider::codex,
         WindowKind::fiveHour, ForecastBasis::smart, Status::risky, Confidence::low,
         "At 1h pace: ~150% at reset (est.) · limit in ~5h",
         [](const ForecastResult& f) { EXPECT_EQ(f.basis, ForecastBasis::smart); }},
        {"another account's readings are dropped",
         list({Reading(fiveHour(-1, 10)).resetsInHours(2).account("a"),
               Reading(fiveHour(-0.5, 40)).resetsInHours(2).account("a"),
               Reading(fiveHour(0, 42)).resetsInHours(2).account("b")}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::safe, Confidence::low,
         "Not enough activity to forecast yet. Current 42%."},
        {"of two readings at the same time the later in the list is newer",
         list({Reading(fiveHour(-1, 30)).resetsInHours(5), Reading(fiveHour(0, 50)).resetsInHours(5),
               Reading(fiveHour(0, 45)).resetsInHours(5)}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::risky, Confidence::low,
         "At 1h pace: ~120% at reset (est.) · limit in ~3h 40m",
         [](const ForecastResult& f) { EXPECT_EQ(f.currentUsedPercent, 45); }},
        {"input order does not matter otherwise",
         list({Reading(fiveHour(0, 50)).resetsInHours(10), Reading(fiveHour(-1, 40)).resetsInHours(10)}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::risky, Confidence::low,
         "At 1h pace: ~150% at reset (est.) · limit in ~5h"},
        {"a reading whose use is not a number is skipped",
         list({Reading(fiveHour(-1, 40)).resetsInHours(2),
               Reading(fiveHour(0, std::nan(""))).resetsInHours(2)}),
         Provider::codex, WindowKind::fiveHour, ForecastBasis::last1h, Status::safe, Confidence::low,
         "Not enough activity to forecast yet. Current 40%."},
        {"a damaged remaining percentage follows the use",
         list({Reading(fiveHour(0, 30)).remaining(std::nan("")).resetsInHours(2)}), Provider::codex,
         WindowKind::fiveHour, ForecastBasis::last1h, Status::safe, Confidence::low,
         "Not enough activity to forecast yet. Current 30%.",
         [](const ForecastResult& f) { EXPECT_EQ(f.currentRemainingPercent, 70); }},
    };
    // Shared assertions: whatever the case, forecast alone never fills the usual-pattern,
    // daily-pace or pattern-history fields; only selection and conservative set those.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The results must echo provider, window and basis as requested. Even a smart request is
        // reported as smart, although the summary names the basis that answered.
        const ForecastResult f = ForecastEngine::forecast(c.provider, c.window, c.readings, c.basis, kNow);
        EXPECT_EQ(f.provider, c.provider);
        EXPECT_EQ(f.windowKind, c.window);
        EXPECT_EQ(f.basis, c.basis);
        // Status and confidence are compared through rawValue rather than as enum values.
        EXPECT_EQ(rawValue(f.status), rawValue(c.status));
        EXPECT_EQ(rawValue(f.confidence), rawValue(c.confidence));
        EXPECT_EQ(f.humanSummary, c.summary);
        EXPECT_FALSE(f.usualProjectedUsedAtReset);
        EXPECT_FALSE(f.usesRecentDailyPace);
        EXPECT_FALSE(f.hasUsualPatternHistory);
        if (c.check)
            c.check(f);
    }
}

// Confidence depends only on the number of readings: fewer than 5 is low, 5 to 23 is medium, and
// 24 or more is high. Each count runs with level and rising use, so the outcome holds even when
// the sample count reported is 0.
TEST(ForecastEngineForecast, ConfidenceFollowsTheSampleCount) {
    const struct {
        int samples;
        Confidence confidence;
    } cases[] = {{2, Confidence::low},    {3, Confidence::low},     {4, Confidence::low},
                 {5, Confidence::medium}, {23, Confidence::medium}, {24, Confidence::high},
                 {30, Confidence::high}};
    for (const auto& c : cases) {
        for (double perHour : {0.0, 6.0}) {
            std::vector<UsageSnapshot> readings;
            for (int k = 0; k < c.samples; ++k) {
                // Spreads the readings evenly from -1 h to now inclusive. Every count in the table
                // is at least 2, so the divisor samples - 1 is never zero.
                const double hours = -1 + static_cast<double>(k) / (c.samples - 1);
                // Use starts at 40 at -1 h and rises by perHour over the hour. With perHour 0
                // every reading is 40, which is why the expected sample count drops to 0.
                readings.push_back(Reading(fiveHour(hours, 40 + perHour * (hours + 1))).resetsInHours(3));
            }
            const auto f = ForecastEngine::forecast(Provider::codex, WindowKind::fiveHour, readings,
                                                    ForecastBasis::last1h, kNow);
            EXPECT_EQ(rawValue(f.confidence), rawValue(c.confidence)) << c.samples << " at " << perHour;
            // A level hour reports no samples, while a rising one reports every reading it used.
            EXPECT_EQ(f.sampleCount, perHour > 0 ? c.samples : 0) << c.samples;
        }
    }
}

// selection returns exactly what forecast returns for a five-hour window, for an empty weekly
// window, and for a weekly window at its limit. It attaches no calibration or anchor, and it never
// calls the projection, as the call counter checks.
TEST(ForecastEngineSelection, ShortWindowsAndSettledForecastsPassThrough) {
    int projections = 0;
    // A projection that would visibly change the result if it were applied, and that counts how
    // often selection asks for it.
    const ForecastEngine::Projection counting = [&](const UsageSnapshot&, ReadingView, Date) {
        ++projections;
        return std::optional<CalibratedProjection>(CalibratedProjection{50, 5, false, {}, {}, {}, 0});
    };
    struct Case {
        const char* name;
        WindowKind window;
        std::vector<UsageSnapshot> readings;
    } cases[] = {
        {"five-hour window", WindowKind::fiveHour, rising(50, 10, 3)},
        {"long window without data", WindowKind::weekly, {}},
        {"long window at its limit", WindowKind::weekly, list({Reading(weekly(0, 40)).limitReached()})},
    };
    for (const auto& c : cases) {
        const auto selected = ForecastEngine::selection(Provider::codex, c.window, c.readings,
                                                        ForecastBasis::smart, kNow, true, {}, counting);
        EXPECT_EQ(selected.forecast,
                  ForecastEngine::forecast(Provider::codex, c.window, c.readings, ForecastBasis::smart, kNow))
            << c.name;
        EXPECT_FALSE(selected.calibration) << c.name;
        EXPECT_FALSE(selected.anchor) << c.name;
    }
    EXPECT_EQ(projections, 0);
}

// selection keeps forecast's summary but replaces the burn-rate status with the weekly rule. For
// example, 80 rising 1 an hour for 5 h projects 85: forecast says watch, but weekly says safe
// because 85 is under 95. 95 rising 10 for 3.5 h projects 130 and turns limitLikely into risky.
TEST(ForecastEngineSelection, LongWindowsUseTheLongWindowThresholds) {
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> readings;
        Status burnRateStatus;
        Status selected;
    } cases[] = {
        {"limit likely becomes risky", rising(95, 10, 3.5, WindowKind::weekly), Status::limitLikely,
         Status::risky},
        {"85 % projected is safe", rising(80, 1, 5, WindowKind::weekly), Status::watch, Status::safe},
        {"96 % projected is watch", rising(90, 1, 6, WindowKind::weekly), Status::watch, Status::watch},
        {"holding at 85 % is safe", rising(85, 0, 6, WindowKind::weekly), Status::watch, Status::safe},
        {"too little activity at 96 % is watch", list({weekly(0, 96, 6)}), Status::watch, Status::watch},
    };
    for (const auto& c : cases) {
        const auto f = ForecastEngine::forecast(Provider::codex, WindowKind::weekly, c.readings,
                                                ForecastBasis::last1h, kNow);
        EXPECT_EQ(rawValue(f.status), rawValue(c.burnRateStatus)) << c.name;
        // The sixth argument false keeps calibration out, so the only change from forecast is the
        // weekly status.
        const auto selected = ForecastEngine::selection(Provider::codex, WindowKind::weekly, c.readings,
                                                        ForecastBasis::last1h, kNow, false);
        EXPECT_EQ(rawValue(selected.forecast.status), rawValue(c.selected)) << c.name;
        EXPECT_EQ(selected.forecast.humanSummary, f.humanSummary) << c.name;
    }
}

// Weekly rule as tabulated: a current use of 100 or more is limited whatever the projection.
// Otherwise a projection above 100 is risky, 95 to 100 inclusive is watch, and below 95 is safe,
// with 94.9 still safe.
TEST(ForecastEngineSelection, WeeklyStatusRule) {
    const struct {
        double current, projected;
        Status status;
    } cases[] = {{40, 101, Status::risky},   {40, 100, Status::watch},   {40, 96, Status::watch},
                 {40, 95, Status::watch},    {40, 94.9, Status::safe},   {40, 80, Status::safe},
                 {100, 50, Status::limited}, {120, 200, Status::limited}};
    for (const auto& c : cases)
        EXPECT_EQ(rawValue(ForecastEngine::weeklyStatus(c.current, c.projected)), rawValue(c.status))
            << c.current << " → " << c.projected;
}

namespace {

// Weekly readings 2 h apart at 30 % and 40 %, reset in 72 h: the burn-rate forecast rests on two samples
// (low confidence) and, from the window start 96 h ago, projects 70 %.
std::vector<UsageSnapshot> weeklyPair(Provider provider = Provider::codex) {
    // weekly always builds codex readings, so the provider is overwritten afterwards for the
    // pooled-account cases.
    std::vector<UsageSnapshot> readings = list({weekly(-2, 30), weekly(0, 40)});
    for (auto& s : readings)
        s.provider = provider;
    return readings;
}

// A token-model estimate. It carries active days but no quota evidence, and its curve runs from 40
// % now to the projection at the reset 72 h away.
CalibratedProjection tokenModel(double projected, int activeDays) {
    return CalibratedProjection{
        projected,    activeDays,   false, {{kNow, 40}, {hoursFromNow(72), projected}},
        std::nullopt, std::nullopt, 0};
}

// A quota-history estimate. It has no active days and evidence from 48 h ago to now. Its curve
// starts at start, by default 42 rather than the readings' 40, so a test can tell that current use
// is taken from the curve.
CalibratedProjection fromQuota(double projected, double historyDays, double start = 42) {
    return CalibratedProjection{
        projected,         0,    false,      {{kNow, start}, {hoursFromNow(72), projected}},
        hoursFromNow(-48), kNow, historyDays};
}

// A fake Projection that ignores its inputs and returns the fixed value. When given a counter, it
// records each call so tests can check whether selection asked at all.
ForecastEngine::Projection returning(std::optional<CalibratedProjection> projection, int* calls = nullptr) {
    return [projection, calls](const UsageSnapshot&, ReadingView, Date) {
        if (calls)
            ++*calls;
        return projection;
    };
}

} // namespace

TEST(ForecastEngineSelection, AppliesACalibratedProjectionOnSmart) {
    const auto readings = weeklyPair();
    const auto plain =
        ForecastEngine::forecast(Provider::codex, WindowKind::weekly, readings, ForecastBasis::smart, kNow);
    // The uncalibrated baseline: 40 % used 96 h into the window gives 40/96 × 72 = 30 more by the
    // reset, 70 %.
    ASSERT_EQ(plain.humanSummary, "At Start pace: ~70% at reset (est.) · limit not before reset");

    const auto history =
        ForecastEngine::selection(Provider::codex, WindowKind::weekly, readings, ForecastBasis::smart, kNow,
                                  true, {}, returning(tokenModel(73, 5)));
    const auto& f = history.forecast;
    EXPECT_EQ(history.calibration, tokenModel(73, 5));
    ASSERT_TRUE(history.anchor);
    EXPECT_EQ(history.anchor->timestamp, kNow);
    EXPECT_EQ(f.humanSummary, "From your usage history: ~73% used at reset (est.).");
    EXPECT_EQ(f.currentUsedPercent, 40);
    EXPECT_EQ(f.currentRemainingPercent, 60);
    EXPECT_EQ(f.resetAt, hoursFromNow(72));
    EXPECT_EQ(seconds(f.timeUntilReset), 72 * 3600);
    // When the calibration is applied, the burn rate is recomputed from it: (73 - 40) points over
    // the 72 h to reset, 33/72 per hour.
    EXPECT_DOUBLE_EQ(*f.burnRatePercentPerHour, 33.0 / 72);
    EXPECT_EQ(f.projectedUsedAtReset, 73);
    EXPECT_EQ(f.projectedRemainingAtReset, 27);
    EXPECT_EQ(f.projectedCurve, tokenModel(73, 5).projectedCurve);
    EXPECT_TRUE(f.hasUsualPatternHistory);
    EXPECT_FALSE(f.baselineEvidenceStart);
    EXPECT_FALSE(f.runOutAt);
    EXPECT_FALSE(f.limitBeforeReset);
    // Five active days in the token model raise confidence to high, although the burn-rate
    // forecast rests on two samples.
    EXPECT_EQ(rawValue(f.confidence), rawValue(Confidence::high));
    EXPECT_EQ(rawValue(f.status), rawValue(Status::safe));
    EXPECT_EQ(f.basis, ForecastBasis::smart);
    // Only the summary's figures come from calibration; the sample count is still the burn-rate
    // forecast's.
    EXPECT_EQ(f.sampleCount, plain.sampleCount);

    // From quota readings the curve's first point is the current use, and a curve over 100 % runs out.
    const auto quota =
        ForecastEngine::selection(Provider::codex, WindowKind::weekly, readings, ForecastBasis::smart, kNow,
                                  true, {}, returning(fromQuota(142, 3)));
    EXPECT_EQ(quota.forecast.humanSummary, "From your recent quota usage: ~142% used at reset (est.).");
    // Current use becomes the curve's first point, 42, and not the newest reading's 40.
    EXPECT_EQ(quota.forecast.currentUsedPercent, 42);
    EXPECT_EQ(quota.forecast.projectedRemainingAtReset, 0);
    // The curve climbs 100 points, from 42 to 142, over 72 h, and reaches 100 after 58/100 of that
    // span: 41.76 h. That gives run-out, limit-before-reset and the time to limit; the projection
    // above 100 makes the weekly status risky.
    EXPECT_EQ(quota.forecast.runOutAt, hoursFromNow(72 * 58.0 / 100));
    EXPECT_TRUE(quota.forecast.limitBeforeReset);
    EXPECT_NEAR(seconds(quota.forecast.estimatedTimeToLimit).value_or(0), 72 * 3600 * 0.58, 1e-6);
    EXPECT_EQ(quota.forecast.baselineEvidenceStart, hoursFromNow(-48));
    EXPECT_EQ(quota.forecast.baselineEvidenceEnd, kNow);
    EXPECT_EQ(rawValue(quota.forecast.status), rawValue(Status::risky));
}

// Calibrated confidence: quota history of 7 days is high and 3 days is medium. A token model with
// 5 active days is high, 3 is medium, and 2 is too few, leaving the burn-rate forecast's low.
TEST(ForecastEngineSelection, CalibratedConfidence) {
    struct Case {
        const char* name;
        CalibratedProjection calibration;
        Confidence confidence;
    } cases[] = {
        {"quota readings over 7 days", fromQuota(60, 7), Confidence::high},
        {"quota readings over 3 days", fromQuota(60, 3), Confidence::medium},
        {"token model with 5 active days", tokenModel(60, 5), Confidence::high},
        {"token model with 3 active days", tokenModel(60, 3), Confidence::medium},
        {"token model with 2 active days keeps the burn-rate confidence", tokenModel(60, 2), Confidence::low},
    };
    for (const auto& c : cases) {
        const auto selected =
            ForecastEngine::selection(Provider::codex, WindowKind::weekly, weeklyPair(), ForecastBasis::smart,
                                      kNow, true, {}, returning(c.calibration));
        EXPECT_EQ(rawValue(selected.forecast.confidence), rawValue(c.confidence)) << c.name;
    }
}

// For Claude, selection consults the ConfidenceTest only when calibration would give high
// confidence; the answer false caps it at medium. A medium result never triggers the question, and
// Codex is never asked.
TEST(ForecastEngineSelection, PooledClaudeAccountsNeverShowHighConfidence) {
    struct Case {
        const char* name;
        Provider provider;
        CalibratedProjection calibration;
        Confidence confidence;
        int asked;
    } cases[] = {
        {"Claude high becomes medium", Provider::claude, tokenModel(60, 5), Confidence::medium, 1},
        {"Claude medium is not asked about", Provider::claude, tokenModel(60, 3), Confidence::medium, 0},
        {"Codex stays high", Provider::codex, tokenModel(60, 5), Confidence::high, 0},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const ForecastEngine::ConfidenceTest pooled = [&] {
            ++asked;
            return false;
        };
        const auto selected =
            ForecastEngine::selection(c.provider, WindowKind::weekly, weeklyPair(c.provider),
                                      ForecastBasis::smart, kNow, true, pooled, returning(c.calibration));
        EXPECT_EQ(rawValue(selected.forecast.confidence), rawValue(c.confidence)) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

// On a non-smart basis the projection is still requested and returned as calibration but not
// applied. At 6 h pace, 30 to 40 over 2 h is 5 an hour: 40 + 5 × 72 = 400 at reset, and the limit
// comes in 60/5 = 12 h.
TEST(ForecastEngineSelection, CalibrationIsOfferedButOnlyAppliedOnSmart) {
    int calls = 0;
    const auto sixHours =
        ForecastEngine::selection(Provider::codex, WindowKind::weekly, weeklyPair(), ForecastBasis::last6h,
                                  kNow, true, {}, returning(tokenModel(73, 5), &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sixHours.calibration, tokenModel(73, 5));
    EXPECT_EQ(sixHours.forecast.humanSummary, "At 6h pace: ~400% at reset (est.) · limit in ~12h");
    EXPECT_FALSE(sixHours.forecast.hasUsualPatternHistory);
    EXPECT_EQ(rawValue(sixHours.forecast.status), rawValue(Status::risky));

    // With calibration disallowed the projection is never called, the counter stays at 1, and
    // nothing is returned. An anchor is still chosen.
    const auto disallowed =
        ForecastEngine::selection(Provider::codex, WindowKind::weekly, weeklyPair(), ForecastBasis::smart,
                                  kNow, false, {}, returning(tokenModel(73, 5), &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(disallowed.calibration);
    ASSERT_TRUE(disallowed.anchor);
    EXPECT_EQ(disallowed.forecast.humanSummary,
              "At Start pace: ~70% at reset (est.) · limit not before reset");

    // A projection that is not a number is returned but cannot be shown.
    const auto broken =
        ForecastEngine::selection(Provider::codex, WindowKind::weekly, weeklyPair(), ForecastBasis::smart,
                                  kNow, true, {}, returning(tokenModel(std::nan(""), 5)));
    // A NaN projection is passed back as calibration, while the forecast falls back to the
    // start-pace summary.
    EXPECT_TRUE(broken.calibration);
    EXPECT_EQ(broken.forecast.humanSummary, "At Start pace: ~70% at reset (est.) · limit not before reset");
}

// The anchor handed to the projection is the newest reading that is not low confidence, has a
// window length, belongs to the same quota and lies inside a running window. When none does, the
// latest reading serves. Of equal times the first in the list wins, the opposite of forecast's tie
// rule.
TEST(ForecastEngineSelection, AnchorIsTheNewestReadingInsideARunningWindow) {
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> readings;
        double anchorUsed;
    } cases[] = {
        {"newest running reading", weeklyPair(), 40},
        {"a low-confidence newest reading is passed over",
         list({weekly(-2, 30), Reading(weekly(0, 40)).confidence(Confidence::low)}), 30},
        {"a reading without a window length is passed over",
         list({weekly(-2, 30), Reading(weekly(-1, 35)).windowMinutes(std::nan("")), weekly(-0.5, 38)}), 38},
        {"no reading inside a running window: the latest serves",
         list({Reading(weekly(-2, 30)).windowMinutes(60), Reading(weekly(0, 40)).windowMinutes(60)}), 40},
        {"another quota's reading is passed over",
         list({weekly(-2, 30), Reading(weekly(-1, 90)).account("x"),
               Reading(weekly(0, 40)).windowMinutes(60)}),
         30},
        {"of equal times the first in the list", list({weekly(-2, 30), weekly(0, 41), weekly(0, 40)}), 41},
    };
    for (const auto& c : cases) {
        const auto selected =
            ForecastEngine::selection(Provider::codex, WindowKind::weekly, c.readings, ForecastBasis::smart,
                                      kNow, true, {}, returning(std::nullopt));
        ASSERT_TRUE(selected.anchor) << c.name;
        EXPECT_EQ(selected.anchor->usedPercent, c.anchorUsed) << c.name;
    }
}

// Omitting the projection argument makes selection compute one from recent quota readings.
// Readings from 10 % at -60 h to 40 % now rise 0.5 an hour: 40 + 0.5 × 72 = 76. The evidence spans
// 60 h, 2.5 days, which gives medium confidence.
TEST(ForecastEngineSelection, DefaultProjectionComesFromRecentQuotaReadings) {
    // Six readings 12 h apart rising half a point an hour: 2.5 days of quota history.
    std::vector<UsageSnapshot> readings;
    for (int k = 5; k >= 0; --k)
        readings.push_back(weekly(-12.0 * k, 40 - 6.0 * k));
    // Another provider's readings in the working set change nothing.
    readings.push_back(Reading(weekly(-1, 99)).account("elsewhere"));
    readings.back().provider = Provider::grok;
    const auto selected = ForecastEngine::selection(Provider::codex, WindowKind::weekly, readings,
                                                    ForecastBasis::smart, kNow, true);
    ASSERT_TRUE(selected.calibration);
    EXPECT_NEAR(selected.calibration->projectedUsedAtReset, 76, 1e-9);
    EXPECT_EQ(selected.calibration->activeDays, 0);
    EXPECT_EQ(selected.calibration->quotaEvidenceStart, hoursFromNow(-60));
    EXPECT_EQ(selected.calibration->quotaEvidenceEnd, kNow);
    EXPECT_DOUBLE_EQ(selected.calibration->quotaHistoryDays, 2.5);
    EXPECT_TRUE(selected.forecast.hasUsualPatternHistory);
    EXPECT_EQ(rawValue(selected.forecast.confidence), rawValue(Confidence::medium));
    EXPECT_EQ(selected.forecast.usualProjectedUsedAtReset, selected.calibration->projectedUsedAtReset);
}

namespace {

// A smart weekly forecast at 40 % projected to 70 %, reset in 48 h, no run-out.
ForecastResult smartWeekly() {
    // The numbers are consistent with each other: 30 points over 48 h is 0.625 an hour, taking 40
    // to 70 at reset.
    ForecastResult f;
    f.provider = Provider::codex;
    f.windowKind = WindowKind::weekly;
    f.basis = ForecastBasis::smart;
    f.currentUsedPercent = 40;
    f.currentRemainingPercent = 60;
    f.resetAt = hoursFromNow(48);
    f.timeUntilReset = Seconds(48 * 3600);
    f.burnRatePercentPerHour = 0.625;
    f.projectedUsedAtReset = 70;
    f.projectedRemainingAtReset = 30;
    f.confidence = Confidence::high;
    f.status = Status::safe;
    f.humanSummary = "From your usage history: ~70% used at reset (est.).";
    f.sampleCount = 7;
    return f;
}

// Weekly readings at medium confidence with the reset 48 h out, matching smartWeekly's reset so
// conservative treats them as the same window.
Reading daily(double atHours, double used, double resetInHours = 48) {
    return Reading(weekly(atHours, used, resetInHours)).confidence(Confidence::medium);
}

} // namespace

TEST(ForecastEngineConservative, AdoptsTheRecentDailyPace) {
    // Readings rose 36 points over the last 24 h with the reset 2 days away: 1.5 points an hour, 112 %.
    const auto adopted =
        ForecastEngine::conservative(smartWeekly(), list({daily(-24, 4), daily(0, 40)}), kNow);
    // The adopted pace also gives a run-out: (100 - 40) / 1.5 = 40 h before the reset at 48 h, so
    // remaining is cut to 0 and the status becomes risky.
    EXPECT_TRUE(adopted.usesRecentDailyPace);
    EXPECT_EQ(adopted.burnRatePercentPerHour, 1.5);
    EXPECT_EQ(adopted.projectedUsedAtReset, 112);
    EXPECT_EQ(adopted.projectedRemainingAtReset, 0);
    EXPECT_EQ(adopted.runOutAt, hoursFromNow(40));
    EXPECT_TRUE(adopted.limitBeforeReset);
    EXPECT_EQ(seconds(adopted.estimatedTimeToLimit), 40 * 3600);
    EXPECT_EQ(rawValue(adopted.status), rawValue(Status::risky));
    // Confidence drops from the forecast's high to medium when the daily pace is adopted.
    EXPECT_EQ(rawValue(adopted.confidence), rawValue(Confidence::medium));
    EXPECT_EQ(adopted.humanSummary, "If recent daily usage continues: approx 112% used at reset (est.).");
    // The replaced smart projection is kept as the usual value, while the sample count and current
    // use pass through unchanged.
    EXPECT_EQ(adopted.usualProjectedUsedAtReset, 70);
    EXPECT_EQ(adopted.projectedCurve, (std::vector<ForecastCurvePoint>{{kNow, 40}, {hoursFromNow(48), 112}}));
    EXPECT_EQ(adopted.sampleCount, 7);
    EXPECT_EQ(adopted.currentUsedPercent, 40);
}

TEST(ForecastEngineConservative, WhenTheRecentPaceIsNotUsed) {
    // A forecast that already runs out at the given hour with 130 projected, against which a later
    // recent run-out must lose.
    const auto withRunOut = [](double hours) {
        ForecastResult f = smartWeekly();
        f.runOutAt = hoursFromNow(hours);
        f.projectedUsedAtReset = 130;
        return f;
    };
    const auto changed = [](ForecastResult f, std::function<void(ForecastResult&)> change) {
        change(f);
        return f;
    };
    const auto usual = [](ForecastResult f) {
        f.usualProjectedUsedAtReset = f.projectedUsedAtReset;
        return f;
    };
    // 4 to 40 over the last 24 h: 1.5 an hour, 112 at reset, run-out in 40 h. This is the rise
    // that would be adopted if nothing else blocked it.
    const auto riseOf36 = list({daily(-24, 4), daily(0, 40)});
    struct Case {
        const char* name;
        ForecastResult forecast;
        std::vector<UsageSnapshot> readings;
        // When kept is true, the daily pace was computed but not adopted, and only the usual
        // projection is filled. Otherwise the forecast comes back untouched.
        bool kept; // the usual projection is recorded
    } cases[] = {
        {"readings span only 12 h", smartWeekly(), list({daily(-12, 22), daily(0, 40)}), false},
        {"the newest reading is 2 h old", smartWeekly(), list({daily(-26, 4), daily(-2, 40)}), false},
        {"the newest reading is just over an hour old", smartWeekly(),
         list({Reading(daily(-24, 4)).at(secondsFromNow(-24 * 3600 - 1)),
               Reading(daily(0, 40)).at(secondsFromNow(-3601))}),
         false},
        {"use fell", smartWeekly(), list({daily(-24, 50), Reading(daily(0, 45))}), false},
        {"the recent pace runs out later than the forecast", withRunOut(30), riseOf36, true},
        {"the recent pace ends lower and never runs out", smartWeekly(), list({daily(-24, 34), daily(0, 40)}),
         true},
        {"basis is not smart", changed(smartWeekly(), [](auto& f) { f.basis = ForecastBasis::last6h; }),
         riseOf36, false},
        {"five-hour window", changed(smartWeekly(), [](auto& f) { f.windowKind = WindowKind::fiveHour; }),
         riseOf36, false},
        {"limited", changed(smartWeekly(), [](auto& f) { f.status = Status::limited; }), riseOf36, false},
        {"no projection", changed(smartWeekly(), [](auto& f) { f.projectedUsedAtReset.reset(); }), riseOf36,
         false},
        {"reset passed", changed(smartWeekly(), [](auto& f) { f.resetAt = kNow; }), riseOf36, false},
        {"readings of another window", smartWeekly(),
         list({daily(-24, 4, 48 + 601.0 / 3600), daily(0, 40, 48 + 601.0 / 3600)}), false},
        {"low-confidence readings", smartWeekly(),
         list({Reading(daily(-24, 4)).confidence(Confidence::low),
               Reading(daily(0, 40)).confidence(Confidence::low)}),
         false},
        // The window started 20 h ago, so the reading 24 h back cannot be the base.
        {"the base must lie in the newest reading's window", smartWeekly(),
         list({daily(-24, 4), Reading(daily(0, 40)).windowMinutes(68 * 60)}), false},
    };
    // The cases that return the forecast untouched need a span of at least 24 h and a newest
    // reading no more than an hour old; 3601 s is already too old. They also need rising use, a
    // smart weekly forecast that is not limited, has a projection and has a future reset, and
    // readings whose reset lies within 600 s of the forecast's and that are not low confidence.
    for (const auto& c : cases) {
        const auto result = ForecastEngine::conservative(c.forecast, c.readings, kNow);
        // A kept case equals the input with its own projection copied into the usual field.
        EXPECT_EQ(result, c.kept ? usual(c.forecast) : c.forecast) << c.name;
    }
}

// Each case adopts the daily pace and checks the projection. Resets 600 s apart still count as one
// window. The base is the earliest reading within 24 h, so the -20 h reading at 10 gives 30/20 =
// 1.5 an hour and 112.
TEST(ForecastEngineConservative, WhichReadingsCount) {
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> readings;
        double projected;
    } cases[] = {
        {"reset times 600 s apart are the same window",
         list({daily(-24, 4, 48 + 600.0 / 3600), daily(0, 40)}), 112},
        {"the base is the first reading within 24 h", list({daily(-30, 0), daily(-20, 10), daily(0, 40)}),
         112},
        {"readings before a reset are cut off", list({daily(-23, 90), daily(-22, 10), daily(0, 40)}),
         40 + 48 * 30.0 / 22},
        {"another account's readings are left out",
         list({daily(-24, 4), Reading(daily(-23, 0)).account("x"), daily(0, 40)}), 40 + 48 * 36.0 / 24},
        {"a run-out earlier than the forecast's is adopted", list({daily(-24, 4), daily(0, 40)}), 112},
    };
    for (const auto& c : cases) {
        const auto result = ForecastEngine::conservative(smartWeekly(), c.readings, kNow);
        EXPECT_TRUE(result.usesRecentDailyPace) << c.name;
        EXPECT_NEAR(result.projectedUsedAtReset.value_or(0), c.projected, 1e-9) << c.name;
    }
    // The forecast runs out at 45 h while the recent pace runs out at 40 h; the earlier run-out is
    // adopted.
    ForecastResult later = smartWeekly();
    later.runOutAt = hoursFromNow(45);
    EXPECT_EQ(ForecastEngine::conservative(later, list({daily(-24, 4), daily(0, 40)}), kNow).runOutAt,
              hoursFromNow(40));
}

// runOut interpolates between points and returns the first time the curve rises from below 100 to
// above it. A point of exactly 100 counts only when a higher point follows. A curve that starts at
// or above 100 counts only after it dips and rises again, and curves starting at NaN or -infinity
// give nothing.
TEST(ForecastEngineRunOut, FirstCrossingOfOneHundred) {
    const auto p = [](double hours, double used) { return ForecastCurvePoint{hoursFromNow(hours), used}; };
    struct Case {
        const char* name;
        std::vector<ForecastCurvePoint> curve;
        std::optional<Date> runOut;
    } cases[] = {
        {"empty", {}, std::nullopt},
        {"one point", {p(0, 120)}, std::nullopt},
        {"crosses halfway", {p(0, 50), p(10, 150)}, hoursFromNow(5)},
        {"stays below", {p(0, 50), p(10, 99.9)}, std::nullopt},
        {"reaches 100 only at the end", {p(0, 50), p(10, 100)}, std::nullopt},
        {"reaches 100 at an inner point", {p(0, 50), p(5, 100), p(10, 120)}, hoursFromNow(5)},
        {"starts above", {p(0, 120), p(5, 130)}, std::nullopt},
        {"dips below and crosses again", {p(0, 120), p(2, 90), p(4, 110), p(6, 120)}, hoursFromNow(3)},
        {"only the first crossing counts", {p(0, 50), p(2, 150), p(3, 50), p(4, 150)}, hoursFromNow(1)},
        {"points that are not numbers", {p(0, std::nan("")), p(10, 150)}, std::nullopt},
        {"an infinite start", {p(0, -INFINITY), p(10, 150)}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForecastEngine::runOut(c.curve), c.runOut) << c.name;
}

// Every basis maps to its summary label; smart's label is Smart, though summaries name the basis
// that answered.
TEST(ForecastEngineLabels, BasisLabels) {
    const std::pair<ForecastBasis, const char*> cases[] = {
        {ForecastBasis::last30m, "30m"}, {ForecastBasis::last1h, "1h"},
        {ForecastBasis::last3h, "3h"},   {ForecastBasis::last6h, "6h"},
        {ForecastBasis::last24h, "24h"}, {ForecastBasis::sinceWindowStart, "Start"},
        {ForecastBasis::smart, "Smart"}};
    for (const auto& [basis, label] : cases)
        EXPECT_EQ(ForecastEngine::basisLabel(basis), label);
}

// The same rising readings for every provider must give a projection above current use and a risky
// status, so provider-specific rules do not mask a burn that crosses the limit.
TEST(ForecastEngineForecast, ABurnThatCrossesTheLimitIsFlaggedForEveryProvider) {
    for (auto provider : allCases<Provider>()) {
        auto readings = rising(50, 10, 10);
        for (auto& s : readings)
            s.provider = provider;
        const auto f =
            ForecastEngine::forecast(provider, WindowKind::fiveHour, readings, ForecastBasis::last1h, kNow);
        EXPECT_GT(*f.projectedUsedAtReset, f.currentUsedPercent) << rawValue(provider);
        EXPECT_EQ(rawValue(f.status), rawValue(Status::risky)) << rawValue(provider);
    }
}

TEST(ForecastEngineSelection, WithoutCalibrationTheRecentDailyPaceStillApplies) {
    // Window started 120 h ago at 0 %: 40 % now projects 56 % from the start, but the last day rose 36
    // points, which reaches 112 %.
    const auto readings =
        list({Reading(weekly(-24, 4, 48)).confidence(Confidence::medium), weekly(0, 40, 48)});
    // With calibration disallowed and no projection, the recent daily pace still replaces the
    // start-pace projection of 56, which is kept as the usual value.
    const auto selected = ForecastEngine::selection(Provider::codex, WindowKind::weekly, readings,
                                                    ForecastBasis::smart, kNow, false);
    EXPECT_FALSE(selected.calibration);
    ASSERT_TRUE(selected.anchor);
    EXPECT_TRUE(selected.forecast.usesRecentDailyPace);
    EXPECT_EQ(selected.forecast.humanSummary,
              "If recent daily usage continues: approx 112% used at reset (est.).");
    EXPECT_NEAR(selected.forecast.usualProjectedUsedAtReset.value_or(0), 56, 1e-9);
    EXPECT_EQ(rawValue(selected.forecast.status), rawValue(Status::risky));
}
