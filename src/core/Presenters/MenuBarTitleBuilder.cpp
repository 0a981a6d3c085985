/*
 * Turns the app state into the status item's text title and its overall forecast status. entries()
 * builds one Entry per listed provider, from Antigravity's buckets or from the published
 * forecasts. quotaReadings, numbers, focused and outlook then render those entries, and
 * presentation picks among them by display mode. status() ranks statuses on its own and, outside
 * provider focus, reads state.forecasts directly rather than the entries. Nothing is cached
 * between calls.
 */
#include "core/Presenters/MenuBarTitleBuilder.h"

#include "core/Models/UsageSnapshot.h"
#include "core/Presenters/ProviderLook.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cmath>

namespace lumetra::MenuBarTitleBuilder {

namespace {

constexpr const char* kNoFigure = "AI \u2014";
constexpr const char* kTitlePrefix = "AI  ";
constexpr const char* kMiddleDot = " \u00b7 ";
constexpr const char* kThinDot = "\u2009\u00b7\u2009";

// fromRaw's optional is dereferenced unchecked, so this relies on the display provider's raw value
// also naming a Provider; entries() sends Antigravity down its own path and never here.
Provider quotaProvider(DisplayProvider provider) {
    return *fromRaw<Provider>(rawValue(provider));
}

// Forecasts are keyed by provider and window together, so a provider with only a weekly forecast
// yields none for fiveHour.
std::optional<ForecastResult> forecast(const State& state, Provider provider, WindowKind window) {
    const auto found = state.forecasts.find(ForecastResult::key(provider, window));
    if (found == state.forecasts.end())
        return std::nullopt;
    return found->second;
}

std::optional<Entry> antigravityEntry(const State& state) {
    if (!state.antigravity)
        return std::nullopt;
    const auto fiveHour =
        state.antigravity->lowestRemaining(AntigravityUsage::Bucket::Window::fiveHour, state.now);
    const auto weekly =
        state.antigravity->lowestRemaining(AntigravityUsage::Bucket::Window::weekly, state.now);
    // With neither window's buckets present Antigravity gets no entry and drops out of the title
    // altogether.
    if (!fiveHour && !weekly)
        return std::nullopt;
    Entry entry;
    entry.provider = DisplayProvider::antigravity;
    // lowestRemaining gives the fraction left, turned into a used percentage to match the other
    // providers: 0.58 remaining becomes a reading of 42.
    if (fiveHour)
        entry.shortReading = Reading{WindowKind::fiveHour, (1 - *fiveHour) * 100};
    // The weekly buckets are filed under the seven-day window.
    if (weekly)
        entry.longReading = Reading{WindowKind::sevenDay, (1 - *weekly) * 100};
    return entry;
}

std::optional<Entry> quotaEntry(const State& state, DisplayProvider provider) {
    const Provider source = quotaProvider(provider);
    // The short reading prefers five-hour, then monthly. The inactive check runs after the
    // fallback, so an inactive five-hour forecast removes the short reading instead of letting
    // monthly stand in.
    auto shortForecast = forecast(state, source, WindowKind::fiveHour);
    if (!shortForecast)
        shortForecast = forecast(state, source, WindowKind::monthly);
    if (shortForecast && shortForecast->isInactiveWindow)
        shortForecast.reset();
    // The long reading prefers seven-day, then weekly, with no inactive check.
    auto longForecast = forecast(state, source, WindowKind::sevenDay);
    if (!longForecast)
        longForecast = forecast(state, source, WindowKind::weekly);
    if (!shortForecast && !longForecast)
        return std::nullopt;
    Entry entry;
    entry.provider = provider;
    // Forecasts are pushed short first, so worstForecast visits them in that order and a full tie
    // keeps the short one.
    if (shortForecast) {
        entry.shortReading = Reading{shortForecast->windowKind, shortForecast->currentUsedPercent};
        entry.forecasts.push_back(*shortForecast);
    }
    if (longForecast) {
        entry.longReading = Reading{longForecast->windowKind, longForecast->currentUsedPercent};
        entry.forecasts.push_back(*longForecast);
    }
    return entry;
}

// Compares for exactly 100; Antigravity reaches it when a bucket has nothing left, since (1 - 0) *
// 100 is exactly 100.
bool hasFullReading(const Entry& entry) {
    return (entry.shortReading && entry.shortReading->usedPercent == 100) ||
           (entry.longReading && entry.longReading->usedPercent == 100);
}

bool anyAntigravityLimited(const std::vector<Entry>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const Entry& e) { return e.isAntigravityLimited(); });
}

// Used or remaining per the settings, floored at 0, as "42%"; "—" for a value that is not a number.
std::string percentText(double usedPercent, bool showRemaining) {
    // Remaining can go negative when usage overshoots: used 112 with showRemaining gives -12,
    // floored to 0 and shown "0%".
    const auto value = NumberFormatting::finite(showRemaining ? 100 - usedPercent : usedPercent);
    return NumberFormatting::percent(value ? std::optional(std::max(0.0, *value)) : std::nullopt);
}

