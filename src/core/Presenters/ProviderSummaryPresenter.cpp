/*
 * Builds a provider card's model: a header with the name, an optional team badge, a reading line
 * and a pill for the worst status, followed by an ordered list of elements. The elements run from
 * an unavailable reason, through the short window's row and outlook and the long window's row and
 * outlook, to a Claude model-specific weekly row, Codex's banked resets and a pooled-team
 * disclaimer. Each usage row shows its percentage as used or as left according to showRemaining,
 * adds a reset phrase with a countdown, and tints its bar with the provider's colour. An outlook
 * line shows either a run-out time or a projected percentage at reset.
 */
#include "core/Presenters/ProviderSummaryPresenter.h"

#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderLook.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumetra::ProviderSummaryPresenter {

namespace {

using Kind = SummaryElement::Kind;

// Leading padding for outlook lines and the banked-resets line.
constexpr double kOutlookPadding = 2;
// A safe short window shows its outlook only when its burn exceeds 0.5 % per hour and its
// projection differs from current use by at least 3 points, or when it uses the recent daily pace.
constexpr double kMeaningfulBurn = 0.5;     // percent per hour
constexpr double kMeaningfulProjection = 3; // points between projection and current use

const ForecastResult* find(const ProviderSummaryInput& input, WindowKind kind) {
    auto found = input.forecasts.find(kind);
    return found == input.forecasts.end() ? nullptr : &found->second;
}

const UsageSnapshot* latest(const ProviderSummaryInput& input, WindowKind kind) {
    auto found = input.latestSnapshots.find(kind);
    return found == input.latestSnapshots.end() ? nullptr : &found->second;
}

// The latest snapshot's own label wins; without a snapshot the window kind's generic label is
// used.
std::string windowLabel(const ProviderSummaryInput& input, const ForecastResult& forecast) {
    const UsageSnapshot* snapshot = latest(input, forecast.windowKind);
    return snapshot ? snapshot->windowLabel() : windowKindLabel(forecast.windowKind);
}

// A value that is not a number stays one, so that it reads as a dash rather than as 0 % left.
double shown(const ProviderSummaryInput& input, double percent) {
    if (!input.showRemaining || !std::isfinite(percent))
        return percent;
    // In remaining mode, 30 % used reads as 70 left, and 120 % used is clamped to 0 left.
    return std::max(0.0, 100 - percent);
}

std::string usageWord(const ProviderSummaryInput& input) {
    return input.showRemaining ? "left" : "used";
}

// The search restarts from the beginning after each erase, so every occurrence is removed,
// including one formed by joining the remainders.
void eraseAll(std::string& text, const std::string& piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece))
        text.erase(at, piece.size());
}

SummaryUsageRow usageRow(const ProviderSummaryInput& input, std::string label, const ForecastResult& f) {
    SummaryUsageRow row;
    row.label = std::move(label);
    // A non-finite current use is passed to the formatter as no value, and a negative one is shown
    // as 0.
    const auto current = NumberFormatting::finite(shown(input, f.currentUsedPercent));
    row.percent = NumberFormatting::percent(current ? std::optional(std::max(0.0, *current)) : std::nullopt);
    row.word = usageWord(input);
    // The phrase loses its "resets " wording and gains the countdown in brackets when the time
    // until reset is known; the help text always states the countdown.
    if (auto phrase = TimeFormatting::resetPhrase(f.resetAt, input.now, input.timeZone)) {
        eraseAll(*phrase, "resets ");
        if (f.timeUntilReset)
            *phrase += " (" + TimeFormatting::countdown(f.timeUntilReset) + ")";
        row.resetText = std::move(*phrase);
        row.resetHelp = "Resets " + TimeFormatting::countdown(f.timeUntilReset) + " from now";
    } else if (f.timeUntilReset) {
        row.resetText = TimeFormatting::countdown(f.timeUntilReset);
    }
    // The bar gets the shown value directly, without the non-negative clamp applied to the
    // percentage text.
    row.barUsed = shown(input, f.currentUsedPercent);
    // A projected bar segment is set only for a finite projection.
    if (const auto projected = NumberFormatting::finite(f.projectedUsedAtReset))
        row.barProjected = shown(input, *projected);
    row.barColour = Palette::quotaTint(displayProvider(input.provider));
    return row;
}

SummaryElement rowElement(SummaryUsageRow row) {
    SummaryElement element;
    element.kind = Kind::usageRow;
    element.row = std::move(row);
    return element;
}

RgbaColour outlookColour(ForecastStatus status) {
    return Palette::statusText(status, Palette::textSecondary);
}

// Run-out lines are always drawn in the risky text colour, whatever the forecast status.
SummaryElement runOutLine(const ProviderSummaryInput& input, Date runOut, std::optional<Date> reset) {
    SummaryElement element;
    element.kind = Kind::runOut;
    element.text = runOutText(runOut, reset, input.now, input.timeZone);
    element.colour = Palette::riskyText;
    return element;
}

