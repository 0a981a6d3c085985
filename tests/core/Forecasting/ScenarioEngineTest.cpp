/*
 * Tests ScenarioEngine, which turns a forecast's projected curve and the current reading into
 * "what if" scenarios for a change of effort level or Fast Mode, and which can swap default effort
 * ratios for ones measured from pairs of past readings. Helpers build an evenly rising three-point
 * curve and readings with a chosen effort and speed. The first tests check which scenarios appear,
 * in what order, and their labels, assumptions and scaled numbers. The observed tests build
 * reading histories around a fresh Codex reading and check when observedComparison accepts the
 * snapshot, which pairs it counts and how it pools them into a ratio. Every call passes kNow, so
 * freshness limits and UTC day boundaries are fixed.
 */
#include "core/Forecasting/ScenarioEngine.h"

#include "support/Readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

using Status = ForecastStatus;

// A forecast at `current` now whose curve rises evenly to `last` two hours later.
ForecastResult forecast(Provider provider, double current, double last, Status status = Status::safe) {
    ForecastResult f;
    f.provider = provider;
    f.windowKind = WindowKind::fiveHour;
    f.status = status;
    // The scenario tests scale the growth above this value: a curve ending at 60 from 40 gives 20
    // points to multiply by each ratio.
    f.currentUsedPercent = current;
    // The midpoint keeps the rise linear, so a scaled curve crosses 100 at a time that can be
    // worked out by hand, as RunOutOnTheScaledCurve does.
    f.projectedCurve = std::vector<ForecastCurvePoint>{
        {kNow, current}, {hoursFromNow(1), (current + last) / 2}, {hoursFromNow(2), last}};
    return f;
}

UsageSnapshot reading(Provider provider, std::optional<std::string> effort,
                      std::optional<std::string> speed = std::nullopt) {
    // Used percent is fixed at 40. DefaultEffortRatios expects scenarios for this reading to list
    // kNoAccount first and to use default ratios.
    UsageSnapshot s = Reading(provider, WindowKind::fiveHour).used(40);
    s.effortLevel = std::move(effort);
    s.speedMode = std::move(speed);
    return s;
}

// Keeps result order, so the comparisons check both which scenarios exist and how they are
// ordered.
std::vector<std::string> titles(const std::vector<ScenarioResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results)
        out.push_back(r.title);
    return out;
}

// These strings must match the engine's text exactly, because the tests compare whole assumption
// and reason strings.
const std::string kNoAccount = "No verified account scope for this reading.";
// Reason given when the history cannot support a measured ratio: each effort level needs three
// qualifying intervals, 1800 s of summed coverage and pairs on two distinct UTC days within 14
// days of kNow.
const std::string kNeedMore = "Need 3 comparable intervals, 30 minutes of coverage and 2 days for both "
                              "effort levels in the last 14 days.";
const std::string kComparable =
    "Assumes comparable work and that the baseline represents the current effort.";

} // namespace