std::string focused(const Entry& entry, bool showRemaining) {
    const std::string name(providerFacts(entry.provider).tabName);
    const auto& shortReading = entry.shortReading;
    const auto& longReading = entry.longReading;
    // Only the long reading carries its window label, because the short one comes first and reads
    // as the main figure.
    if (shortReading && longReading)
        return name + " " + percentText(shortReading->usedPercent, showRemaining) + kMiddleDot +
               windowKindLabel(longReading->window) + " " +
               percentText(longReading->usedPercent, showRemaining);
    if (shortReading)
        return name + " " + percentText(shortReading->usedPercent, showRemaining);
    if (longReading)
        return name + " " + windowKindLabel(longReading->window) + " " +
               percentText(longReading->usedPercent, showRemaining);
    return kNoFigure;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string result;
    for (const auto& part : parts) {
        if (!result.empty())
            result += separator;
        result += part;
    }
    return result;
}

// Labelled form: prefix, then "short name value" pairs joined by middle dots, with a key pairing
// each short name to its full name. Unlabelled form strips "%", so readings 42% and 12% become
// "42", thin dot, "12", and the key lists the full names in order.
Presentation numbers(const std::vector<Entry>& entries, const AppSettings& settings, bool labelled) {
    const auto readings = quotaReadings(entries, settings);
    if (readings.empty())
        return {labelled ? kNoFigure : "\u2014", std::nullopt};
    std::vector<std::string> parts;
    std::vector<std::string> keys;
    for (const auto& reading : readings) {
        if (labelled) {
            parts.push_back(shortName(reading.provider) + " " + reading.value);
            keys.push_back(shortName(reading.provider) + " = " + name(reading.provider));
        } else {
            std::string value = reading.value;
            std::erase(value, '%');
            parts.push_back(value);
            keys.push_back(name(reading.provider));
        }
    }
    if (labelled)
        return {kTitlePrefix + join(parts, kMiddleDot), join(keys, kMiddleDot)};
    return {join(parts, kThinDot), "Quota order is " + join(keys, ", ")};
}

// Antigravity entries carry no forecasts, so its limit is checked first; otherwise it would never
// reach the outlook.
std::string outlook(const std::vector<Entry>& entries, Date now) {
    if (anyAntigravityLimited(entries))
        return std::string(kTitlePrefix) + statusWord(ForecastStatus::limited);
    const auto worst = worstForecast(entries, now);
    if (!worst)
        return kNoFigure;
    // A likely limit with a known time shows the countdown; without one it falls back to the
    // status word.
    if (worst->status == ForecastStatus::limitLikely && worst->estimatedTimeToLimit)
        return kTitlePrefix + TimeFormatting::countdown(worst->estimatedTimeToLimit) + " left";
    return kTitlePrefix + statusWord(worst->status);
}

// Any risky, likely or reached limit, in any entry, moves automatic mode from figures to the
// outlook.
bool needsOutlook(const std::vector<Entry>& entries) {
    for (const auto& entry : entries)
        for (const auto& result : entry.forecasts)
            if (result.status == ForecastStatus::risky || result.status == ForecastStatus::limitLikely ||
                result.status == ForecastStatus::limited)
                return true;
    return anyAntigravityLimited(entries);
}

// The selected provider's entry, else the first.
const Entry* focusedEntry(const std::vector<Entry>& entries, const AppSettings& settings) {
    // A selected provider with no entry, because it has no data, falls back to the first entry.
    if (entries.empty())
        return nullptr;
    const auto selected = settings.selectedMenuBarProvider();
    for (const auto& entry : entries)
        if (selected && entry.provider == *selected)
            return &entry;
    return &entries.front();
}

// walkStart is the current time. An explicit run-out time wins; otherwise now plus a finite
// estimate; otherwise Date::max, so a forecast with no known run-out loses every tie on time.
Date runOut(const ForecastResult& result, Date walkStart) {
    if (result.runOutAt)
        return *result.runOutAt;
    if (result.estimatedTimeToLimit && std::isfinite(result.estimatedTimeToLimit->count()))
        return addSeconds(walkStart, result.estimatedTimeToLimit->count());
    return Date::max();
}

} // namespace

bool Entry::isAntigravityLimited() const {
    return provider == DisplayProvider::antigravity && hasFullReading(*this);
}

std::string shortName(DisplayProvider provider) {
    return ProviderLook::of(provider).shortName;
}

// Order follows menuBarProviders; providers with nothing to show are skipped, not kept as empty
// entries.
std::vector<Entry> entries(const State& state) {
    std::vector<Entry> result;
    for (const DisplayProvider provider : state.settings.menuBarProviders()) {
        auto entry =
            provider == DisplayProvider::antigravity ? antigravityEntry(state) : quotaEntry(state, provider);
        if (entry)
            result.push_back(std::move(*entry));
    }
    return result;
}