// A run-out time takes precedence over the projection. A raw projection above 100 becomes a limit
// warning, and otherwise a projection of 80 in remaining mode formats 20 followed by "left at
// reset".
SummaryElement outlook(const ProviderSummaryInput& input, const ForecastResult& f, double projected) {
    SummaryElement element;
    if (f.runOutAt) {
        element = runOutLine(input, *f.runOutAt, f.resetAt);
    } else {
        element.kind = Kind::outlook;
        element.text = projected > 100
                           ? "Limit likely before reset"
                           : "Approx. " + NumberFormatting::percent(std::max(0.0, shown(input, projected))) +
                                 " " + usageWord(input) + " at reset";
        element.colour = outlookColour(f.status);
    }
    element.leadingPadding = kOutlookPadding;
    return element;
}

// A projection that is not a number gives no outlook, unless the line is the run-out time.
bool showsOutlook(const ForecastResult& f) {
    // No-data and limited forecasts, and forecasts without any projection, give no outlook.
    return f.status != ForecastStatus::noData && f.status != ForecastStatus::limited &&
           f.projectedUsedAtReset && (std::isfinite(*f.projectedUsedAtReset) || f.runOutAt);
}

std::optional<SummaryElement> fiveHourOutlook(const ProviderSummaryInput& input, const ForecastResult& s) {
    // A window already at or over 100 % used gets no outlook line.
    if (!showsOutlook(s) || s.currentUsedPercent >= 100)
        return std::nullopt;
    // With burn 0.8 % per hour, current 40 and projection 42, the gap of 2 is under 3 points, so
    // the burn is not meaningful; a NaN projection also fails the comparison.
    const bool meaningfulBurn =
        s.burnRatePercentPerHour && *s.burnRatePercentPerHour > kMeaningfulBurn &&
        std::abs(*s.projectedUsedAtReset - s.currentUsedPercent) >= kMeaningfulProjection;
    // Only a safe status can be suppressed; every other shown status keeps its outlook.
    if (s.status == ForecastStatus::safe && !meaningfulBurn && !s.usesRecentDailyPace)
        return std::nullopt;
    return outlook(input, s, *s.projectedUsedAtReset);
}

std::optional<SummaryElement> weeklyOutlook(const ProviderSummaryInput& input, const ForecastResult& l) {
    if (!showsOutlook(l))
        return std::nullopt;
    SummaryElement element = outlook(input, l, *l.projectedUsedAtReset);
    // The ahead-of-usual help is attached only under the smart basis, with calibration that has
    // quota evidence and reports usage ahead of usual.
    if (input.forecastBasis == ForecastBasis::smart && input.calibrated &&
        input.calibrated->quotaEvidenceStart && input.calibrated->usageAheadOfUsual)
        element.help = "Usage is ahead of your usual pace";
    return element;
}

// Without a tier label the disclaimer says estimates are unavailable; with one, it names the tier
// and warns that a shared pool is not shown.
std::string pooledDisclaimer(const std::optional<std::string>& tier) {
    if (!tier)
        return "Estimates unavailable: this team plan doesn't expose your individual Claude Code usage to "
               "the "
               "app.";
    return "Tracking your personal Claude Code allocation (" + *tier +
           "). If your team also caps a shared pool, that total isn't shown here.";
}

} // namespace

// Keeps the status with the highest severity rank, the earlier one on ties; an empty list gives
// none, so the header gets no pill.
std::optional<ForecastStatus> cardStatus(const std::vector<ForecastStatus>& statuses) {
    std::optional<ForecastStatus> worst;
    for (ForecastStatus status : statuses)
        if (!worst || severityRank(status) > severityRank(*worst))
            worst = status;
    return worst;
}

std::string runOutText(Date runOut, std::optional<Date> reset, Date now, const std::string& timeZone) {
    std::string text = "Runs out " + TimeFormatting::clockWithDay(runOut, now, timeZone);
    // The early note appears only when the reset falls strictly after run-out; a run-out 3 hours
    // before the reset adds a 3-hour countdown followed by "early".
    if (reset && *reset > runOut)
        text += " \u00b7 " + TimeFormatting::countdown(Seconds(secondsBetween(runOut, *reset))) + " early";
    return text;
}

