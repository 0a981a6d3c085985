/*
 * Projects a long quota window's use at its reset from how fast the same quota's earlier readings
 * rose. eligible() checks the current reading, and candidate() with sameQuota() filters the
 * history. project() sorts the survivors, keeps one reading per instant, and walks neighbouring
 * pairs, carrying a running level that restarts only when the window changes. Each qualifying rise
 * adds a rate weighted by exponential decay over the part of its interval inside the last 14 days.
 * The weighted mean rate is extended in a straight line to reset, and the vector overload only
 * builds pointers and calls the view overload.
 */
#include "core/Forecasting/RecentQuotaForecast.h"

#include "core/Forecasting/ForecastEngine.h"

#include <algorithm>
#include <cmath>

namespace lumetra::RecentQuotaForecast {

namespace {

constexpr double kMaximumCurrentAge = 3600;    // s
constexpr double kMinimumWindowMinutes = 8640; // 6 days
constexpr double kHorizonSeconds = 1'209'600;  // 14 days
constexpr double kLengthToleranceMinutes = 1.0;
constexpr double kSameWindowSeconds = 600;
constexpr double kLongestGapSeconds = 86'400;
constexpr double kStartSlackSeconds = 3600;
constexpr double kDecayPerSecond = 1.1460766874337719e-06; // ln 2 / 7 days: a week-old rise weighs half
constexpr double kMinimumCoveredSeconds = 172'800;         // 2 days
constexpr double kUsualMargin = 10;                        // points

// An absent id counts as part of the set, so a reading without an id matches one with
// "claude-sevenDay".
bool inClaudeSevenDaySet(const std::optional<std::string>& limitId) {
    return !limitId || *limitId == "claude-sevenDay";
}

bool bothPresentAndEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b && *a == *b;
}

// Needs a long, not low-confidence window with finite use, read between 0 and 3600 s before `now`,
// a reset strictly after `now`, and a length of at least 8640 minutes.
bool eligible(const UsageSnapshot& current, Date now) {
    if (!ForecastEngine::isLongWindow(current.windowKind) ||
        current.sourceConfidence == SourceConfidence::low)
        return false;
    if (!std::isfinite(current.usedPercent))
        return false;
    const double age = secondsFrom(current.timestamp, now);
    if (age < 0 || age > kMaximumCurrentAge)
        return false;
    if (!current.resetAt || !(secondsFrom(now, *current.resetAt) > 0))
        return false;
    // The length must be present: candidate() and project() dereference it without checking.
    return current.windowDurationMins && *current.windowDurationMins >= kMinimumWindowMinutes;
}

// A missing length reads as 0 minutes, which can never fall within one minute of an eligible
// window of 8640 or more, so such readings drop out.
bool candidate(const UsageSnapshot& s, const UsageSnapshot& current) {
    if (s.provider != current.provider || s.windowKind != current.windowKind)
        return false;
    if (s.sourceConfidence == SourceConfidence::low || !std::isfinite(s.usedPercent))
        return false;
    if (s.timestamp > current.timestamp)
        return false;
    const double length = s.windowDurationMins.value_or(0);
    // Written negated so that a NaN length is also rejected.
    if (!(std::abs(length - *current.windowDurationMins) <= kLengthToleranceMinutes))
        return false;
    return sameQuota(s, current);
}

} // namespace

// The account must match first. Only the Codex pairing of "codex" with no id returns early; other
// Codex pairs fall through to the general id and name rules.
bool sameQuota(const UsageSnapshot& reading, const UsageSnapshot& reference) {
    if (reading.accountKey != reference.accountKey)
        return false;
    if (reference.provider == Provider::codex) {
        // Codex reports its main limit both with the id "codex" and without an id.
        if ((reading.limitId == "codex" && !reference.limitId) ||
            (!reading.limitId && reference.limitId == "codex"))
            return true;
    } else if (reference.provider == Provider::claude && reference.windowKind == WindowKind::sevenDay) {
        if (inClaudeSevenDaySet(reading.limitId) && inClaudeSevenDaySet(reference.limitId))
            return true;
        // Outside the shared set, this branch never falls back to comparing limit names.
        return bothPresentAndEqual(reading.limitId, reference.limitId);
    }
    // If either side has an id, both must have it and agree; limit names decide only when neither
    // has one.
    if (reading.limitId || reference.limitId)
        return bothPresentAndEqual(reading.limitId, reference.limitId);
    return reading.limitName == reference.limitName;
}