std::vector<MenuBarQuotaReading> quotaReadings(const std::vector<Entry>& entries,
                                               const AppSettings& settings) {
    std::vector<MenuBarQuotaReading> result;
    // Only a five-hour setting prefers the short reading; every other window setting prefers the
    // long one. Either way the other reading fills in, so an entry with only a long reading still
    // shows under fiveHour.
    const bool preferShort = settings.menuBarWindow == WindowKind::fiveHour;
    for (const auto& entry : entries) {
        const auto& primary = preferShort ? entry.shortReading : entry.longReading;
        const auto& fallback = preferShort ? entry.longReading : entry.shortReading;
        const auto& reading = primary ? primary : fallback;
        if (!reading)
            continue;
        result.push_back({entry.provider, percentText(reading->usedPercent, settings.showRemaining)});
    }
    return result;
}

std::optional<ForecastResult> worstForecast(const std::vector<Entry>& entries, Date now) {
    // The first forecast seeds the search; the pointer stays valid because entries outlives the
    // loop, and a copy is returned.
    const ForecastResult* worst = nullptr;
    for (const auto& entry : entries) {
        for (const auto& candidate : entry.forecasts) {
            if (!worst) {
                worst = &candidate;
                continue;
            }
            const int rank = severityRank(candidate.status);
            const int worstRank = severityRank(worst->status);
            // Example: two limitLikely forecasts, one running out at now + 600 s and one with no
            // run-out (Date::max); the first wins on time.
            if (rank > worstRank || (rank == worstRank && runOut(candidate, now) < runOut(*worst, now)))
                worst = &candidate;
        }
    }
    if (!worst)
        return std::nullopt;
    return *worst;
}

// Automatic mode shows the outlook when needsOutlook says so, a single provider's focused text
// when there is one entry, and labelled figures otherwise. Minimal leaves the switch and gets
// unlabelled figures.
Presentation presentation(const State& state) {
    const auto& settings = state.settings;
    switch (settings.menuBarDisplayMode) {
    case MenuBarDisplayMode::iconOnly:
        return {};
    case MenuBarDisplayMode::automatic: {
        const auto all = entries(state);
        if (needsOutlook(all))
            return {outlook(all, state.now), std::nullopt};
        if (all.size() == 1)
            return {focused(all.front(), settings.showRemaining), std::nullopt};
        return numbers(all, settings, true);
    }
    case MenuBarDisplayMode::compact:
    case MenuBarDisplayMode::providerMarks:
    case MenuBarDisplayMode::stackedProviderMarks:
        return numbers(entries(state), settings, true);
    case MenuBarDisplayMode::forecast:
        return {outlook(entries(state), state.now), std::nullopt};
    case MenuBarDisplayMode::providerFocus: {
        const auto all = entries(state);
        const Entry* entry = focusedEntry(all, settings);
        return {entry ? focused(*entry, settings.showRemaining) : kNoFigure, std::nullopt};
    }
    case MenuBarDisplayMode::minimal:
        break;
    }
    return numbers(entries(state), settings, false);
}

ForecastStatus status(const State& state) {
    const auto& settings = state.settings;
    const auto all = entries(state);
    // Provider focus judges only the focused entry, and so only the windows entries() picked for
    // it.
    if (settings.menuBarDisplayMode == MenuBarDisplayMode::providerFocus) {
        const Entry* entry = focusedEntry(all, settings);
        if (!entry)
            return ForecastStatus::noData;
        if (entry->isAntigravityLimited())
            return ForecastStatus::limited;
        const auto worst = worstForecast({*entry}, state.now);
        return worst ? worst->status : ForecastStatus::noData;
    }
    // Only a listed Antigravity has an entry, so this is the menu bar's Antigravity.
    if (anyAntigravityLimited(all))
        return ForecastStatus::limited;
    // Here every published forecast of a listed provider counts, including windows entries()
    // dropped such as an inactive five-hour one.
    const auto providers = settings.menuBarProviders();
    std::optional<ForecastStatus> worst;
    for (const auto& [key, result] : state.forecasts) {
        if (std::find(providers.begin(), providers.end(), displayProvider(result.provider)) ==
            providers.end())
            continue;
        // noData and unknown rank alike; noData wins that tie so the answer does not hang on key order.
        const bool higher = !worst || severityRank(result.status) > severityRank(*worst) ||
                            (result.status == ForecastStatus::noData && severityRank(*worst) == 0);
        if (higher)
            worst = result.status;
    }
    return worst.value_or(ForecastStatus::noData);
}

// Only Claude and Codex have a working flag, so no other provider's mark ever shows as working.
std::set<DisplayProvider> workingProviderMarks(const std::vector<MenuBarQuotaReading>& readings,
                                               bool claudeWorking, bool codexWorking, bool enabled) {
    std::set<DisplayProvider> result;
    if (!enabled)
        return result;
    for (const auto& reading : readings)
        if ((reading.provider == DisplayProvider::claude && claudeWorking) ||
            (reading.provider == DisplayProvider::codex && codexWorking))
            result.insert(reading.provider);
    return result;
}

} // namespace lumetra::MenuBarTitleBuilder
