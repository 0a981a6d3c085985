/*
 * Builds the content of the forecast card for one provider and window. present returns early with
 * a message when there is no forecast or the window is inactive; otherwise it fills a headline, a
 * status pill, facts, a confidence and pace context and the chart input from the same
 * ForecastResult. The headline prefers a run-out time, then a finite projection, then the current
 * figure, and facts adds a "now" line only when the headline is not already that figure. pace
 * lends the published pace to the card only when the card shows the long forecast or a monthly
 * window.
 */
#include "core/Presenters/ForecastContentPresenter.h"

#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderLook.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>

namespace lumetra::ForecastContentPresenter {

namespace {

bool isLongWindow(WindowKind window) {
    return window == WindowKind::sevenDay || window == WindowKind::weekly || window == WindowKind::monthly;
}

// "58% left" or "42% used": what is left when show remaining is on, never below 0; "— used" for a value
// that is not a number.
std::string amount(double used, bool showRemaining) {
    // Used 42 gives 58 when showing remaining. Used 110 gives -10, which is clamped to 0.
    const auto shown = NumberFormatting::finite(showRemaining ? 100 - used : used);
    return NumberFormatting::percent(shown ? std::optional(std::max(0.0, *shown)) : std::nullopt) +
           (showRemaining ? " left" : " used");
}

// A projection that is not a number counts as none.
bool hasProjection(const ForecastResult& forecast) {
    // A finite projection also needs a curve or a burn rate behind it to count.
    return NumberFormatting::finite(forecast.projectedUsedAtReset) &&
           (forecast.projectedCurve || forecast.burnRatePercentPerHour);
}

ForecastHeadline headline(const ForecastResult& forecast, const ForecastContentInput& input) {
    if (forecast.runOutAt) {
        std::string fact = "Estimated run-out";
        // The countdown is added only when the reset comes after run-out; run-out at 14:00 with
        // reset at 17:00 adds a three-hour countdown and "before reset".
        if (forecast.resetAt && *forecast.resetAt > *forecast.runOutAt)
            fact +=
                " · " +
                TimeFormatting::countdown(Seconds(secondsBetween(*forecast.runOutAt, *forecast.resetAt))) +
                " before reset";
        return {TimeFormatting::clockWithDay(*forecast.runOutAt, input.now, input.timeZone),
                Palette::riskyText, std::move(fact)};
    }
    if (hasProjection(forecast)) {
        const double projected = *forecast.projectedUsedAtReset;
        // Projecting past 100% usage means the limit is reached before reset, so a red sentence
        // replaces the figure.
        if (projected > 100)
            return {"Limit likely before reset", Palette::riskyText, std::nullopt};
        return {amount(projected, input.showRemaining) + " at reset", statusColour(forecast.status),
                "Estimated"};
    }
    return {amount(forecast.currentUsedPercent, input.showRemaining) + " now", Palette::textPrimary,
            std::nullopt};
}

std::vector<ForecastFact> facts(const ForecastResult& forecast, const ForecastContentInput& input) {
    std::vector<ForecastFact> result;
    // In the fallback case the headline already shows the current figure, so repeating it here is
    // skipped.
    if (forecast.runOutAt || hasProjection(forecast))
        result.push_back({amount(forecast.currentUsedPercent, input.showRemaining) + " now", std::nullopt});
    if (forecast.resetAt)
        result.push_back(
            {"Resets " + TimeFormatting::clockWithDay(*forecast.resetAt, input.now, input.timeZone),
             TimeFormatting::relativeCountdown(forecast.timeUntilReset)});
    return result;
}

std::optional<std::string> paceLabel(PaceResult::Verdict verdict) {
    switch (verdict) {
    case PaceResult::Verdict::underPace:
        return "Below even pace";
    case PaceResult::Verdict::onPace:
        return "At even pace";
    case PaceResult::Verdict::overPace:
        return "Above even pace";
    case PaceResult::Verdict::noData:
        break;
    }
    return std::nullopt;
}

ForecastContext context(const ForecastResult& forecast, const ForecastContentInput& input,
                        const std::optional<PaceResult>& cardPace) {
    ForecastContext result;
    std::string level(rawValue(forecast.confidence));
    // Upper-cases the first letter by ASCII offset, so "medium" becomes "Medium".
    if (!level.empty())
        level[0] = char(level[0] - 'a' + 'A');
    result.confidence = "Input confidence: " + level;
    std::optional<std::string> evidence = forecast.usesRecentDailyPace
                                              ? std::optional<std::string>("Based on recent daily pace")
                                              : forecast.baselineEvidenceLabel();
    result.confidenceHelp = (evidence ? *evidence + "\n" : std::string()) +
                            "Confidence in the available data. This does not measure forecast accuracy.";
    // The pace line appears only for seven-day, weekly and monthly windows, and only when pace()
    // supplied a result.
    if (cardPace && isLongWindow(input.window))
        result.pace = paceLabel(cardPace->verdict);
    result.paceHelp = "Compares current usage with an even spread through the quota window.";
    return result;
}

ForecastFocusMenu focusMenu(const ForecastContentInput& input) {
    ForecastFocusMenu menu;
    menu.symbol = input.focusAuto ? "wand.and.stars" : "rectangle.2.swap";
    menu.label = input.focusAuto ? "Auto" : "Focus";
    menu.colour = input.focusAuto ? Palette::accent : Palette::textSecondary;
    // The label alone ("Auto", "Focus") says neither what the menu does nor what it shows now.
    const std::string shown =
        std::string(ProviderLook::of(input.provider).name) + " · " + windowShortLabel(input.window);
    // Gives, for example, "<Automatic item>: Claude · 5h" so that a screen reader hears the
    // current provider and window.
    menu.accessibleName = input.focusAuto ? std::string(kAutomaticItem) + ": " + shown : "Focus: " + shown;
    menu.accessibleDescription = kFocusMenuDescription;
    // The automatic entry always comes first, with no series behind it, and gets a checkmark when
    // auto focus is on; series entries follow with no symbol and no check.
    menu.items.push_back(
        {std::nullopt, kAutomaticItem, input.focusAuto ? "checkmark" : "wand.and.stars", input.focusAuto});
    for (const auto& choice : input.availableSeries)
        menu.items.push_back(
            {choice,
             std::string(ProviderLook::of(choice.provider).name) + " · " + windowShortLabel(choice.window),
             "", false});
    return menu;
}

std::string teamNote(const ForecastContentInput& input) {
    // With no tier label the note says estimates are unavailable; with one it names the tier.
    if (!input.tierLabel)
        return "Team plan: estimates unavailable — Anthropic doesn't expose your individual usage on this "
               "seat.";
    return "Team plan: forecasting your personal Code allocation (" + *input.tierLabel +
           "). A shared org pool, if any, isn't visible to the app.";
}

} // namespace

std::string windowTitle(WindowKind window) {
    switch (window) {
    case WindowKind::fiveHour:
        return "5-hour range";
    case WindowKind::sevenDay:
        return "7-day range";
    case WindowKind::weekly:
        return "Weekly range";
    case WindowKind::monthly:
        return "Monthly range";
    case WindowKind::unknown:
        break;
    }
    return "Range";
}

std::string windowShortLabel(WindowKind window) {
    return windowKindLabel(window);
}

RgbaColour statusColour(ForecastStatus status) {
    return Palette::statusText(status, Palette::textPrimary);
}

// Prefers the seven-day forecast as the long one, else weekly. Forecasts are compared by id, so
// two absent forecasts also match and the published pace is returned.
std::optional<PaceResult> pace(const ForecastContentInput& input) {
    const auto& longForecast = input.sevenDayForecast ? input.sevenDayForecast : input.weeklyForecast;
    const auto idOf = [](const std::optional<ForecastResult>& forecast) {
        return forecast ? std::optional<std::string>(forecast->id()) : std::nullopt;
    };
    if (idOf(input.forecast) == idOf(longForecast) || input.window == WindowKind::monthly)
        return input.publishedPace;
    return std::nullopt;
}

ForecastContentModel present(const ForecastContentInput& input) {
    ForecastContentModel model;
    const std::string name = ProviderLook::of(input.provider).name;
    // The window title is added only when a forecast exists; otherwise the title is the provider
    // name alone.
    model.title = input.forecast ? name + " " + windowTitle(input.window) : name;
    if (!input.availableSeries.empty())
        model.focusMenu = focusMenu(input);
    if (input.provider == Provider::claude && input.pooledAccount)
        model.teamNote = teamNote(input);

    if (!input.forecast) {
        model.message = input.unavailableReason.value_or(kWaiting);
        return model;
    }
    const ForecastResult& forecast = *input.forecast;
    // Set before the inactive-window check, so the basis control still shows when the window is
    // inactive.
    model.basisControl = input.basis;
    if (forecast.isInactiveWindow) {
        model.message = kNoActiveWindow;
        return model;
    }
    // Worked out once and passed to both the context and the chart, so the two agree on pace.
    const auto cardPace = pace(input);
    model.headline = headline(forecast, input);
    model.pill = StatusPillPresenter::pill(forecast.status);
    model.facts = facts(forecast, input);
    model.context = context(forecast, input, cardPace);
    model.chart = RangeChartPresenter::Input{input.series, forecast, cardPace, isLongWindow(input.window),
                                             input.showRemaining};
    return model;
}

} // namespace lumetra::ForecastContentPresenter