std::optional<RecentQuotaProjection> project(const UsageSnapshot& current, ReadingView snapshots, Date now) {
    if (!eligible(current, now))
        return std::nullopt;
    const double windowSeconds = *current.windowDurationMins * 60;
    const Date cutoff = addSeconds(now, -kHorizonSeconds);

    ReadingRefs readings;
    // One extra slot for `current`, which is inserted after filtering.
    readings.reserve(snapshots.size() + 1);
    for (const UsageSnapshot* s : snapshots)
        if (candidate(*s, current))
            readings.push_back(s);
    const auto byTime = [](const UsageSnapshot* a, const UsageSnapshot* b) {
        return a->timestamp < b->timestamp;
    };
    if (!std::is_sorted(readings.begin(), readings.end(), byTime))
        std::stable_sort(readings.begin(), readings.end(), byTime);
    // The current reading leads the candidates, so among readings of its time it sorts first.
    readings.insert(std::lower_bound(readings.begin(), readings.end(), &current, byTime), &current);

    // One reading per moment (two sources may report the same instant): the highest use wins.
    ReadingRefs moments;
    moments.reserve(readings.size());
    for (const UsageSnapshot* s : readings) {
        if (!moments.empty() && moments.back()->timestamp == s->timestamp) {
            // On equal use the earlier reading stays, so `current`, placed first among its time,
            // is kept.
            if (s->usedPercent > moments.back()->usedPercent)
                moments.back() = s;
            continue;
        }
        moments.push_back(s);
    }

    double level = moments.empty() ? 0 : moments.front()->usedPercent;
    double weightedRateSum = 0, weightSum = 0, coveredSeconds = 0;
    std::optional<Date> evidenceStart, evidenceEnd;
    for (std::size_t i = 1; i < moments.size(); ++i) {
        const UsageSnapshot& earlier = *moments[i - 1];
        const UsageSnapshot& later = *moments[i];
        // Resets within 600 s of each other mark one window. Otherwise the level restarts at the
        // later reading and the pair adds no rate.
        const bool sameWindow = earlier.resetAt && later.resetAt &&
                                std::abs(secondsFrom(*earlier.resetAt, *later.resetAt)) <= kSameWindowSeconds;
        if (!sameWindow) {
            level = later.usedPercent;
            continue;
        }
        // Within a window use never falls: a lower reading adds nothing and the next rise counts from
        // the level already reached.
        const double held = std::max(level, later.usedPercent);
        const Date t0 = earlier.timestamp, t1 = later.timestamp;
        const double gap = secondsFrom(t0, t1);
        const bool contributes = gap > 0 && gap <= kLongestGapSeconds && t1 > cutoff &&
                                 secondsFrom(t0, *earlier.resetAt) <= windowSeconds + kStartSlackSeconds &&
                                 t1 <= *later.resetAt;
        if (contributes) {
            const Date start = t0 >= cutoff ? t0 : cutoff;
            // This is the integral of exp(k·(t − now)) over [start, t1], and both exponents are ≤
            // 0 because candidates are never later than `current`. A full day ending now weighs
            // about (1 − e^−0.099)/k ≈ 82,300 rather than 86,400.
            const double weight = (std::exp(kDecayPerSecond * secondsFrom(now, t1)) -
                                   std::exp(kDecayPerSecond * secondsFrom(now, start))) /
                                  kDecayPerSecond;
            // The rise is spread over the whole gap, even when the weight covers only its clipped
            // part. held ≥ level, so this term is never negative.
            weightedRateSum += (held - level) / gap * weight;
            weightSum += weight;
            coveredSeconds += secondsFrom(start, t1);
            evidenceStart = evidenceStart ? std::min(*evidenceStart, start) : start;
            evidenceEnd = evidenceEnd ? std::max(*evidenceEnd, t1) : t1;
        }
        level = held;
    }
    // Written negated so that a NaN weight sum also returns none.
    if (coveredSeconds < kMinimumCoveredSeconds || !(weightSum > 0))
        return std::nullopt;

    // For example, 10 points over 10 hours gives about 0.000278 points/s; with 3 days left, that
    // adds 72 points at reset.
    const double rate = weightedRateSum / weightSum; // points per second
    const double untilReset = secondsFrom(now, *current.resetAt);
    const double projected = current.usedPercent + rate * untilReset;
    if (!std::isfinite(projected))
        return std::nullopt;
    // This is the use expected had the window run at this rate since it opened, plus a 10-point
    // margin. For a 7-day window with 3 days left at 10 points/day, that is 40 + 10 = 50, so a
    // current 55 counts as ahead.
    const double usualLevel = rate * std::max(0.0, windowSeconds - untilReset) + kUsualMargin;

    RecentQuotaProjection result;
    result.projectedUsedAtReset = projected;
    result.projectedCurve = {{now, current.usedPercent}, {*current.resetAt, projected}};
    result.usageAheadOfUsual = current.usedPercent > usualLevel;
    // Both are set, since weightSum > 0 means at least one pair contributed.
    result.evidenceStart = *evidenceStart;
    result.evidenceEnd = *evidenceEnd;
    result.observedDays = coveredSeconds / 86'400;
    return result;
}

std::optional<RecentQuotaProjection> project(const UsageSnapshot& current,
                                             const std::vector<UsageSnapshot>& snapshots, Date now) {
    const ReadingRefs refs = referencesTo(snapshots);
    return project(current, refs, now);
}

} // namespace lumetra::RecentQuotaForecast