// Formats each expiry as a day and abbreviated month in the locale's preferred order, joined by
// commas after " · expires "; an empty list gives an empty suffix.
std::string expirySuffix(const std::vector<Date>& expiries, const std::string& locale,
                         const std::string& timeZone) {
    if (expiries.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // An empty locale means ICU's default locale.
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    // If the pattern generator cannot be created, the fixed "d MMM" pattern is used; the status is
    // then reset, so that earlier failure does not stop the formatter.
    icu::UnicodeString pattern = U_SUCCESS(status)
                                     ? generator->getBestPattern(icu::UnicodeString(u"dMMM"), status)
                                     : icu::UnicodeString(u"d MMM");
    status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(pattern, where, status);
    if (U_FAILURE(status))
        return {};
    // adoptTimeZone takes ownership of the created zone.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    std::string text = " \u00b7 expires ";
    for (std::size_t i = 0; i < expiries.size(); ++i) {
        icu::UnicodeString day;
        // ICU formats milliseconds since the epoch, so the Unix seconds are multiplied by 1000.
        format.format(toUnixSeconds(expiries[i]) * 1000.0, day);
        std::string utf8;
        day.toUTF8String(utf8);
        text += (i ? ", " : "") + utf8;
    }
    return text;
}

ProviderSummaryModel present(const ProviderSummaryInput& input) {
    ProviderSummaryModel model;
    const bool claude = input.provider == Provider::claude;

    // The short window is the five-hour one, or the monthly one when there is none; the long
    // window is the seven-day one, or else the weekly one.
    const ForecastResult* shortForecast = find(input, WindowKind::fiveHour);
    if (!shortForecast)
        shortForecast = find(input, WindowKind::monthly);
    const ForecastResult* longForecast = find(input, WindowKind::sevenDay);
    if (!longForecast)
        longForecast = find(input, WindowKind::weekly);
    // For Claude, when the long window is the seven-day one, a separate weekly forecast becomes a
    // third, model-specific row; when the long window is already weekly, there is none.
    const ForecastResult* sonnet = claude && longForecast && longForecast->windowKind != WindowKind::weekly
                                       ? find(input, WindowKind::weekly)
                                       : nullptr;

    SummaryHeader& header = model.header;
    header.mark = displayProvider(input.provider);
    header.name = name(header.mark);
    // The team badge appears only for a pooled Claude account and names the personal tier when
    // there is one.
    if (claude && input.claudePooledAccount)
        header.teamBadge =
            input.claudePersonalTierLabel ? "Team \u00b7 " + *input.claudePersonalTierLabel : "Team";
    // The reading line appears only with a freshness value; its source word and help come from the
    // provider's look.
    if (input.freshness) {
        const ProviderLook& look = ProviderLook::of(input.provider);
        header.reading = SummaryReadingLine{
            StatusPillPresenter::readingLabel(*input.freshness, look.sourceWord), look.sourceHelp};
    }
    std::vector<ForecastStatus> statuses;
    // Missing windows contribute no status, so the pill reflects only the windows that are
    // present.
    for (const ForecastResult* f : {shortForecast, longForecast, sonnet})
        if (f)
            statuses.push_back(f->status);
    if (auto status = cardStatus(statuses))
        header.pill = StatusPillPresenter::pill(*status);

    auto& elements = model.elements;
    // The reason line comes first, above any usage rows.
    if (input.unavailableReason)
        elements.push_back({Kind::reason, *input.unavailableReason, Palette::textSecondary, {}, 0, {}});

    if (shortForecast) {
        // An inactive short window replaces both its row and its outlook with a placeholder line.
        if (shortForecast->isInactiveWindow) {
            elements.push_back({Kind::inactiveRow, "No active window", Palette::textSecondary, {}, 0, {}});
        } else {
            elements.push_back(
                rowElement(usageRow(input, windowLabel(input, *shortForecast), *shortForecast)));
            if (auto line = fiveHourOutlook(input, *shortForecast))
                elements.push_back(std::move(*line));
        }
    }

    if (longForecast) {
        elements.push_back(rowElement(usageRow(input, windowLabel(input, *longForecast), *longForecast)));
        if (auto line = weeklyOutlook(input, *longForecast))
            elements.push_back(std::move(*line));
        if (sonnet) {
            const UsageSnapshot* weekly = latest(input, WindowKind::weekly);
            // The model row's label is the weekly snapshot's limit name, or "Model"; its only
            // extra line is a run-out line, with no projection outlook.
            std::string label = weekly && weekly->limitName ? *weekly->limitName : "Model";
            elements.push_back(rowElement(usageRow(input, std::move(label), *sonnet)));
            if (sonnet->runOutAt)
                elements.push_back(runOutLine(input, *sonnet->runOutAt, sonnet->resetAt));
        }
    }

    // Banked resets are listed only for Codex, and only when at least one is available.
    if (input.provider == Provider::codex && input.resetCredits && input.resetCredits->availableCount > 0) {
        const auto& credits = *input.resetCredits;
        elements.push_back(
            {Kind::resetCredits,
             "Resets banked: " + std::to_string(credits.availableCount) +
                 expirySuffix(credits.expiries, input.locale, input.timeZone),
             Palette::textSecondary,
             "Saved Codex rate-limit resets. They're used automatically when you next hit your limit.",
             kOutlookPadding,
             {}});
    }

    // The pooled-team disclaimer is always the last element.
    if (claude && input.claudePooledAccount)
        elements.push_back({Kind::disclaimer,
                            pooledDisclaimer(input.claudePersonalTierLabel),
                            Palette::textTertiary,
                            {},
                            0,
                            {}});
    return model;
}

} // namespace lumetra::ProviderSummaryPresenter
