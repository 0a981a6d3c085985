/*
 * Builds the what-ifs card from a baseline forecast and its scenario results. `present` returns
 * none without a baseline or scenarios. Otherwise it titles the card with the window's label, adds
 * a pace note when the baseline runs out before its reset or stays under 100 at reset, and makes
 * one tile per scenario through `tile`. A tile shows either the scenario's run-out timing in the
 * risky colour, or its outcome label, outcome colour and a detail line. That detail line joins the
 * estimated use at reset and the difference in points from the baseline.
 */
#include "core/Presenters/ScenarioCardPresenter.h"

#include "core/Presenters/Palette.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <unicode/numberformatter.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumetra::ScenarioCardPresenter {

namespace {

// A middle dot with a space on each side, joining the card title's parts and a tile's detail
// parts.
constexpr const char* kSeparator = " \u00B7 ";

std::optional<std::string> estimatedOutcome(const ScenarioResult& scenario, bool showRemaining) {
    // A projection that is not a number is no estimate: the outcome then reads as unavailable.
    const auto projected = NumberFormatting::finite(scenario.projectedUsedAtReset);
    // Projections past 100 give no estimate; the outcome label already tells that the limit is
    // passed.
    if (!projected || *projected > 100)
        return std::nullopt;
    const double used = *projected;
    const double value = std::max(0.0, showRemaining ? 100 - used : used);
    // For example, a projection of 80 with `showRemaining` reads "20% left at reset".
    return NumberFormatting::percent(value) + (showRemaining ? " left" : " used") + " at reset";
}

std::string comparisonDetail(const ScenarioResult& scenario, const ForecastResult& baseline,
                             bool showRemaining) {
    std::vector<std::string> parts;
    if (auto estimate = estimatedOutcome(scenario, showRemaining))
        parts.push_back(*estimate);
    const auto comparison = scenario.comparison(baseline);
    if (comparison) {
        // Only a projected difference adds a part; any other comparison result adds nothing.
        const auto* difference = std::get_if<ScenarioResult::ProjectedDifference>(&*comparison);
        if (difference && std::isfinite(difference->points)) {
            // A positive difference means the scenario ends with less used than the baseline: -3.5
            // without `showRemaining` reads "3.5 pts more used", and 2 with it reads "2 pts more
            // left".
            const bool positive = difference->points > 0;
            const char* phrase = showRemaining ? (positive ? "more left" : "less left")
                                               : (positive ? "less used" : "more used");
            parts.push_back(points(std::abs(difference->points)) + " pts " + phrase);
        }
    }
    std::string detail;
    for (const auto& part : parts)
        detail += (detail.empty() ? "" : kSeparator) + part;
    return detail;
}

RgbaColour outcomeColour(ScenarioResult::LimitOutcome outcome) {
    switch (outcome) {
    case ScenarioResult::LimitOutcome::withinLimit:
        return Palette::safeText;
    case ScenarioResult::LimitOutcome::atLimit:
        return Palette::watchText;
    case ScenarioResult::LimitOutcome::runsOutBeforeReset:
    case ScenarioResult::LimitOutcome::overLimit:
        return Palette::riskyText;
    case ScenarioResult::LimitOutcome::unavailable:
        break;
    }
    // `unavailable`, and any value outside the listed ones, takes the secondary text colour.
    return Palette::textSecondary;
}

std::string early(Date from, Date to) {
    // The time from `from` to `to`. Both callers pass a run-out and a reset and check first that
    // the run-out comes earlier, so the time is positive.
    return TimeFormatting::countdown(to - from) + " early";
}

} // namespace

std::string windowLabel(WindowKind kind) {
    // `sevenDay` and `weekly` share "this week"; `unknown` and any other value fall through to
    // "Window".
    switch (kind) {
    case WindowKind::fiveHour:
        return "5h";
    case WindowKind::sevenDay:
    case WindowKind::weekly:
        return "this week";
    case WindowKind::monthly:
        return "this month";
    case WindowKind::unknown:
        break;
    }
    return "Window";
}

std::string tileTitle(const ScenarioResult& scenario) {
    if (!scenario.effortTier)
        return scenario.title;
    if (*scenario.effortTier == "xhigh")
        return "Extra-high effort";
    std::string tier = *scenario.effortTier;
    bool wordStart = true;
    // Capitals start each word and the rest go lower case: "very high" gives "Very High effort",
    // and "HIGH" gives "High effort".
    for (char& c : tier) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        // A letter starts a word when the character before it is whitespace.
        wordStart = std::isspace(u) != 0;
    }
    return tier + " effort";
}

std::string points(double value) {
    UErrorCode status = U_ZERO_ERROR;
    // Zero or one fraction digit in the default locale: 2.46 gives "2.5", and 3.0 gives "3".
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                               .precision(icu::number::Precision::minMaxFraction(0, 1))
                               .formatDouble(value, status);
    std::string text;
    if (U_SUCCESS(status))
        formatted.toString(status).toUTF8String(text);
    // When ICU reports failure, the fallback is `NumberFormatting::fixed` with one digit.
    return U_SUCCESS(status) ? text : NumberFormatting::fixed(value, 1);
}

ScenarioTileModel tile(const ScenarioResult& scenario, const ForecastResult& baseline, bool showRemaining,
                       Date now, const std::string& timeZone) {
    ScenarioTileModel model;
    model.id = scenario.id();
    model.title = tileTitle(scenario);
    model.evidence = scenario.evidenceLabel;
    // A run-out takes precedence and returns early, so `outcome` and `detail` stay empty for this
    // tile.
    if (scenario.runOutAt) {
        // "… early" needs a baseline reset that falls after the run-out; otherwise the run-out is
        // told as an estimated clock time.
        if (baseline.resetAt && *scenario.runOutAt < *baseline.resetAt)
            model.runOutTiming = early(*scenario.runOutAt, *baseline.resetAt);
        else
            model.runOutTiming = "Est. " + TimeFormatting::clockWithDay(*scenario.runOutAt, now, timeZone);
        model.outcomeColour = Palette::riskyText;
        return model;
    }
    const auto outcome = scenario.limitOutcome();
    model.outcome = ScenarioResult::label(outcome);
    model.outcomeColour = outcomeColour(outcome);
    model.detail = comparisonDetail(scenario, baseline, showRemaining);
    return model;
}

std::optional<ScenarioCardModel> present(const ScenarioCardInput& input) {
    if (!input.baseline || input.scenarios.empty())
        return std::nullopt;
    const ForecastResult& baseline = *input.baseline;
    ScenarioCardModel model;
    model.title = std::string("What-ifs") + kSeparator + windowLabel(baseline.windowKind);
    if (baseline.resetAt) {
        // The run-out comes before the reset: the note is a countdown, and the view sets it with
        // tabular digits.
        if (baseline.runOutAt && *baseline.runOutAt < *baseline.resetAt) {
            model.paceNote = "Current pace: " + early(*baseline.runOutAt, *baseline.resetAt);
            model.paceNoteIsCountdown = true;
        } else if (!baseline.runOutAt && baseline.projectedUsedAtReset &&
                   *baseline.projectedUsedAtReset < 100) {
            model.paceNote = "Current pace reaches reset";
        }
    }
    for (const auto& scenario : input.scenarios)
        model.tiles.push_back(tile(scenario, baseline, input.showRemaining, input.now, input.timeZone));
    return model;
}

} // namespace lumetra::ScenarioCardPresenter
