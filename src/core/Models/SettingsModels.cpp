/*
 * Stores `AppSettings` as JSON and derives the provider lists the interface shows. Decoding starts
 * from default-constructed settings and overwrites a field only when its key holds a value of the
 * right type, so missing, null or mistyped members keep their defaults and only a non-object top
 * level or unparsable text fails. Encoding returns none when any stored double or the snooze date
 * is not finite. The dashboard and menu bar lists start from `trackedDisplayProviders` and
 * subtract their hidden sets. The `std::hash` specialisations feed the same fields that are
 * written into one `Hasher`.
 */
#include "core/Models/SettingsModels.h"

#include "core/Utilities/Hasher.h"
#include "core/Utilities/JSONFileText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra {

namespace {

// Each reader gives none when the value does not decode as the field's type.

std::optional<bool> readBool(const nlohmann::json& j) {
    // Strict: 0, 1 and "true" do not count as booleans.
    if (!j.is_boolean())
        return std::nullopt;
    return j.get<bool>();
}

// Integers pass too, so a stored 30 reads as 30.0.
std::optional<double> readDouble(const nlohmann::json& j) {
    if (!j.is_number())
        return std::nullopt;
    return j.get<double>();
}

// A whole number; 30.0 counts, 30.5 and out-of-range values do not.
std::optional<int> readInt(const nlohmann::json& j) {
    // The unsigned branch comes first because a non-negative value above INT64_MAX would wrap if
    // read as int64; anything above INT32_MAX is refused either way.
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(INT32_MAX))
                return std::nullopt;
            return static_cast<int>(v);
        }
        auto v = j.get<std::int64_t>();
        if (v < INT32_MIN || v > INT32_MAX)
            return std::nullopt;
        return static_cast<int>(v);
    }
    // The range test must precede the cast, since converting an out-of-range double to int is
    // undefined; NaN fails the truncation test and infinity fails the range test.
    if (j.is_number_float()) {
        double v = j.get<double>();
        if (std::trunc(v) != v || v < INT32_MIN || v > INT32_MAX)
            return std::nullopt;
        return static_cast<int>(v);
    }
    return std::nullopt;
}

std::optional<std::string> readString(const nlohmann::json& j) {
    if (!j.is_string())
        return std::nullopt;
    return j.get<std::string>();
}

// Dates are stored as seconds through `toReferenceSeconds`, as `toJson` writes them; NaN or
// infinite seconds are refused before conversion.
std::optional<Date> readDate(const nlohmann::json& j) {
    auto seconds = readDouble(j);
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return fromReferenceSeconds(*seconds);
}

template <typename E> std::optional<E> readEnum(const nlohmann::json& j) {
    if (!j.is_string())
        return std::nullopt;
    return fromRaw<E>(j.get_ref<const std::string&>());
}

// One bad member spoils the whole set; duplicates collapse.
template <typename E> std::optional<std::set<E>> readSet(const nlohmann::json& j) {
    // ["codex", "codex"] gives {codex}, while ["codex", 3] gives none, so `take` keeps the default
    // set whole rather than part of the stored one; an empty array gives an empty set.
    if (!j.is_array())
        return std::nullopt;
    std::set<E> result;
    for (const auto& member : j) {
        auto value = readEnum<E>(member);
        if (!value)
            return std::nullopt;
        result.insert(*value);
    }
    return result;
}

// A std::set of an enum iterates by underlying value, so the array comes out in enumerator order
// whatever order the members were added in.
template <typename E> nlohmann::json writeSet(const std::set<E>& values) {
    auto array = nlohmann::json::array();
    for (E value : values)
        array.push_back(rawString(value));
    return array;
}

// Takes the decoded value of `key` when there is one; otherwise the field keeps what it holds.
template <typename T, typename Reader>
void take(const nlohmann::json& object, const char* key, T& field, Reader read) {
    // A null member is treated as absent, so it keeps the field's current value rather than
    // clearing it.
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return;
    if (auto value = read(*it))
        field = std::move(*value);
}

} // namespace

std::string name(DisplayProvider provider) {
    return std::string(providerFacts(provider).name);
}

// Walks the table in its row order and skips rows without a quota; with the shown rows this gives
// codex and claude.
std::set<Provider> defaultEnabledProviders() {
    std::set<Provider> providers;
    for (const auto& facts : kProviderFacts)
        if (facts.quota && facts.enabledByDefault)
            providers.insert(*facts.quota);
    return providers;
}

