/*
 * Derives ranks, display words, keys and comparison outcomes for the forecast result types, and
 * supplies their std::hash specialisations. limitOutcome and comparison read a scenario together
 * with its baseline forecast; each hash feeds the compared members to Hasher so equal values hash
 * alike.
 */
#include "core/Models/ForecastModels.h"

#include "core/Utilities/Hasher.h"

#include <cmath>

namespace lumetra {

int severityRank(ForecastStatus status) {
    switch (status) {
    case ForecastStatus::safe:
        return 1;
    case ForecastStatus::watch:
        return 2;
    case ForecastStatus::risky:
        return 3;
    case ForecastStatus::limitLikely:
        return 4;
    case ForecastStatus::limited:
        return 5;
    // noData and unknown share rank 0, so any real status outranks them when the worst is picked.
    case ForecastStatus::noData:
    case ForecastStatus::unknown:
        break;
    }
    return 0;
}

std::string statusWord(ForecastStatus status) {
    switch (status) {
    case ForecastStatus::safe:
        return "On track";
    case ForecastStatus::watch:
        return "Watch";
    case ForecastStatus::risky:
        return "At risk";
    case ForecastStatus::limitLikely:
        return "Limit likely";
    case ForecastStatus::limited:
        return "Limited";
    case ForecastStatus::unknown:
        return "Unknown";
    case ForecastStatus::noData:
        break;
    }
    return "No data";
}

std::string ForecastResult::id() const {
    return key(provider, windowKind);
}

std::string ForecastResult::key(Provider provider, WindowKind window) {
    return rawString(provider) + "-" + rawString(window);
}

std::optional<std::string> ForecastResult::baselineEvidenceLabel() const {
    if (!baselineEvidenceStart || !baselineEvidenceEnd)
        return std::nullopt;
    // Example: a span of 30 hours is 1.25 days, rounded up to 2 and shown as "2 days"; any span up
    // to a full day gives "1 day". Missing ends, or a non-finite or non-positive span, give none.
    const double span = secondsBetween(*baselineEvidenceStart, *baselineEvidenceEnd);
    if (!std::isfinite(span) || span <= 0)
        return std::nullopt;
    const double days = std::ceil(span / 86400.0);
    if (days < 2)
        return "Based on usage across 1 day";
    return "Based on usage across " + std::to_string(static_cast<long long>(days)) + " days";
}

ScenarioResult::LimitOutcome ScenarioResult::limitOutcome() const {
    // A run-out time decides the outcome before the projection is looked at; exactly 100 counts as
    // at limit, anything above as over.
    if (runOutAt)
        return LimitOutcome::runsOutBeforeReset;
    if (!projectedUsedAtReset || !std::isfinite(*projectedUsedAtReset))
        return LimitOutcome::unavailable;
    if (*projectedUsedAtReset > 100)
        return LimitOutcome::overLimit;
    if (*projectedUsedAtReset == 100)
        return LimitOutcome::atLimit;
    return LimitOutcome::withinLimit;
}

std::optional<ScenarioResult::Comparison> ScenarioResult::comparison(const ForecastResult& baseline) const {
    if (runOutAt && baseline.runOutAt) {
        // Margins are only comparable when both run-outs fall before the baseline's known reset;
        // both are measured to that reset.
        if (baseline.resetAt && *runOutAt < *baseline.resetAt && *baseline.runOutAt < *baseline.resetAt)
            return BothRunOut{Seconds(secondsBetween(*runOutAt, *baseline.resetAt)),
                              Seconds(secondsBetween(*baseline.runOutAt, *baseline.resetAt))};
        // Otherwise the run-out times are compared directly, and shifts under a minute are not
        // worth showing. Example: baseline out at 14:00, scenario at 14:30, shift +1800 s.
        const double shift = secondsBetween(*baseline.runOutAt, *runOutAt);
        if (std::abs(shift) >= 60)
            return RunOutShift{Seconds(shift)};
        return std::nullopt;
    }
    // From here at most one of the two runs out, and both projections are needed.
    if (!projectedUsedAtReset || !baseline.projectedUsedAtReset)
        return std::nullopt;
    const double scenario = *projectedUsedAtReset;
    const double base = *baseline.projectedUsedAtReset;
    // Only the baseline runs out: the scenario avoids the limit when its projection stays under
    // 100.
    if (baseline.runOutAt) {
        if (scenario < 100)
            return LimitAvoided{};
        return std::nullopt;
    }
    // Only the scenario runs out: it introduces a limit only if the baseline stayed under 100.
    if (runOutAt) {
        if (base < 100)
            return LimitIntroduced{};
        return std::nullopt;
    }
    // Neither runs out: the difference is shown only when both stay within 100 and differ by at
    // least half a point, e.g. base 82 and scenario 75 give 7.
    if (base <= 100 && scenario <= 100) {
        const double diff = base - scenario;
        if (std::abs(diff) >= 0.5)
            return ProjectedDifference{diff};
    }
    return std::nullopt;
}

std::string ScenarioResult::label(LimitOutcome outcome) {
    switch (outcome) {
    case LimitOutcome::withinLimit:
        return "Within limit";
    case LimitOutcome::atLimit:
        return "At limit at reset";
    case LimitOutcome::runsOutBeforeReset:
        return "Runs out before reset";
    case LimitOutcome::overLimit:
        return "Over limit by reset";
    case LimitOutcome::unavailable:
        break;
    }
    return "Outcome unavailable";
}

std::string Recommendation::id() const {
    // An absent provider is keyed as "all"; the message is part of the id, so two recommendations
    // with one provider and status differ by their text.
    return (provider ? rawString(*provider) : std::string("all")) + ":" + rawString(status) + ":" + message;
}

} // namespace lumetra

