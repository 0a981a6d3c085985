/*
 * Tests the forecast value types: their identifier strings, equality and hashing, pace verdict
 * labels, the baseline evidence label, a scenario's limit outcome and its comparison with a
 * baseline forecast. The helpers anchor every result on one fixed reset instant, so each case
 * gives its run-out times as signed seconds from that reset, negative meaning before it. Most
 * tests are tables of cases run in a loop, with the case's name or values streamed into the
 * failure message.
 */
#include "core/Models/ForecastModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace lumetra;

namespace {

// Fixed reset instant; cases give times only as signed offsets from it.
const Date kReset = fromUnixSeconds(1'750'000'000);

// Negative offsets give instants before the reset and positive ones give instants after it.
Date at(double secondsFromReset) {
    return addSeconds(kReset, secondsFromReset);
}

// Baseline forecast for one fixed provider and weekly window, with its reset at kReset, so that
// only the run-out time and the projected used percent vary between cases.
ForecastResult baseline(std::optional<Date> runOut, std::optional<double> projected) {
    ForecastResult f;
    f.provider = Provider::claude;
    f.windowKind = WindowKind::weekly;
    f.resetAt = kReset;
    f.runOutAt = runOut;
    f.projectedUsedAtReset = projected;
    return f;
}

// Scenario with a fixed title; the Identifiers test shows that the title alone is its id.
ScenarioResult scenario(std::optional<Date> runOut, std::optional<double> projected) {
    ScenarioResult s;
    s.title = "Lower effort";
    s.runOutAt = runOut;
    s.projectedUsedAtReset = projected;
    return s;
}

} // namespace

// Ids come from identity fields only. A ForecastResult id joins provider and window kind with a
// hyphen, so changing usage or summary text keeps it equal. A Recommendation id joins provider (or
// "all" when absent), status and message with colons, and it ignores the action.
TEST(ForecastModels, Identifiers) {
    ForecastResult a;
    a.provider = Provider::codex;
    a.windowKind = WindowKind::weekly;
    ForecastResult b = a;
    b.currentUsedPercent = 80;
    b.humanSummary = "other";
    EXPECT_EQ(a.id(), "codex-weekly");
    EXPECT_EQ(a.id(), b.id());

    Recommendation all{std::nullopt, ForecastStatus::watch, "Slow down on Claude.", std::nullopt};
    EXPECT_EQ(all.id(), "all:watch:Slow down on Claude.");
    Recommendation codex{Provider::codex, ForecastStatus::risky, "m", "Open"};
    EXPECT_EQ(codex.id(), "codex:risky:m");

    EXPECT_EQ(scenario(std::nullopt, 1).id(), "Lower effort");
}

// Equality compares every field, including the summary and each point of the optional curve, and
// the hash must agree with it so results can key hash containers.
TEST(ForecastModels, EqualityAndHashAgree) {
    ForecastResult a = baseline(at(-3600), 120);
    a.projectedCurve = std::vector<ForecastCurvePoint>{{at(-7200), 50}, {at(-3600), 100}};
    ForecastResult b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ForecastResult>{}(a), std::hash<ForecastResult>{}(b));

    b.humanSummary = "different";
    EXPECT_NE(a, b);

    ForecastResult c = a;
    c.projectedCurve->back().usedPercent = 99;
    EXPECT_NE(a, c);
    ForecastResult d = a;
    d.projectedCurve.reset();
    EXPECT_NE(a, d);

    // Signed zeros compare equal, so the hash must treat 0.0 and -0.0 alike or equal values would
    // land in different buckets.
    ForecastResult zero = a, negativeZero = a;
    zero.currentUsedPercent = 0.0;
    negativeZero.currentUsedPercent = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<ForecastResult>{}(zero), std::hash<ForecastResult>{}(negativeZero));

    // NaN follows IEEE comparison, so a result holding one is unequal even to itself.
    ForecastResult nan = a;
    nan.burnRatePercentPerHour = std::nan("");
    EXPECT_NE(nan, nan);

    // The first two entries are identical and collapse into one. The third differs only in its
    // action, which equality counts even though the id ignores it, so two elements remain.
    std::unordered_set<Recommendation> set{{Provider::codex, ForecastStatus::risky, "m", std::nullopt},
                                           {Provider::codex, ForecastStatus::risky, "m", std::nullopt},
                                           {Provider::codex, ForecastStatus::risky, "m", "Act"}};
    EXPECT_EQ(set.size(), 2u);
}

// Each verdict's raw value is its display label, and parsing must match that label exactly,
// including case and spacing.
TEST(ForecastModels, PaceVerdictRawValuesAreLabels) {
    EXPECT_EQ(rawValue(PaceResult::Verdict::underPace), "Under pace");
    EXPECT_EQ(fromRaw<PaceResult::Verdict>("Over pace"), PaceResult::Verdict::overPace);
    EXPECT_EQ(fromRaw<PaceResult::Verdict>("No data"), PaceResult::Verdict::noData);
    EXPECT_EQ(fromRaw<PaceResult::Verdict>("on pace"), std::nullopt);
    EXPECT_EQ(fromRaw<PaceResult::Verdict>("onPace"), std::nullopt);
}

