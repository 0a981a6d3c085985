/*
 * Builds what-if scenarios for a Claude or Codex forecast: one effort step lower, one higher, the
 * top level, and for Codex a Fast Mode toggle, each scaling the forecast's projected growth by a
 * ratio. An effort ratio comes from observedComparison() when the account's own last 14 days hold
 * enough qualifying intervals at both levels. Otherwise it is the default table value divided by
 * the current level's multiplier. observedComparison() first rejects the snapshot through
 * snapshotProblem(), then pairs neighbouring readings that intervalKey() accepts and sums rise,
 * seconds, interval count and distinct days per effort level. Every scenario is marked low
 * confidence.
 */
#include "core/Forecasting/ScenarioEngine.h"

#include "core/Forecasting/ForecastEngine.h"
#include "core/Models/ScenarioMultipliers.h"
#include "core/Platform/Text.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <string_view>

namespace lumetra::ScenarioEngine {

namespace {

using NumberFormatting::fixed;
using NumberFormatting::percent;

// Ordered lowest to highest; a level's neighbours here become its lower and higher scenarios.
// Codex has no "max".
constexpr std::array<std::string_view, 5> kClaudeLadder{"low", "medium", "high", "xhigh", "max"};
constexpr std::array<std::string_view, 4> kCodexLadder{"low", "medium", "high", "xhigh"};

constexpr double kOneHour = 3600;        // seconds
constexpr double kLookBack = 1'209'600;  // 14 days
constexpr double kShortestInterval = 60; // seconds
constexpr double kLongestInterval = 900; // seconds
constexpr double kMinimumRise = 1.0;     // points
// rateOf() needs all of these per effort level: 3 intervals, 2 distinct days and 1800 s of
// coverage.
constexpr int kMinimumIntervals = 3;
constexpr std::size_t kMinimumDays = 2;
constexpr double kMinimumCoverage = 1800; // seconds

std::span<const std::string_view> ladder(Provider provider) {
    if (provider == Provider::claude)
        return kClaudeLadder;
    return kCodexLadder;
}

// Any provider other than Claude reads the Codex table; scenarios() only reaches this for Claude
// or Codex.
const std::map<std::string, double>& effortTable(Provider provider) {
    return provider == Provider::claude ? ScenarioMultipliers::claudeEffort()
                                        : ScenarioMultipliers::codexEffort();
}

// Only exact source strings count, so "codex.turn-context.configured-speed" fails here;
// snapshotProblem() reports it with its own message first.
bool isObservedSource(Provider provider, const std::optional<std::string>& metadataSource) {
    if (!metadataSource)
        return false;
    if (provider == Provider::codex)
        return *metadataSource == "codex.turn-context";
    if (provider == Provider::claude)
        return *metadataSource == "claude.transcript" || *metadataSource == "claude.statusline";
    return false;
}

// Settings observed in real turns shortly before `at`.
bool freshMetadata(const UsageSnapshot& s, Date at) {
    // Metadata stamped after `at`, or more than an hour before it, is not fresh.
    if (!isObservedSource(s.provider, s.metadataSource) || !s.metadataAt)
        return false;
    const double age = secondsBetween(*s.metadataAt, at);
    return age >= 0 && age <= kOneHour;
}

bool validMetadata(const UsageSnapshot& snapshot, Date at) {
    return freshMetadata(snapshot, at);
}

bool isMixed(const std::optional<std::string>& metadataSource) {
    return metadataSource && Text::endsWith(*metadataSource, ".mixed");
}

bool emptyOrAbsent(const std::optional<std::string>& text) {
    return !text || text->empty();
}

std::vector<std::string> assumptions(bool effortAssumed) {
    std::vector<std::string> lines{
        "Assumes comparable work and that the baseline represents the current effort."};
    if (effortAssumed)
        lines.push_back("Current effort unknown; assumed high.");
    return lines;
}

// Checks run in order and the first failure becomes the message; none means the snapshot may be
// compared. Speed mode is required only outside Claude.
std::optional<std::string> snapshotProblem(const UsageSnapshot& s, Date now) {
    if (emptyOrAbsent(s.accountKey))
        return "No verified account scope for this reading.";
    if (emptyOrAbsent(s.modelId))
        return "Current model is unknown.";
    if (!s.effortLevel)
        return "Current effort is unknown.";
    if (s.provider != Provider::claude && emptyOrAbsent(s.speedMode))
        return "Current speed mode is unknown.";
    if (isMixed(s.metadataSource))
        return "Recent sessions do not share one verified model, effort and speed context.";
    // Comparing the optional to a string is false when the source is absent.
    if (s.metadataSource == "codex.turn-context.configured-speed")
        return "Speed comes from configuration, not these turns. Per-session overrides are not verified.";
    if (!validMetadata(s, now))
        return "No fresh observed session settings. Configuration defaults do not count as observations.";
    const bool liveSource =
        s.source == "codex.app-server" || s.source == "claude.statusline" || s.source == "claude.oauth";
    const double age = secondsBetween(s.timestamp, now);
    // The reading itself must come from a live source, be at most an hour old and not dated in the
    // future.
    if (!liveSource || age < 0 || age > kOneHour || s.sourceConfidence == SourceConfidence::low)
        return "The quota reading is stale or not an eligible live source.";
    return std::nullopt;
}

// The effort level of a pair of neighbouring readings that measure one stretch of work under the
// snapshot's own conditions; none when the pair does not qualify.
std::optional<std::string> intervalKey(const UsageSnapshot& first, const UsageSnapshot& second,
                                       const UsageSnapshot& snapshot) {
    // Only gaps of 60 to 900 s qualify; equal timestamps from sorting therefore never pair.
    const double seconds = secondsBetween(first.timestamp, second.timestamp);
    if (seconds < kShortestInterval || seconds > kLongestInterval)
        return std::nullopt;
    for (const UsageSnapshot* r : {&first, &second}) {
        // Freshness is judged at each reading's own time, not at `now`, so older history still
        // qualifies.
        if (r->source != snapshot.source || !freshMetadata(*r, r->timestamp))
            return std::nullopt;
        if (!snapshot.metadataSource || r->metadataSource != snapshot.metadataSource)
            return std::nullopt;
        if (r->sourceConfidence == SourceConfidence::low || r->modelId != snapshot.modelId)
            return std::nullopt;
        if (r->speedMode != snapshot.speedMode || r->limitId != snapshot.limitId ||
            r->planType != snapshot.planType || r->windowDurationMins != snapshot.windowDurationMins)
            return std::nullopt;
        if (!r->effortLevel || !std::isfinite(r->usedPercent))
            return std::nullopt;
    }
    // Both inside one quota window: a reset between them would make the rise meaningless.
    if (!first.resetAt || second.resetAt != first.resetAt || !(second.timestamp < *first.resetAt))
        return std::nullopt;
    // Effort is compared case-insensitively, and keys are stored lowercased to match the
    // lowercased lookups at 788 and 789.
    std::string key = Text::lowercased(*first.effortLevel);
    if (Text::lowercased(*second.effortLevel) != key)
        return std::nullopt;
    // A pair needs a rise of at least 1 point, a start of 0 or more, and an end below 100. For
    // example, 20→20.5 is rejected while 20→21 is kept.
    if (first.usedPercent < 0 || second.usedPercent >= 100 ||
        second.usedPercent - first.usedPercent < kMinimumRise)
        return std::nullopt;
    return key;
}

// Sums for one effort level; `days` holds day numbers since the Unix epoch.
struct Pace {
    double rise = 0;
    double seconds = 0;
    int intervals = 0;
    std::set<long long> days;
};

// Gives points per second. Three 600 s intervals rising 2 points each give 6/1800 ≈ 0.0033.
std::optional<double> rateOf(const std::map<std::string, Pace>& paces, const std::string& key) {
    auto it = paces.find(key);
    if (it == paces.end())
        return std::nullopt;
    const Pace& p = it->second;
    if (p.intervals < kMinimumIntervals || p.days.size() < kMinimumDays || p.seconds < kMinimumCoverage ||
        !(p.rise > 0))
        return std::nullopt;
    return p.rise / p.seconds;
}

// Each shown line is appended after a newline, in the order given.
std::string withLines(std::string text, std::initializer_list<std::pair<bool, const char*>> lines) {
    for (const auto& [shown, line] : lines)
        if (shown)
            text += std::string("\n") + line;
    return text;
}

} // namespace

ObservedComparison observedComparison(const std::string& target, const UsageSnapshot& snapshot,
                                      ReadingView history, Date now) {
    if (auto problem = snapshotProblem(snapshot, now))
        return {std::nullopt, *problem};

    std::vector<const UsageSnapshot*> readings;
    for (const UsageSnapshot* reading : history) {
        const UsageSnapshot& r = *reading;
        // Readings without an account key are dropped, even if the snapshot's key matched.
        if (r.provider != snapshot.provider || r.windowKind != snapshot.windowKind || !r.accountKey ||
            r.accountKey != snapshot.accountKey)
            continue;
        const double age = secondsBetween(r.timestamp, now);
        if (age < 0 || age > kLookBack)
            continue;
        readings.push_back(reading);
    }
    // Pairs are taken between neighbours in time, so the history must be sorted first; stable_sort
    // keeps input order on ties.
    std::stable_sort(readings.begin(), readings.end(), [](const UsageSnapshot* a, const UsageSnapshot* b) {
        return a->timestamp < b->timestamp;
    });

    std::map<std::string, Pace> paces;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        const UsageSnapshot& first = *readings[i - 1];
        const UsageSnapshot& second = *readings[i];
        auto key = intervalKey(first, second, snapshot);
        if (!key)
            continue;
        // operator[] creates an empty Pace the first time a level is seen.
        Pace& pace = paces[*key];
        pace.rise += second.usedPercent - first.usedPercent;
        pace.seconds += secondsBetween(first.timestamp, second.timestamp);
        pace.intervals += 1;
        pace.days.insert(static_cast<long long>(toUnixSeconds(second.timestamp) / 86400));
    }