bool showsProviderMarks(MenuBarDisplayMode mode) {
    return mode == MenuBarDisplayMode::providerMarks || mode == MenuBarDisplayMode::stackedProviderMarks;
}

nlohmann::json NotificationThresholds::toJson() const {
    return {{"fiveHourUsageAbove", fiveHourUsageAbove},
            {"fiveHourForecastAbove", fiveHourForecastAbove},
            {"timeToLimitUnderMinutes", timeToLimitUnderMinutes},
            {"weeklyProjectedAbove", weeklyProjectedAbove},
            {"weeklyPaceAbovePoints", weeklyPaceAbovePoints}};
}

// Unlike the settings as a whole, thresholds decode all or nothing: any missing or non-numeric key
// gives none, and `take` then keeps the default thresholds entire.
std::optional<NotificationThresholds> NotificationThresholds::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    NotificationThresholds t;
    struct Field {
        const char* key;
        double* value;
    } fields[] = {{"fiveHourUsageAbove", &t.fiveHourUsageAbove},
                  {"fiveHourForecastAbove", &t.fiveHourForecastAbove},
                  {"timeToLimitUnderMinutes", &t.timeToLimitUnderMinutes},
                  {"weeklyProjectedAbove", &t.weeklyProjectedAbove},
                  {"weeklyPaceAbovePoints", &t.weeklyPaceAbovePoints}};
    for (const auto& field : fields) {
        auto it = json.find(field.key);
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        *field.value = it->get<double>();
    }
    return t;
}

// A function-local static, built once on first use; callers share this one instance.
const AppSettings& AppSettings::defaults() {
    static const AppSettings value;
    return value;
}

// Antigravity is appended last and only while its usage is shown and demo mode is off, so demo
// mode removes it from every list built on this one.
std::vector<DisplayProvider> AppSettings::trackedDisplayProviders() const {
    std::vector<DisplayProvider> result;
    for (Provider provider : allCases<Provider>())
        if (enabledProviders.count(provider))
            result.push_back(displayProvider(provider));
    if (showAntigravityUsage && !demoMode)
        result.push_back(DisplayProvider::antigravity);
    return result;
}

std::vector<DisplayProvider> AppSettings::dashboardProviders() const {
    auto result = trackedDisplayProviders();
    std::erase_if(result, [&](DisplayProvider p) { return hiddenDashboardProviders.count(p) > 0; });
    return result;
}

std::vector<DisplayProvider> AppSettings::menuBarProviders() const {
    auto result = trackedDisplayProviders();
    std::erase_if(result, [&](DisplayProvider p) { return hiddenMenuBarProviders.count(p) > 0; });
    return result;
}

// The focus falls back to the first menu bar provider whenever it is unset, disabled or hidden;
// for example, a focus of grok with grok disabled yields whichever provider leads the list. None
// comes only from an empty list.
std::optional<DisplayProvider> AppSettings::selectedMenuBarProvider() const {
    auto providers = menuBarProviders();
    if (menuBarFocusedProvider &&
        std::find(providers.begin(), providers.end(), *menuBarFocusedProvider) != providers.end())
        return menuBarFocusedProvider;
    if (providers.empty())
        return std::nullopt;
    return providers.front();
}