// Evidence days are counted rounding up. 86401 s is just over a day, so it reads 2 days; 86400 s
// and 1800 s both read 1 day; three days plus one second reads 4 days. There is no label when
// either end is missing or the end is not after the start.
TEST(ForecastModels, BaselineEvidenceLabel) {
    struct Case {
        std::optional<double> start, end; // seconds from an origin
        std::optional<std::string> expected;
    } cases[] = {
        {0, 86401, "Based on usage across 2 days"},
        {0, 86400, "Based on usage across 1 day"},
        {0, 1800, "Based on usage across 1 day"},
        {0, 3 * 86400 + 1, "Based on usage across 4 days"},
        {100, 0, std::nullopt},
        {100, 100, std::nullopt},
        {std::nullopt, 100, std::nullopt},
        {0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ForecastResult f;
        if (c.start)
            f.baselineEvidenceStart = at(*c.start);
        if (c.end)
            f.baselineEvidenceEnd = at(*c.end);
        EXPECT_EQ(f.baselineEvidenceLabel(), c.expected) << c.start.value_or(-1) << " " << c.end.value_or(-1);
    }
}

// A run-out before the reset decides the outcome whatever the projection. Otherwise the projected
// percent chooses: exactly 100 is at limit, anything above is over limit, and anything below 100,
// negative values included, is within limit. A missing, NaN or infinite projection makes the
// outcome unavailable. Each outcome maps to a fixed label.
TEST(ForecastModels, LimitOutcome) {
    using O = ScenarioResult::LimitOutcome;
    struct Case {
        std::optional<Date> runOut;
        std::optional<double> projected;
        O expected;
        const char* label;
    } cases[] = {
        {at(-60), 80, O::runsOutBeforeReset, "Runs out before reset"},
        {std::nullopt, 100, O::atLimit, "At limit at reset"},
        {std::nullopt, 100.01, O::overLimit, "Over limit by reset"},
        {std::nullopt, std::nullopt, O::unavailable, "Outcome unavailable"},
        {std::nullopt, std::nan(""), O::unavailable, "Outcome unavailable"},
        {std::nullopt, INFINITY, O::unavailable, "Outcome unavailable"},
        {std::nullopt, -5, O::withinLimit, "Within limit"},
        {std::nullopt, 99.99, O::withinLimit, "Within limit"},
    };
    for (const auto& c : cases) {
        auto outcome = scenario(c.runOut, c.projected).limitOutcome();
        EXPECT_EQ(outcome, c.expected) << c.label;
        EXPECT_EQ(ScenarioResult::label(outcome), c.label);
    }
}

// When both run-outs fall before the reset, each one's lead over the reset is reported (600 s and
// 3600 s). Otherwise, run-outs 90 s apart give a signed shift of scenario minus baseline, and 30 s
// apart gives nothing. Limit avoided needs the scenario projected under 100 while the baseline
// runs out. Limit introduced needs the baseline projected under 100. A projected difference is
// baseline minus scenario. It is reported from half a point up, and only for finite projections
// with the baseline not over 100.
TEST(ForecastModels, ComparisonWithBaseline) {
    using S = ScenarioResult;
    using C = std::optional<S::Comparison>;
    const auto none = C{};
    struct Case {
        const char* name;
        ScenarioResult s;
        ForecastResult b;
        C expected;
    } cases[] = {
        {"both before reset", scenario(at(-600), 120), baseline(at(-3600), 130),
         S::BothRunOut{Seconds(600), Seconds(3600)}},
        {"30 s apart after reset", scenario(at(30), 120), baseline(at(0), 130), none},
        {"90 s later", scenario(at(90), 120), baseline(at(0), 130), S::RunOutShift{Seconds(90)}},
        {"90 s earlier", scenario(at(0), 120), baseline(at(90), 130), S::RunOutShift{Seconds(-90)}},
        {"one before, one at reset", scenario(at(-120), 120), baseline(at(0), 130),
         S::RunOutShift{Seconds(-120)}},
        {"avoided", scenario(std::nullopt, 99.9), baseline(at(-60), 130), S::LimitAvoided{}},
        {"avoided only under 100", scenario(std::nullopt, 100), baseline(at(-60), 130), none},
        {"avoided needs projections", scenario(std::nullopt, 80), baseline(at(-60), std::nullopt), none},
        {"introduced", scenario(at(-60), 110), baseline(std::nullopt, 90), S::LimitIntroduced{}},
        {"introduced only under 100", scenario(at(-60), 110), baseline(std::nullopt, 100), none},
        {"difference below half a point", scenario(std::nullopt, 61.6), baseline(std::nullopt, 62.0), none},
        {"difference of half a point", scenario(std::nullopt, 61.5), baseline(std::nullopt, 62.0),
         S::ProjectedDifference{0.5}},
        {"scenario uses more", scenario(std::nullopt, 70), baseline(std::nullopt, 62.0),
         S::ProjectedDifference{-8.0}},
        {"baseline over 100", scenario(std::nullopt, 61.5), baseline(std::nullopt, 101), none},
        {"not a number", scenario(std::nullopt, std::nan("")), baseline(std::nullopt, 62), none},
        {"absent projection", scenario(std::nullopt, std::nullopt), baseline(std::nullopt, 62), none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.s.comparison(c.b), c.expected) << c.name;

    // Without a reset both run-outs compare as a shift.
    auto noReset = baseline(at(-3600), 130);
    // The scenario runs out at -600 s and the baseline at -3600 s, so the shift is 3000 s.
    noReset.resetAt.reset();
    EXPECT_EQ(scenario(at(-600), 120).comparison(noReset), C(S::RunOutShift{Seconds(3000)}));
}
