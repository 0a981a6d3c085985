#pragma once

#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra {

// What the status item shows beside its icon.
enum class MenuBarDisplayMode {
    iconOnly,
    automatic, // raw value "auto"
    compact,
    providerMarks,
    stackedProviderMarks,
    forecast,
    providerFocus,
    minimal
};
// Dashboard sections the user can hide, in the dashboard's order.
enum class DashboardSection {
    otherAccounts,
    forecast,
    scenarios,
    recommendations,
    extraUsage,
    trends,
    dailyUsage
};

template <> struct EnumNames<DisplayProvider> {
    static constexpr std::array names = kDisplayProviderRawValues;
};
LUMETRA_ENUM_NAMES(MenuBarDisplayMode, std::string_view("iconOnly"), std::string_view("auto"),
                   std::string_view("compact"), std::string_view("providerMarks"),
                   std::string_view("stackedProviderMarks"), std::string_view("forecast"),
                   std::string_view("providerFocus"), std::string_view("minimal"))
LUMETRA_ENUM_NAMES(DashboardSection, std::string_view("otherAccounts"), std::string_view("forecast"),
                   std::string_view("scenarios"), std::string_view("recommendations"),
                   std::string_view("extraUsage"), std::string_view("trends"), std::string_view("dailyUsage"))
LUMETRA_ENUM_JSON(DisplayProvider)
LUMETRA_ENUM_JSON(MenuBarDisplayMode)
LUMETRA_ENUM_JSON(DashboardSection)

// "Codex", "Claude Code", "Grok", "GitHub Copilot", "Google Antigravity".
std::string name(DisplayProvider provider);
// The providers fresh settings enable: Codex and Claude.
std::set<Provider> defaultEnabledProviders();
// True for the two modes that draw provider marks.
bool showsProviderMarks(MenuBarDisplayMode mode);

struct NotificationThresholds {
    double fiveHourUsageAbove = 70;
    double fiveHourForecastAbove = 90;
    double timeToLimitUnderMinutes = 60;
    double weeklyProjectedAbove = 100;
    double weeklyPaceAbovePoints = 10;

    bool operator==(const NotificationThresholds&) const = default;

    nlohmann::json toJson() const;
    // Strict: all five keys must hold numbers.
    static std::optional<NotificationThresholds> fromJson(const nlohmann::json& json);
};

// Every user preference and the bits of remembered state that survive a restart ("settings.json").
struct AppSettings {
    std::set<Provider> enabledProviders = defaultEnabledProviders();
    bool showAntigravityUsage = false;
    bool showAntigravityPartnerModels = false;
    std::set<DisplayProvider> hiddenDashboardProviders;
    std::set<DashboardSection> hiddenDashboardSections;
    std::set<DisplayProvider> hiddenMenuBarProviders{DisplayProvider::antigravity};
    std::optional<DisplayProvider> menuBarFocusedProvider = DisplayProvider::claude;
    ForecastBasis forecastBasis = ForecastBasis::smart;
    MenuBarDisplayMode menuBarDisplayMode = MenuBarDisplayMode::iconOnly;
    bool notificationsEnabled = false;
    NotificationThresholds notificationThresholds;
    double notificationCooldownMinutes = 30;
    std::optional<Date> notificationsSnoozedUntil;
    bool notifyOnReset = true;
    bool notifyUsageWarnings = true;
    double extraUsageBudgetGBP = 0; // not a positive finite number: no budget
    bool startAtLogin = false;
    int retentionDays = 30;
    bool demoMode = false;
    bool hasOnboarded = false;
    bool showRemaining = true;
    bool currencyGBP = true;
    Provider focusedProvider = Provider::claude;
    WindowKind focusedWindow = WindowKind::fiveHour;
    bool focusAuto = true;
    WindowKind menuBarWindow = WindowKind::fiveHour;
    std::optional<std::string> previousClaudeStatusLineCommand;
    bool claudeBridgeInstalled = false;
    bool activityOrbEnabled = false;
    bool activityHooksPrompted = false;
    bool showAgentsInApp = true;
    bool showSpendTracking = true;

    bool operator==(const AppSettings&) const = default;

    // The shared value with every default.
    static const AppSettings& defaults();

    // Enabled quota providers in the fixed order codex, claude, grok, copilot, then Antigravity when it
    // is shown outside demo mode.
    std::vector<DisplayProvider> trackedDisplayProviders() const;
    std::vector<DisplayProvider> dashboardProviders() const;
    std::vector<DisplayProvider> menuBarProviders() const;
    // The focused provider when the menu bar lists it, else the first listed; none when none is listed.
    std::optional<DisplayProvider> selectedMenuBarProvider() const;

    // None when a number field holds NaN or infinity, which JSON cannot express.
    std::optional<nlohmann::json> toJson() const;
    // Lenient: a key that is missing, null or of the wrong form keeps its default, alone. None only when
    // the value is not an object.
    static std::optional<AppSettings> fromJson(const nlohmann::json& json);

    // The file's text: pretty-printed, keys sorted, every "/" written as "\/".
    std::optional<std::string> encodeFile() const;
    // None when the text is not JSON or not an object.
    static std::optional<AppSettings> decodeFile(std::string_view text);
};

} // namespace lumetra

template <> struct std::hash<lumetra::NotificationThresholds> {
    std::size_t operator()(const lumetra::NotificationThresholds& value) const noexcept;
};
template <> struct std::hash<lumetra::AppSettings> {
    std::size_t operator()(const lumetra::AppSettings& value) const noexcept;
};