using lumetra::Hasher;

std::size_t
std::hash<lumetra::ForecastCurvePoint>::operator()(const lumetra::ForecastCurvePoint& v) const noexcept {
    Hasher h;
    h.add(v.date);
    h.add(v.usedPercent);
    return h.value();
}

// Every member is added in declaration order, matching the memberwise equality; a member added to
// the struct belongs here too, or values differing only in it will share a hash.
std::size_t std::hash<lumetra::ForecastResult>::operator()(const lumetra::ForecastResult& v) const noexcept {
    Hasher h;
    h.add(v.provider);
    h.add(v.windowKind);
    h.add(v.basis);
    h.add(v.currentUsedPercent);
    h.add(v.currentRemainingPercent);
    h.add(v.resetAt);
    h.add(v.timeUntilReset);
    h.add(v.burnRatePercentPerHour);
    h.add(v.projectedUsedAtReset);
    h.add(v.projectedRemainingAtReset);
    h.add(v.estimatedTimeToLimit);
    h.add(v.limitBeforeReset);
    h.add(v.runOutAt);
    h.add(v.confidence);
    h.add(v.status);
    h.add(v.humanSummary);
    h.add(v.sampleCount);
    h.add(v.projectedCurve);
    h.add(v.usualProjectedUsedAtReset);
    h.add(v.usesRecentDailyPace);
    h.add(v.hasUsualPatternHistory);
    h.add(v.baselineEvidenceStart);
    h.add(v.baselineEvidenceEnd);
    h.add(v.isInactiveWindow);
    return h.value();
}

std::size_t std::hash<lumetra::PaceResult>::operator()(const lumetra::PaceResult& v) const noexcept {
    Hasher h;
    h.add(v.verdict);
    h.add(v.elapsedRatio);
    h.add(v.idealUsageNow);
    h.add(v.paceDelta);
    h.add(v.projectedEnd);
    h.add(v.remainingDailyAllowance);
    h.add(v.daysRemaining);
    h.add(v.summary);
    return h.value();
}

std::size_t std::hash<lumetra::ScenarioResult>::operator()(const lumetra::ScenarioResult& v) const noexcept {
    Hasher h;
    h.add(v.title);
    h.add(v.description);
    h.add(v.projectedUsedAtReset);
    h.add(v.estimatedSavingPercent);
    h.add(v.runOutAt);
    h.add(v.confidence);
    h.add(v.assumptions);
    h.add(v.evidenceLabel);
    h.add(v.effortTier);
    return h.value();
}

std::size_t std::hash<lumetra::Recommendation>::operator()(const lumetra::Recommendation& v) const noexcept {
    Hasher h;
    h.add(v.provider);
    h.add(v.status);
    h.add(v.message);
    h.add(v.dashboardAction);
    return h.value();
}

std::size_t
std::hash<lumetra::CalibratedProjection>::operator()(const lumetra::CalibratedProjection& v) const noexcept {
    Hasher h;
    h.add(v.projectedUsedAtReset);
    h.add(v.activeDays);
    h.add(v.usageAheadOfUsual);
    h.add(v.projectedCurve);
    h.add(v.quotaEvidenceStart);
    h.add(v.quotaEvidenceEnd);
    h.add(v.quotaHistoryDays);
    return h.value();
}