// Each case must yield no scenarios: the grok and copilot providers, a forecast with status noData
// or limited, a missing or empty curve, growth of only 0.1 points, and a falling curve.
TEST(ScenarioEngine, GateGivesNothing) {
    struct Case {
        const char* name;
        ForecastResult f;
    };
    auto noCurve = forecast(Provider::codex, 40, 60);
    noCurve.projectedCurve.reset();
    auto emptyCurve = forecast(Provider::codex, 40, 60);
    // An optional that is engaged but empty is a separate case from a missing one, and both must
    // give nothing.
    emptyCurve.projectedCurve->clear();
    const Case cases[] = {
        {"grok", forecast(Provider::grok, 40, 60)},
        {"copilot", forecast(Provider::copilot, 40, 60)},
        {"no data", forecast(Provider::codex, 40, 60, Status::noData)},
        {"limited", forecast(Provider::claude, 40, 60, Status::limited)},
        {"no curve", noCurve},
        {"empty curve", emptyCurve},
        {"growth of exactly 0.1", forecast(Provider::codex, 0, 0.1)},
        {"falling curve", forecast(Provider::claude, 40, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            ScenarioEngine::scenarios(c.f, reading(c.f.provider, "high", "standard"), {}, kNow).empty());
    }
    // Growth of 0.2 passes, so the gate requires growth strictly above 0.1. Codex at high then
    // yields Lower, Higher and Fast Mode on.
    EXPECT_EQ(ScenarioEngine::scenarios(forecast(Provider::codex, 0, 0.2), reading(Provider::codex, "high"),
                                        {}, kNow)
                  .size(),
              3u);
}

// Claude's ladder runs low, medium, high, xhigh, max; Codex's runs low, medium, high, xhigh. Lower
// and Higher move one rung. Max jumps to the top only when the top is neither the Higher step nor
// the current level. At standard speed Codex adds Fast Mode on after Higher and before Max. Letter
// case is ignored and a missing effort is treated as high. An effort that is not on the ladder
// gives no effort scenarios, which leaves Codex with only the speed scenario.
TEST(ScenarioEngine, Ladders) {
    struct Case {
        Provider provider;
        std::optional<std::string> effort;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {Provider::claude, "max", {"Lower: xhigh"}},
        {Provider::claude, "xhigh", {"Lower: high", "Higher: max"}},
        {Provider::claude, "high", {"Lower: medium", "Higher: xhigh", "Max: max"}},
        {Provider::claude, "HIGH", {"Lower: medium", "Higher: xhigh", "Max: max"}},
        {Provider::claude, "medium", {"Lower: low", "Higher: high", "Max: max"}},
        {Provider::claude, "low", {"Higher: medium", "Max: max"}},
        {Provider::claude, std::nullopt, {"Lower: medium", "Higher: xhigh", "Max: max"}},
        {Provider::claude, "ultra", {}},
        {Provider::claude, "", {}},
        {Provider::codex, "low", {"Higher: medium", "Fast Mode on", "Max: xhigh"}},
        {Provider::codex, "medium", {"Lower: low", "Higher: high", "Fast Mode on", "Max: xhigh"}},
        {Provider::codex, "high", {"Lower: medium", "Higher: xhigh", "Fast Mode on"}},
        {Provider::codex, "xhigh", {"Lower: high", "Fast Mode on"}},
        {Provider::codex, "minimal", {"Fast Mode on"}},
        {Provider::codex, "max", {"Fast Mode on"}},
        {Provider::codex, std::nullopt, {"Lower: medium", "Higher: xhigh", "Fast Mode on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawString(c.provider) + " " + c.effort.value_or("(none)"));
        const auto results = ScenarioEngine::scenarios(forecast(c.provider, 40, 60),
                                                       reading(c.provider, c.effort, "standard"), {}, kNow);
        EXPECT_EQ(titles(results), c.titles);
        for (const auto& r : results) {
            // Every scenario here rests on default ratios, so each reports low confidence.
            EXPECT_EQ(r.confidence, SourceConfidence::low);
            // Fast Mode scenarios carry no effortTier. Every other title must end in the tier it
            // stores, e.g. "Higher: xhigh" with effortTier "xhigh".
            const bool effort = r.title.find("Fast Mode") == std::string::npos;
            EXPECT_EQ(r.effortTier.has_value(), effort);
            if (effort) {
                EXPECT_EQ(r.title, r.title.substr(0, r.title.find(':')) + ": " + *r.effortTier);
            }
        }
    }
}

// Default ratios divide per-tier weights. The cases imply Claude low 0.55, medium 0.75, high 1,
// xhigh 1.3, max 1.6, and Codex low 0.6, medium 0.8, high 1. The projection is current + growth ×
// ratio, and the saving is (1 − ratio) × growth, negative when burn rises. For Claude medium to
// low: 0.55 / 0.75 = 0.733, shown as 0.73×, and 40 + 14.67 = 54.67 is shown as ~55%. For Codex low
// to medium: 0.8 / 0.6 = 1.333, giving 66.67, shown as ~67%.
TEST(ScenarioEngine, DefaultEffortRatios) {
    struct Case {
        Provider provider;
        std::string effort;
        std::string title;
        double ratio;
        const char* label;
        const char* description;
    };
    // Current use 40, curve ending at 60: 20 points of growth to scale.
    const Case cases[] = {
        {Provider::claude, "high", "Lower: medium", 0.75, "Default \u00b7 0.75\u00d7 burn",
         "Lower to medium effort: ~55% used at reset"},
        {Provider::claude, "high", "Higher: xhigh", 1.3, "Default \u00b7 1.30\u00d7 burn",
         "Higher to xhigh effort: ~66% used at reset"},
        {Provider::claude, "high", "Max: max", 1.6, "Default \u00b7 1.60\u00d7 burn",
         "Max to max effort: ~72% used at reset"},
        {Provider::claude, "medium", "Lower: low", 0.55 / 0.75, "Default \u00b7 0.73\u00d7 burn",
         "Lower to low effort: ~55% used at reset"},
        {Provider::codex, "medium", "Higher: high", 1.25, "Default \u00b7 1.25\u00d7 burn",
         "Higher to high effort: ~65% used at reset"},
        {Provider::codex, "low", "Higher: medium", 0.8 / 0.6, "Default \u00b7 1.33\u00d7 burn",
         "Higher to medium effort: ~67% used at reset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto results = ScenarioEngine::scenarios(forecast(c.provider, 40, 60),
                                                       reading(c.provider, c.effort, "standard"), {}, kNow);
        // Scenarios are found by title because their positions differ between ladders.
        auto it =
            std::find_if(results.begin(), results.end(), [&](const auto& r) { return r.title == c.title; });
        // Stops before dereferencing when the expected scenario is missing.
        ASSERT_NE(it, results.end());
        EXPECT_EQ(it->evidenceLabel, c.label);
        EXPECT_EQ(it->description, c.description);
        EXPECT_NEAR(*it->projectedUsedAtReset, 40 + 20 * c.ratio, 1e-9);
        EXPECT_NEAR(*it->estimatedSavingPercent, (1 - c.ratio) * 20, 1e-9);
        // None of these scaled curves reaches 100, so there is no run-out time.
        EXPECT_EQ(it->runOutAt, std::nullopt);
    }

    // The whole lower scenario once, assumptions included.
    const auto results = ScenarioEngine::scenarios(forecast(Provider::claude, 40, 60),
                                                   reading(Provider::claude, "high"), {}, kNow);
    // Built field by field so that operator== checks every member, including the assumption order:
    // account reason, default ratio note, comparable-work caveat.
    ScenarioResult lower;
    lower.title = "Lower: medium";
    lower.description = "Lower to medium effort: ~55% used at reset";
    // 40 + 20 × 0.75 = 55, and the saving is 20 − 15 = 5 points.
    lower.projectedUsedAtReset = 55;
    lower.estimatedSavingPercent = 5;
    lower.confidence = SourceConfidence::low;
    lower.assumptions = {kNoAccount,
                         "Default effort ratio: 0.75\u00d7 future usage. Not measured from your history.",
                         kComparable};
    lower.evidenceLabel = "Default \u00b7 0.75\u00d7 burn";
    lower.effortTier = "medium";
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0], lower);
}

// Unknown effort and mixed session settings each append a newline-separated line to every evidence
// label. With an account set, the first assumption is the observed-comparison reason instead of
// kNoAccount. An assumed high effort adds a fourth assumption at the end.
TEST(ScenarioEngine, AssumedAndMixedSettingsAreLabelled) {
    struct Case {
        const char* name;
        UsageSnapshot snapshot;
        std::string labelTail;
        std::string firstAssumption;
        bool assumedHigh;
    };
    UsageSnapshot mixed = reading(Provider::claude, "high");
    mixed.accountKey = "acct";
    mixed.modelId = "claude-opus-4-8";
    // A metadata source with the .mixed suffix gives both the mixed-settings label line and the
    // mixed reason.
    mixed.metadataSource = "claude.transcript.mixed";
    UsageSnapshot both = mixed;
    // With unknown effort and mixed settings together, the first assumption is the effort reason,
    // so that check comes before the mixed one.
    both.effortLevel.reset();
    const Case cases[] = {
        {"effort unknown", reading(Provider::claude, std::nullopt), "\nAssumes high effort", kNoAccount,
         true},
        {"mixed sessions", mixed, "\nMixed session settings",
         "Recent sessions do not share one verified model, effort and speed context.", false},
        {"both", both, "\nAssumes high effort\nMixed session settings", "Current effort is unknown.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto results =
            ScenarioEngine::scenarios(forecast(Provider::claude, 40, 60), c.snapshot, {}, kNow);
        // Each case gets the ladder from high, including the one whose effort is missing and is
        // assumed high.
        ASSERT_EQ(titles(results), (std::vector<std::string>{"Lower: medium", "Higher: xhigh", "Max: max"}));
        for (const auto& r : results) {
            EXPECT_TRUE(r.evidenceLabel.ends_with(c.labelTail)) << r.evidenceLabel;
            ASSERT_GE(r.assumptions.size(), 3u);
            EXPECT_EQ(r.assumptions.front(), c.firstAssumption);
            // The comparable-work caveat stays third whatever comes before it.
            EXPECT_EQ(r.assumptions[2], kComparable);
            EXPECT_EQ(r.assumptions.size(), c.assumedHigh ? 4u : 3u);
            if (c.assumedHigh) {
                EXPECT_EQ(r.assumptions.back(), "Current effort unknown; assumed high.");
            }
        }
    }
}

// A speed containing "fast" in any letter case counts as Fast Mode. Turning it off scales growth
// by the inverse of its multiplier: 2.0 for the gpt-5.4 variant and for an unrecognised fast name,
// 2.5 for the gpt-5.5 one. So 1 / 2.5 = 0.4 gives 40 + 8 = 48. Standard, missing or unrecognised
// speeds offer Fast Mode on at 2.5, giving 40 + 50 = 90. Missing and unrecognised speeds also add
// the assumed-standard label line and an extra assumption.
TEST(ScenarioEngine, FastMode) {
    struct Case {
        std::optional<std::string> speed;
        const char* title;
        double ratio;
        std::string description;
        std::string label;
        std::vector<std::string> assumptions;
    };
    const std::string unknownLine = "Current speed is unknown; assumes standard speed.";
    const Case cases[] = {
        {"fast-gpt-5.4",
         "Fast Mode off",
         0.5,
         "Turning Fast Mode off: ~50% used at reset",
         "Default speed estimate",
         {"Assumes Fast Mode ~2.0\u00d7 the standard burn. Not measured from your history."}},
        {"FAST-GPT-5.5",
         "Fast Mode off",
         0.4,
         "Turning Fast Mode off: ~48% used at reset",
         "Default speed estimate",
         {"Assumes Fast Mode ~2.5\u00d7 the standard burn. Not measured from your history."}},
        {"unknown-fast",
         "Fast Mode off",
         0.5,
         "Turning Fast Mode off: ~50% used at reset",
         "Default speed estimate",
         {"Assumes Fast Mode ~2.0\u00d7 the standard burn. Not measured from your history."}},
        {"standard",
         "Fast Mode on",
         2.5,
         "Switching to Fast Mode: ~90% used at reset",
         "Default speed estimate",
         {"Assumes Fast Mode ~2.5\u00d7 the standard burn. Not measured from your history."}},
        {std::nullopt,
         "Fast Mode on",
         2.5,
         "Switching to Fast Mode: ~90% used at reset",
         "Default speed estimate\nAssumes standard speed",
         {"Assumes Fast Mode ~2.5\u00d7 the standard burn. Not measured from your history.", unknownLine}},
        {"warp",
         "Fast Mode on",
         2.5,
         "Switching to Fast Mode: ~90% used at reset",
         "Default speed estimate\nAssumes standard speed",
         {"Assumes Fast Mode ~2.5\u00d7 the standard burn. Not measured from your history.", unknownLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed.value_or("(none)"));
        const auto results = ScenarioEngine::scenarios(
            forecast(Provider::codex, 40, 60), reading(Provider::codex, "minimal", c.speed), {}, kNow);
        // "minimal" is off the Codex ladder, so the speed scenario is the only result.
        ASSERT_EQ(results.size(), 1u);
        const ScenarioResult& r = results[0];
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.description, c.description);
        EXPECT_EQ(r.evidenceLabel, c.label);
        EXPECT_EQ(r.assumptions, c.assumptions);
        EXPECT_NEAR(*r.projectedUsedAtReset, 40 + 20 * c.ratio, 1e-9);
        EXPECT_NEAR(*r.estimatedSavingPercent, (1 - c.ratio) * 20, 1e-9);
        EXPECT_EQ(r.effortTier, std::nullopt);
        EXPECT_EQ(r.confidence, SourceConfidence::low);
    }
}

// The run-out time comes from the curve with its growth scaled, not the raw curve, interpolated
// linearly between the points on either side of 100. For last = 64 the scaled points are 40, 70
// and 100, and reaching exactly 100 at the final point gives no run-out time.
TEST(ScenarioEngine, RunOutOnTheScaledCurve) {
    struct Case {
        const char* name;
        double last; // curve end at +2h from 40 now
        std::optional<double> runOutHours;
    };
    // Fast Mode on scales the growth by 2.5.
    const Case cases[] = {
        {"stays below 100", 60, std::nullopt},
        {"reaches 100 exactly at the last point", 64, std::nullopt},
        {"crosses between the last two points", 80, 1.2}, // 40, 90, 140: 100 at 1h + 0.2h
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At minimal effort and standard speed the single result is Fast Mode on, with growth
        // scaled by 2.5.
        const auto results = ScenarioEngine::scenarios(
            forecast(Provider::codex, 40, c.last), reading(Provider::codex, "minimal", "standard"), {}, kNow);
        ASSERT_EQ(results.size(), 1u);
        if (!c.runOutHours) {
            EXPECT_EQ(results[0].runOutAt, std::nullopt);
        } else {
            ASSERT_TRUE(results[0].runOutAt);
            // The expected value is compared in seconds: 1.2 hours is 4320 s.
            EXPECT_NEAR(secondsBetween(kNow, *results[0].runOutAt), *c.runOutHours * 3600, 1e-3);
        }
    }
}

// ---- Observed paces ----

namespace {

// A Codex reading the observed comparison accepts as the current one.
UsageSnapshot liveCodex() {
    // The reading is 30 s old and its settings 60 s old, both inside the one-hour limit probed by
    // SnapshotChecks. Its effort is medium, which ScenarioUsesTheMeasuredRatio uses as the
    // baseline.
    UsageSnapshot s = Reading(Provider::codex, WindowKind::fiveHour)
                          .at(secondsFromNow(-30))
                          .used(40)
                          .resetsInHours(3)
                          .windowMinutes(300)
                          .account("acct")
                          .limitId("codex")
                          .source("codex.app-server");
    // WhichPairsCount shows a pair is counted only when model, speed, limit, plan, window length,
    // metadata and quota source match across it.
    s.modelId = "gpt-5.5";
    s.effortLevel = "medium";
    s.speedMode = "standard";
    s.planType = "pro";
    s.metadataSource = "codex.turn-context";
    s.metadataAt = secondsFromNow(-60);
    return s;
}

// Two neighbouring readings `seconds` apart, starting `startHours` from now, rising from `from` to `to`.
struct Interval {
    double startHours;
    double seconds;
    double from;
    double to;
    // Effort is compared without regard to letter case. Both readings of a pair share it unless a
    // mutation changes one.
    const char* effort;
};

using Mutation = std::function<void(UsageSnapshot& first, UsageSnapshot& second)>;

// Each interval becomes two consecutive readings copied from liveCodex, so they differ only in
// time, used percent and effort. Each reading's settings time trails it by 30 s.
std::vector<UsageSnapshot> history(const std::vector<Interval>& intervals, const Mutation& mutateFirst = {}) {
    std::vector<UsageSnapshot> out;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const Interval& in = intervals[i];
        UsageSnapshot first = liveCodex();
        first.timestamp = hoursFromNow(in.startHours);
        first.metadataAt = addSeconds(first.timestamp, -30);
        first.usedPercent = in.from;
        // The reset lies 4 hours after the first reading, later than any second reading tested,
        // and both readings share it because the second is copied from the first.
        first.resetAt = addSeconds(first.timestamp, 4 * 3600);
        first.effortLevel = in.effort;
        UsageSnapshot second = first;
        second.timestamp = addSeconds(first.timestamp, in.seconds);
        second.metadataAt = addSeconds(second.timestamp, -30);
        second.usedPercent = in.to;
        // Only the first pair can be altered, and baseIntervals makes it a medium one, so
        // rejecting it leaves medium one interval short of three.
        if (i == 0 && mutateFirst)
            mutateFirst(first, second);
        out.push_back(first);
        out.push_back(second);
    }
    return out;
}

// Three medium intervals of 900 s rising 2 points and three high ones rising 3, each on two UTC days
// (kNow is 08:53 UTC): high burns 1.5 times as fast.
std::vector<Interval> baseIntervals() {
    // Pooled rates: medium rises 6 points over 2700 s and high 9 over 2700 s, so the ratio is 9 /
    // 6 = 1.5. The medium starts fall on kNow's UTC day and the day before; the high starts fall
    // on kNow's day and two days before.
    return {
        {-3, 900, 10, 12, "medium"}, {-30, 900, 20, 22, "medium"}, {-32, 900, 30, 32, "medium"},
        {-5, 900, 10, 13, "high"},   {-34, 900, 20, 23, "high"},   {-36, 900, 30, 33, "high"},
    };
}

} // namespace

// Each case breaks one property of the fresh reading, and the reason names the failed check.
// Account, model and speed count as unknown when missing or empty. The metadata source must be a
// fresh observed one, so configuration, mixed or configured-speed sources fail. Readings and
// settings may be up to 3600 s old but not in the future. A codex.session quota source or low
// confidence counts as stale.
TEST(ScenarioEngineObserved, SnapshotChecks) {
    struct Case {
        const char* name;
        std::function<void(UsageSnapshot&)> change;
        std::string reason;
    };
    const std::string stale = "The quota reading is stale or not an eligible live source.";
    const std::string notFresh =
        "No fresh observed session settings. Configuration defaults do not count as observations.";
    const Case cases[] = {
        {"no account", [](auto& s) { s.accountKey.reset(); }, kNoAccount},
        {"empty account", [](auto& s) { s.accountKey = ""; }, kNoAccount},
        {"no model", [](auto& s) { s.modelId.reset(); }, "Current model is unknown."},
        {"empty model", [](auto& s) { s.modelId = ""; }, "Current model is unknown."},
        {"no effort", [](auto& s) { s.effortLevel.reset(); }, "Current effort is unknown."},
        {"no speed", [](auto& s) { s.speedMode.reset(); }, "Current speed mode is unknown."},
        {"empty speed", [](auto& s) { s.speedMode = ""; }, "Current speed mode is unknown."},
        {"mixed", [](auto& s) { s.metadataSource = "codex.turn-context.mixed"; },
         "Recent sessions do not share one verified model, effort and speed context."},
        {"configured speed", [](auto& s) { s.metadataSource = "codex.turn-context.configured-speed"; },
         "Speed comes from configuration, not these turns. Per-session overrides are not verified."},
        {"configuration", [](auto& s) { s.metadataSource = "codex.config"; }, notFresh},
        {"no metadata source", [](auto& s) { s.metadataSource.reset(); }, notFresh},
        {"settings over an hour old", [](auto& s) { s.metadataAt = secondsFromNow(-3601); }, notFresh},
        {"settings from the future", [](auto& s) { s.metadataAt = secondsFromNow(1); }, notFresh},
        {"no settings time", [](auto& s) { s.metadataAt.reset(); }, notFresh},
        {"session source", [](auto& s) { s.source = "codex.session"; }, stale},
        {"reading over an hour old", [](auto& s) { s.timestamp = secondsFromNow(-3601); }, stale},
        {"reading from the future", [](auto& s) { s.timestamp = secondsFromNow(1); }, stale},
        {"low confidence", [](auto& s) { s.sourceConfidence = SourceConfidence::low; }, stale},
        {"an hour old is still live", [](auto& s) { s.timestamp = secondsFromNow(-3600); },
         "Recent comparable effort paces are available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsageSnapshot s = liveCodex();
        c.change(s);
        const auto result =
            ScenarioEngine::observedComparison("high", s, referencesTo(history(baseIntervals())), kNow);
        EXPECT_EQ(result.reason, c.reason);
        // Only the passing reason comes with a ratio; every rejection leaves it empty.
        EXPECT_EQ(result.ratio.has_value(), c.reason == "Recent comparable effort paces are available.");
    }
}

// A Claude reading passes without a speed mode when its settings come from the statusline or a
// transcript. It then reaches the history check, which an empty reference list fails with
// kNeedMore. A Codex metadata source on a Claude reading counts as no fresh observation.
TEST(ScenarioEngineObserved, ClaudeNeedsNoSpeedMode) {
    UsageSnapshot s = liveCodex();
    s.provider = Provider::claude;
    s.speedMode.reset();
    s.source = "claude.oauth";
    s.metadataSource = "claude.statusline";
    EXPECT_EQ(ScenarioEngine::observedComparison("high", s, {}, kNow).reason, kNeedMore);
    s.metadataSource = "claude.transcript";
    EXPECT_EQ(ScenarioEngine::observedComparison("high", s, {}, kNow).reason, kNeedMore);
    s.metadataSource = "codex.turn-context"; // another provider's observed source
    EXPECT_EQ(ScenarioEngine::observedComparison("high", s, {}, kNow).reason,
              "No fresh observed session settings. Configuration defaults do not count as observations.");
}

// Medium has exactly three intervals, so a rejected first pair turns the result into kNeedMore.
// Counted pairs are 60 to 900 s apart and rise at least 1 point. Their values lie in [0, 100).
// They share every setting and a reset that comes after the second reading. Their settings time is
// at most an hour before each reading and never after it. They fall between exactly 14 days ago
// and now.
TEST(ScenarioEngineObserved, WhichPairsCount) {
    struct Case {
        const char* name;
        Mutation change; // applied to the first medium interval; medium has no interval to spare
        bool counts;
    };
    // Moving the settings time with the reading keeps the 30 s lag, so only the property under
    // test changes.
    auto shift = [](UsageSnapshot& s, double seconds) {
        s.timestamp = addSeconds(s.timestamp, seconds);
        s.metadataAt = addSeconds(*s.metadataAt, seconds);
    };
    const Case cases[] = {
        {"unchanged", [](auto&, auto&) {}, true},
        {"60 s apart", [&](auto&, auto& b) { shift(b, 60 - 900); }, true},
        {"59 s apart", [&](auto&, auto& b) { shift(b, 59 - 900); }, false},
        {"901 s apart", [&](auto&, auto& b) { shift(b, 1); }, false},
        {"rise of 1.0", [](auto& a, auto& b) { a.usedPercent = 10, b.usedPercent = 11; }, true},
        {"rise of 0.9", [](auto& a, auto& b) { a.usedPercent = 10, b.usedPercent = 10.9; }, false},
        {"first below 0", [](auto& a, auto&) { a.usedPercent = -1; }, false},
        {"second at 100", [](auto& a, auto& b) { a.usedPercent = 98, b.usedPercent = 100; }, false},
        {"second not finite", [](auto&, auto& b) { b.usedPercent = NAN; }, false},
        {"other model", [](auto&, auto& b) { b.modelId = "gpt-5.4"; }, false},
        {"other speed", [](auto& a, auto&) { a.speedMode = "fast-gpt-5.5"; }, false},
        {"other limit", [](auto&, auto& b) { b.limitId = "other"; }, false},
        {"other plan", [](auto&, auto& b) { b.planType = "plus"; }, false},
        {"other window length", [](auto& a, auto&) { a.windowDurationMins = 301; }, false},
        {"other metadata source", [](auto&, auto& b) { b.metadataSource = "codex.config"; }, false},
        {"other quota source", [](auto&, auto& b) { b.source = "codex.session"; }, false},
        {"low confidence", [](auto& a, auto&) { a.sourceConfidence = SourceConfidence::low; }, false},
        {"settings an hour before the reading",
         [](auto&, auto& b) { b.metadataAt = addSeconds(b.timestamp, -3600); }, true},
        {"settings older than an hour", [](auto&, auto& b) { b.metadataAt = addSeconds(b.timestamp, -3601); },
         false},
        {"settings after the reading", [](auto& a, auto&) { a.metadataAt = addSeconds(a.timestamp, 1); },
         false},
        {"no settings time", [](auto& a, auto&) { a.metadataAt.reset(); }, false},
        {"reset times differ", [](auto&, auto& b) { b.resetAt = addSeconds(*b.resetAt, 1); }, false},
        {"second without reset", [](auto&, auto& b) { b.resetAt.reset(); }, false},
        {"first without reset", [](auto& a, auto&) { a.resetAt.reset(); }, false},
        {"second at the reset", [](auto& a, auto& b) { a.resetAt = b.resetAt = b.timestamp; }, false},
        {"effort in other letter case", [](auto&, auto& b) { b.effortLevel = "MEDIUM"; }, true},
        {"effort changed", [](auto&, auto& b) { b.effortLevel = "high"; }, false},
        {"no effort", [](auto& a, auto&) { a.effortLevel.reset(); }, false},
        {"other account", [](auto& a, auto&) { a.accountKey = "other"; }, false},
        {"no account", [](auto&, auto& b) { b.accountKey.reset(); }, false},
        {"other window", [](auto& a, auto&) { a.windowKind = WindowKind::sevenDay; }, false},
        {"other provider", [](auto& a, auto&) { a.provider = Provider::claude; }, false},
        {"older than 14 days", [&](auto& a, auto&) { shift(a, -14 * 86400.0); }, false},
        {"exactly 14 days old",
         [&](auto& a, auto& b) {
             // 1,209,600 s is 14 × 86,400. Shifting both readings by the same amount puts the
             // first exactly at the 14-day edge and leaves the gap unchanged.
             const double by = secondsBetween(a.timestamp, secondsFromNow(-1'209'600));
             shift(a, by), shift(b, by);
         },
         true},
        {"after now", [&](auto& a, auto& b) { shift(a, 4 * 3600), shift(b, 4 * 3600); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ScenarioEngine::observedComparison(
            "high", liveCodex(), referencesTo(history(baseIntervals(), c.change)), kNow);
        EXPECT_EQ(result.ratio.has_value(), c.counts) << result.reason;
        if (c.counts) {
            EXPECT_EQ(result.reason, "Recent comparable effort paces are available.");
        } else {
            EXPECT_EQ(result.reason, kNeedMore);
        }
    }
}

// High stays three 600 s intervals rising 3 points, so it pools 9 points over 1800 s while the
// medium cases vary. Coverage of exactly 1800 s passes and 1799 s fails. Three intervals all on
// kNow's UTC day fail the two-day rule. Two intervals fail the count even with 1800 s of coverage.
TEST(ScenarioEngineObserved, RateNeedsThreeIntervalsTwoDaysAndHalfAnHour) {
    struct Case {
        const char* name;
        std::vector<Interval> medium;
        std::optional<double> ratio;
    };
    const std::vector<Interval> high = {
        {-5, 600, 10, 13, "high"}, {-34, 600, 20, 23, "high"}, {-36, 600, 30, 33, "high"}};
    const Case cases[] = {
        {"three 600 s intervals on two days",
         {{-3, 600, 10, 12, "medium"}, {-30, 600, 20, 22, "medium"}, {-32, 600, 30, 32, "medium"}},
         1.5},
        {"the same on one day",
         {{-3, 600, 10, 12, "medium"}, {-4, 600, 20, 22, "medium"}, {-6, 600, 30, 32, "medium"}},
         std::nullopt},
        {"two intervals", {{-3, 900, 10, 12, "medium"}, {-30, 900, 20, 22, "medium"}}, std::nullopt},
        {"29 minutes 59 seconds",
         {{-3, 600, 10, 12, "medium"}, {-30, 600, 20, 22, "medium"}, {-32, 599, 30, 32, "medium"}},
         std::nullopt},
        // Rises and seconds are summed before dividing: 6 points over 1800 s against 9 over 1800 s.
        {"uneven intervals",
         {{-3, 300, 10, 11, "medium"}, {-30, 900, 20, 24, "medium"}, {-32, 600, 30, 31, "medium"}},
         1.5},
        {"a level with no intervals", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Interval> all = c.medium;
        all.insert(all.end(), high.begin(), high.end());
        const auto result =
            ScenarioEngine::observedComparison("high", liveCodex(), referencesTo(history(all)), kNow);
        // The reason is printed on failure to show which gate rejected the history.
        ASSERT_EQ(result.ratio.has_value(), c.ratio.has_value()) << result.reason;
        if (c.ratio) {
            EXPECT_NEAR(*result.ratio, *c.ratio, 1e-12);
        }
    }
}

// liveCodex has a verified account and medium effort, so each effort step is measured against
// medium where the history allows. Only high has intervals besides medium, so Higher uses the
// measured 1.5 while Lower keeps its default.
TEST(ScenarioEngineObserved, ScenarioUsesTheMeasuredRatio) {
    const auto results = ScenarioEngine::scenarios(forecast(Provider::codex, 40, 60), liveCodex(),
                                                   referencesTo(history(baseIntervals())), kNow);
    ASSERT_EQ(titles(results),
              (std::vector<std::string>{"Lower: low", "Higher: high", "Fast Mode on", "Max: xhigh"}));

    // Measured: high burns 1.5 times medium.
    const ScenarioResult& higher = results[1];
    // A measured scenario's label and assumptions replace the default-ratio note and the account
    // line.
    EXPECT_EQ(higher.evidenceLabel, "Observed pace \u00b7 estimate");
    EXPECT_EQ(
        higher.assumptions,
        (std::vector<std::string>{"Uses recent observed quota burn per hour for both effort levels, with the "
                                  "same account, model, speed and quota.",
                                  "Assumes comparable work and that the baseline represents the current "
                                  "effort. Workload differences can affect the result."}));
    // 40 + 20 × 1.5 = 70, and the saving is (1 − 1.5) × 20 = −10, negative because burn rises.
    EXPECT_NEAR(*higher.projectedUsedAtReset, 70, 1e-9);
    EXPECT_NEAR(*higher.estimatedSavingPercent, -10, 1e-9);
    EXPECT_EQ(higher.description, "Higher to high effort: ~70% used at reset");

    // Not measured: the table's 0.6 / 0.8, with the reason first.
    const ScenarioResult& lower = results[0];
    // With no low intervals, the default 0.6 / 0.8 = 0.75 applies, and the failed measurement's
    // reason leads the assumptions.
    EXPECT_EQ(lower.evidenceLabel, "Default \u00b7 0.75\u00d7 burn");
    ASSERT_FALSE(lower.assumptions.empty());
    EXPECT_EQ(lower.assumptions.front(), kNeedMore);
    // 40 + 20 × 0.75 = 55.
    EXPECT_NEAR(*lower.projectedUsedAtReset, 55, 1e-9);
}
