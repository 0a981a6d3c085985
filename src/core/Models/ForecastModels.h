#pragma once

#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumetra {

// The forecasting results that the application state publishes and the views read. None is stored.
// Equality is memberwise (a NaN is unequal to everything); the hashes below agree with it.

// Wherever the worst status is picked: noData and unknown 0, safe 1 … limited 5.
int severityRank(ForecastStatus status);
// "On track", "Watch", "At risk", "Limit likely", "Limited", "Unknown", "No data".
std::string statusWord(ForecastStatus status);

struct ForecastCurvePoint {
    Date date;
    double usedPercent = 0;

    bool operator==(const ForecastCurvePoint&) const = default;
};

struct ForecastResult {
    Provider provider = Provider::codex;
    WindowKind windowKind = WindowKind::unknown;
    ForecastBasis basis = ForecastBasis::smart;
    double currentUsedPercent = 0;
    double currentRemainingPercent = 0;
    std::optional<Date> resetAt;
    std::optional<Seconds> timeUntilReset;
    std::optional<double> burnRatePercentPerHour;
    std::optional<double> projectedUsedAtReset;      // may exceed 100
    std::optional<double> projectedRemainingAtReset; // never below 0
    std::optional<Seconds> estimatedTimeToLimit;
    bool limitBeforeReset = false;
    std::optional<Date> runOutAt;
    SourceConfidence confidence = SourceConfidence::low;
    ForecastStatus status = ForecastStatus::unknown;
    std::string humanSummary;
    int sampleCount = 0;
    std::optional<std::vector<ForecastCurvePoint>> projectedCurve;
    // What the forecast's own basis projected, kept when the recent daily pace replaced it.
    std::optional<double> usualProjectedUsedAtReset;
    bool usesRecentDailyPace = false;
    bool hasUsualPatternHistory = false;
    std::optional<Date> baselineEvidenceStart;
    std::optional<Date> baselineEvidenceEnd;
    bool isInactiveWindow = false;

    bool operator==(const ForecastResult&) const = default;

    // "claude-fiveHour": the key of the published forecasts.
    std::string id() const;
    static std::string key(Provider provider, WindowKind window);
    // "Based on usage across N days" for the evidence span, rounded up to whole days.
    std::optional<std::string> baselineEvidenceLabel() const;
};

struct PaceResult {
    // Raw values are the display labels.
    enum class Verdict { underPace, onPace, overPace, noData };

    Verdict verdict = Verdict::noData;
    double elapsedRatio = 0; // 0 to 1
    double idealUsageNow = 0;
    double paceDelta = 0; // points above the even spread
    std::optional<double> projectedEnd;
    std::optional<double> remainingDailyAllowance;
    double daysRemaining = 0;
    std::string summary;

    bool operator==(const PaceResult&) const = default;
};

LUMETRA_ENUM_NAMES(PaceResult::Verdict, std::string_view("Under pace"), std::string_view("On pace"),
                   std::string_view("Over pace"), std::string_view("No data"))

struct ScenarioResult {
    enum class LimitOutcome { withinLimit, atLimit, runsOutBeforeReset, overLimit, unavailable };

    // Both run out before the baseline's reset; each margin is the time from that run-out to the reset.
    struct BothRunOut {
        Seconds scenarioMargin;
        Seconds baselineMargin;
        bool operator==(const BothRunOut&) const = default;
    };
    // Scenario run-out minus baseline run-out; positive means the scenario runs out later.
    struct RunOutShift {
        Seconds shift;
        bool operator==(const RunOutShift&) const = default;
    };
    // Baseline projected use minus scenario projected use; positive means the scenario uses less.
    struct ProjectedDifference {
        double points = 0;
        bool operator==(const ProjectedDifference&) const = default;
    };
    struct LimitAvoided {
        bool operator==(const LimitAvoided&) const = default;
    };
    struct LimitIntroduced {
        bool operator==(const LimitIntroduced&) const = default;
    };
    using Comparison =
        std::variant<BothRunOut, RunOutShift, ProjectedDifference, LimitAvoided, LimitIntroduced>;

    std::string title; // also the identifier
    std::string description;
    std::optional<double> projectedUsedAtReset;
    std::optional<double> estimatedSavingPercent;
    std::optional<Date> runOutAt;
    SourceConfidence confidence = SourceConfidence::low;
    std::vector<std::string> assumptions;
    std::string evidenceLabel;
    std::optional<std::string> effortTier;

    bool operator==(const ScenarioResult&) const = default;

    const std::string& id() const { return title; }
    LimitOutcome limitOutcome() const;
    // The scenario against its baseline forecast; none when no comparison is worth showing.
    std::optional<Comparison> comparison(const ForecastResult& baseline) const;

    // "Within limit", "At limit at reset", "Runs out before reset", "Over limit by reset", "Outcome
    // unavailable".
    static std::string label(LimitOutcome outcome);
};

struct Recommendation {
    std::optional<Provider> provider; // absent: advice about all providers
    ForecastStatus status = ForecastStatus::unknown;
    std::string message;
    std::optional<std::string> dashboardAction;

    bool operator==(const Recommendation&) const = default;

    // "codex:risky:<message>", "all:watch:<message>".
    std::string id() const;
};

struct CalibratedProjection {
    double projectedUsedAtReset = 0;
    int activeDays = 0;
    bool usageAheadOfUsual = false;
    std::vector<ForecastCurvePoint> projectedCurve;
    std::optional<Date> quotaEvidenceStart;
    std::optional<Date> quotaEvidenceEnd;
    double quotaHistoryDays = 0;

    bool operator==(const CalibratedProjection&) const = default;
};

} // namespace lumetra

template <> struct std::hash<lumetra::ForecastCurvePoint> {
    std::size_t operator()(const lumetra::ForecastCurvePoint& value) const noexcept;
};
template <> struct std::hash<lumetra::ForecastResult> {
    std::size_t operator()(const lumetra::ForecastResult& value) const noexcept;
};
template <> struct std::hash<lumetra::PaceResult> {
    std::size_t operator()(const lumetra::PaceResult& value) const noexcept;
};
template <> struct std::hash<lumetra::ScenarioResult> {
    std::size_t operator()(const lumetra::ScenarioResult& value) const noexcept;
};
template <> struct std::hash<lumetra::Recommendation> {
    std::size_t operator()(const lumetra::Recommendation& value) const noexcept;
};
template <> struct std::hash<lumetra::CalibratedProjection> {
    std::size_t operator()(const lumetra::CalibratedProjection& value) const noexcept;
};