// Every check runs before anything is built, so a non-finite value yields none rather than a
// partial object.
std::optional<nlohmann::json> AppSettings::toJson() const {
    for (double value :
         {notificationCooldownMinutes, extraUsageBudgetGBP, notificationThresholds.fiveHourUsageAbove,
          notificationThresholds.fiveHourForecastAbove, notificationThresholds.timeToLimitUnderMinutes,
          notificationThresholds.weeklyProjectedAbove, notificationThresholds.weeklyPaceAbovePoints})
        if (!std::isfinite(value))
            return std::nullopt;
    if (notificationsSnoozedUntil && !std::isfinite(toReferenceSeconds(*notificationsSnoozedUntil)))
        return std::nullopt;

    nlohmann::json j = nlohmann::json::object();
    j["enabledProviders"] = writeSet(enabledProviders);
    j["showAntigravityUsage"] = showAntigravityUsage;
    j["showAntigravityPartnerModels"] = showAntigravityPartnerModels;
    j["hiddenDashboardProviders"] = writeSet(hiddenDashboardProviders);
    j["hiddenDashboardSections"] = writeSet(hiddenDashboardSections);
    j["hiddenMenuBarProviders"] = writeSet(hiddenMenuBarProviders);
    // An unset focus is left out, and decoding then replaces it with the dashboard's focus, so an
    // empty menu bar focus does not survive a round trip.
    if (menuBarFocusedProvider)
        j["menuBarFocusedProvider"] = rawString(*menuBarFocusedProvider);
    j["forecastBasis"] = rawString(forecastBasis);
    j["menuBarDisplayMode"] = rawString(menuBarDisplayMode);
    j["notificationsEnabled"] = notificationsEnabled;
    j["notificationThresholds"] = notificationThresholds.toJson();
    j["notificationCooldownMinutes"] = notificationCooldownMinutes;
    if (notificationsSnoozedUntil)
        j["notificationsSnoozedUntil"] = toReferenceSeconds(*notificationsSnoozedUntil);
    j["notifyOnReset"] = notifyOnReset;
    j["notifyUsageWarnings"] = notifyUsageWarnings;
    j["extraUsageBudgetGBP"] = extraUsageBudgetGBP;
    j["startAtLogin"] = startAtLogin;
    j["retentionDays"] = retentionDays;
    j["demoMode"] = demoMode;
    j["hasOnboarded"] = hasOnboarded;
    j["showRemaining"] = showRemaining;
    j["currencyGBP"] = currencyGBP;
    j["focusedProvider"] = rawString(focusedProvider);
    j["focusedWindow"] = rawString(focusedWindow);
    j["focusAuto"] = focusAuto;
    j["menuBarWindow"] = rawString(menuBarWindow);
    if (previousClaudeStatusLineCommand)
        j["previousClaudeStatusLineCommand"] = *previousClaudeStatusLineCommand;
    j["claudeBridgeInstalled"] = claudeBridgeInstalled;
    j["activityOrbEnabled"] = activityOrbEnabled;
    j["activityHooksPrompted"] = activityHooksPrompted;
    j["showAgentsInApp"] = showAgentsInApp;
    j["showSpendTracking"] = showSpendTracking;
    return j;
}

std::optional<AppSettings> AppSettings::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    // Every field starts at its default here, and each `take` below may overwrite one.
    AppSettings s;
    take(json, "enabledProviders", s.enabledProviders, readSet<Provider>);
    take(json, "showAntigravityUsage", s.showAntigravityUsage, readBool);
    take(json, "showAntigravityPartnerModels", s.showAntigravityPartnerModels, readBool);
    take(json, "hiddenDashboardProviders", s.hiddenDashboardProviders, readSet<DisplayProvider>);
    take(json, "hiddenDashboardSections", s.hiddenDashboardSections, readSet<DashboardSection>);
    take(json, "hiddenMenuBarProviders", s.hiddenMenuBarProviders, readSet<DisplayProvider>);
    take(json, "forecastBasis", s.forecastBasis, readEnum<ForecastBasis>);
    take(json, "menuBarDisplayMode", s.menuBarDisplayMode, readEnum<MenuBarDisplayMode>);
    take(json, "notificationsEnabled", s.notificationsEnabled, readBool);
    // The thresholds' own decoder serves as the reader, so an unreadable thresholds object keeps
    // the defaults.
    take(json, "notificationThresholds", s.notificationThresholds, NotificationThresholds::fromJson);
    take(json, "notificationCooldownMinutes", s.notificationCooldownMinutes, readDouble);
    take(json, "notifyOnReset", s.notifyOnReset, readBool);
    take(json, "notifyUsageWarnings", s.notifyUsageWarnings, readBool);
    take(json, "extraUsageBudgetGBP", s.extraUsageBudgetGBP, readDouble);
    take(json, "startAtLogin", s.startAtLogin, readBool);
    // `readInt` accepts 30.0 but not 30.5 or values outside int32.
    take(json, "retentionDays", s.retentionDays, readInt);
    take(json, "demoMode", s.demoMode, readBool);
    take(json, "hasOnboarded", s.hasOnboarded, readBool);
    take(json, "showRemaining", s.showRemaining, readBool);
    take(json, "currencyGBP", s.currencyGBP, readBool);
    take(json, "focusedProvider", s.focusedProvider, readEnum<Provider>);
    take(json, "focusedWindow", s.focusedWindow, readEnum<WindowKind>);
    take(json, "focusAuto", s.focusAuto, readBool);
    take(json, "menuBarWindow", s.menuBarWindow, readEnum<WindowKind>);
    take(json, "claudeBridgeInstalled", s.claudeBridgeInstalled, readBool);
    take(json, "activityOrbEnabled", s.activityOrbEnabled, readBool);
    take(json, "activityHooksPrompted", s.activityHooksPrompted, readBool);
    take(json, "showAgentsInApp", s.showAgentsInApp, readBool);
    take(json, "showSpendTracking", s.showSpendTracking, readBool);

    // Stored settings never enable a provider outside the supported list.
    std::erase_if(s.enabledProviders, [](Provider p) {
        return std::find(kSupportedProviders.begin(), kSupportedProviders.end(), p) ==
               kSupportedProviders.end();
    });

    // Without a valid stored value the menu bar focuses where the dashboard does.
    s.menuBarFocusedProvider = displayProvider(s.focusedProvider);
    // `focusedProvider` has already been read, so this fallback follows the stored focus, not the
    // default one.
    take(json, "menuBarFocusedProvider", s.menuBarFocusedProvider,
         [](const nlohmann::json& j) -> std::optional<std::optional<DisplayProvider>> {
             // The reader wraps its result twice to fit the optional field: a readable value
             // becomes an engaged inner value, anything else leaves the outer empty so the
             // fallback above stays.
             if (auto value = readEnum<DisplayProvider>(j))
                 return value;
             return std::nullopt;
         });

    // The same wrapping: a missing, null or non-numeric snooze time leaves the default in place.
    take(json, "notificationsSnoozedUntil", s.notificationsSnoozedUntil,
         [](const nlohmann::json& j) -> std::optional<std::optional<Date>> {
             if (auto value = readDate(j))
                 return value;
             return std::nullopt;
         });
    take(json, "previousClaudeStatusLineCommand", s.previousClaudeStatusLineCommand,
         [](const nlohmann::json& j) -> std::optional<std::optional<std::string>> {
             if (auto value = readString(j))
                 return value;
             return std::nullopt;
         });
    return s;
}