    // effortLevel is present here because snapshotProblem() rejects an absent one.
    const auto current = rateOf(paces, Text::lowercased(*snapshot.effortLevel));
    // The target is looked up only when the current level has a rate. A target equal to the
    // current level gives a ratio of 1.
    const auto wanted = current ? rateOf(paces, Text::lowercased(target)) : std::nullopt;
    if (!current || !wanted)
        return {
            std::nullopt,
            "Need 3 comparable intervals, 30 minutes of coverage and 2 days for both effort levels in the "
            "last 14 days."};
    // A ratio above 1 means the target burns faster: 0.004 against 0.002 points/s gives 2.
    const double ratio = *wanted / *current;
    const std::string reason = "Recent comparable effort paces are available.";
    // The reason is kept but the ratio is dropped, so the caller falls back to default
    // multipliers.
    if (!(ratio > 0) || !std::isfinite(ratio))
        return {std::nullopt, reason};
    return {ratio, reason};
}

std::vector<ScenarioResult> scenarios(const ForecastResult& forecast, const UsageSnapshot& snapshot,
                                      ReadingView history, Date now) {
    // No scenarios for other providers, for no data or an already limited window, or when the
    // curve grows by 0.1 points or less.
    if (forecast.provider != Provider::codex && forecast.provider != Provider::claude)
        return {};
    if (forecast.status == ForecastStatus::noData || forecast.status == ForecastStatus::limited)
        return {};
    if (!forecast.projectedCurve || forecast.projectedCurve->empty())
        return {};
    const double current = forecast.currentUsedPercent;
    const double growth = forecast.projectedCurve->back().usedPercent - current;
    if (!(growth > 0.1))
        return {};

    const Provider provider = forecast.provider;
    // Scales each point's rise above current use: current 40, a point at 60 and scale 0.5 give 50.
    auto runOut = [&](double scale) {
        std::vector<ForecastCurvePoint> scaled = *forecast.projectedCurve;
        for (auto& point : scaled)
            point.usedPercent = (point.usedPercent - current) * scale + current;
        return ForecastEngine::runOut(scaled);
    };
    // For example, current 40, growth 30 and r 0.5 give 55 at reset.
    auto projected = [&](double r) { return current + growth * r; };

    const bool effortAssumed = !snapshot.effortLevel;
    const std::string level = effortAssumed ? std::string("high") : Text::lowercased(*snapshot.effortLevel);
    // Falls back to 1.0 when effortMultiplier() gives none for the snapshot's level.
    const double currentMultiplier =
        ScenarioMultipliers::effortMultiplier(provider, snapshot.effortLevel).value_or(1.0);
    const auto steps = ladder(provider);
    const auto found = std::find(steps.begin(), steps.end(), level);
    const bool onLadder = found != steps.end();
    // Equals the ladder's size when not found; it is used only when onLadder holds.
    const auto position = static_cast<std::size_t>(found - steps.begin());
    // An off-ladder Claude level yields no scenarios; an off-ladder Codex level still gets Fast
    // Mode.
    if (!onLadder && provider == Provider::claude)
        return {};

    auto effortScenario = [&](std::string_view kind,
                              std::string_view targetLevel) -> std::optional<ScenarioResult> {
        const std::string target(targetLevel);
        const auto& table = effortTable(provider);
        auto entry = table.find(target);
        // A target missing from the table yields no scenario.
        if (entry == table.end())
            return std::nullopt;
        const ObservedComparison observed = observedComparison(target, snapshot, history, now);
        ScenarioResult result;
        double r = 0;
        if (observed.ratio) {
            r = *observed.ratio;
            result.evidenceLabel = "Observed pace \u00b7 estimate";
            result.assumptions = {
                "Uses recent observed quota burn per hour for both effort levels, with the same account, "
                "model, speed and quota.",
                "Assumes comparable work and that the baseline represents the current effort. Workload "
                "differences can affect the result."};
        } else {
            // For example, a target multiplier of 0.6 over a current 1.2 gives r = 0.5.
            r = entry->second / currentMultiplier;
            result.evidenceLabel = withLines("Default \u00b7 " + fixed(r, 2) + "\u00d7 burn",
                                             {{effortAssumed, "Assumes high effort"},
                                              {isMixed(snapshot.metadataSource), "Mixed session settings"}});
            result.assumptions = {observed.reason,
                                  "Default effort ratio: " + fixed(r, 2) +
                                      "\u00d7 future usage. Not measured from your history."};
            for (auto& line : assumptions(effortAssumed))
                result.assumptions.push_back(std::move(line));
        }
        const double use = projected(r);
        result.title = std::string(kind) + ": " + target;
        result.description =
            std::string(kind) + " to " + target + " effort: ~" + percent(use) + " used at reset";
        result.projectedUsedAtReset = use;
        // This is negative for higher effort: growth 30 with r 1.5 gives −15.
        result.estimatedSavingPercent = (1 - r) * growth;
        result.runOutAt = runOut(r);
        result.confidence = SourceConfidence::low;
        result.effortTier = target;
        return result;
    };

    // A speed multiplier above 1 means Fast Mode is on, so the scenario turns it off with r = 1/s.
    // Otherwise it turns Fast Mode on with the Codex speed table's fast entry, or 2.5 when that
    // entry is missing. An unknown speed counts as standard.
    auto fastMode = [&]() {
        const auto speed = ScenarioMultipliers::speedMultiplier(snapshot.speedMode);
        const bool unknown = !speed;
        const double s = speed.value_or(1.0);
        ScenarioResult result;
        result.evidenceLabel = withLines("Default speed estimate", {{unknown, "Assumes standard speed"}});
        double r = 0;
        double shown = 0;
        if (s > 1) {
            r = 1 / s;
            shown = s;
            result.title = "Fast Mode off";
            result.description = "Turning Fast Mode off: ~" + percent(projected(r)) + " used at reset";
        } else {
            const auto& table = ScenarioMultipliers::codexSpeed();
            auto fast = table.find("fast-gpt-5.5");
            r = fast == table.end() ? 2.5 : fast->second;
            shown = r;
            result.title = "Fast Mode on";
            result.description = "Switching to Fast Mode: ~" + percent(projected(r)) + " used at reset";
        }
        result.assumptions = {"Assumes Fast Mode ~" + fixed(shown, 1) +
                              "\u00d7 the standard burn. Not measured from your history."};
        if (unknown)
            result.assumptions.push_back("Current speed is unknown; assumes standard speed.");
        result.projectedUsedAtReset = projected(r);
        result.estimatedSavingPercent = (1 - r) * growth;
        result.runOutAt = runOut(r);
        result.confidence = SourceConfidence::low;
        return result;
    };

    std::vector<ScenarioResult> out;
    auto add = [&out](std::optional<ScenarioResult> scenario) {
        if (scenario)
            out.push_back(std::move(*scenario));
    };
    // Scenarios come out as lower, higher, Fast Mode (Codex only), then max.
    if (onLadder) {
        if (position > 0)
            add(effortScenario("Lower", steps[position - 1]));
        if (position + 1 < steps.size())
            add(effortScenario("Higher", steps[position + 1]));
    }
    if (provider == Provider::codex)
        add(fastMode());
    // One below the top already shows the top level as its higher scenario.
    if (onLadder && position + 2 < steps.size())
        add(effortScenario("Max", steps.back()));
    return out;
}

} // namespace lumetra::ScenarioEngine