// None whenever `toJson` refuses a non-finite value; otherwise the object is dumped with an indent
// of two.
std::optional<std::string> AppSettings::encodeFile() const {
    auto json = toJson();
    if (!json)
        return std::nullopt;
    return JSONFileText::dump(*json, 2);
}

// A discarded value from the parse means the text is not JSON, which fails the whole load; a
// parsed non-object also gives none, through `fromJson`.
std::optional<AppSettings> AppSettings::decodeFile(std::string_view text) {
    auto json = JSONFileText::parse(text);
    if (json.is_discarded())
        return std::nullopt;
    return fromJson(json);
}

} // namespace lumetra

using lumetra::Hasher;

// Each threshold is fed in turn into one hasher; a threshold added to the type must be added here
// too, or values differing only in it hash alike.
std::size_t std::hash<lumetra::NotificationThresholds>::operator()(
    const lumetra::NotificationThresholds& v) const noexcept {
    Hasher h;
    h.add(v.fiveHourUsageAbove);
    h.add(v.fiveHourForecastAbove);
    h.add(v.timeToLimitUnderMinutes);
    h.add(v.weeklyProjectedAbove);
    h.add(v.weeklyPaceAbovePoints);
    return h.value();
}

// Feeds the same fields that `toJson` writes, in the same order; a new setting belongs in both
// places, or settings differing only in it hash alike.
std::size_t std::hash<lumetra::AppSettings>::operator()(const lumetra::AppSettings& v) const noexcept {
    Hasher h;
    h.add(v.enabledProviders);
    h.add(v.showAntigravityUsage);
    h.add(v.showAntigravityPartnerModels);
    h.add(v.hiddenDashboardProviders);
    h.add(v.hiddenDashboardSections);
    h.add(v.hiddenMenuBarProviders);
    h.add(v.menuBarFocusedProvider);
    h.add(v.forecastBasis);
    h.add(v.menuBarDisplayMode);
    h.add(v.notificationsEnabled);
    h.add(v.notificationThresholds);
    h.add(v.notificationCooldownMinutes);
    h.add(v.notificationsSnoozedUntil);
    h.add(v.notifyOnReset);
    h.add(v.notifyUsageWarnings);
    h.add(v.extraUsageBudgetGBP);
    h.add(v.startAtLogin);
    h.add(v.retentionDays);
    h.add(v.demoMode);
    h.add(v.hasOnboarded);
    h.add(v.showRemaining);
    h.add(v.currencyGBP);
    h.add(v.focusedProvider);
    h.add(v.focusedWindow);
    h.add(v.focusAuto);
    h.add(v.menuBarWindow);
    h.add(v.previousClaudeStatusLineCommand);
    h.add(v.claudeBridgeInstalled);
    h.add(v.activityOrbEnabled);
    h.add(v.activityHooksPrompted);
    h.add(v.showAgentsInApp);
    h.add(v.showSpendTracking);
    return h.value();
}
