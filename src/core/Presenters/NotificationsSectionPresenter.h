#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/StepperModel.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// What the notification service last said when the settings screen asked whether alerts can be shown.
enum class NotificationPermission { authorised, denied };

// One of the three editable warning thresholds.
struct ThresholdRowModel {
    enum class Field { fiveHourUsageAbove, fiveHourForecastAbove, timeToLimitUnderMinutes };

    Field field = Field::fiveHourUsageAbove;
    std::string label;     // "5h usage above"
    std::string valueText; // "70": the whole number, no unit
    StepperModel stepper;

    friend bool operator==(const ThresholdRowModel&, const ThresholdRowModel&) = default;
};

// One item of the "Snooze" menu.
struct SnoozeMenuItem {
    std::string title;
    // None: until 09:00 tomorrow.
    std::optional<Seconds> duration;

    friend bool operator==(const SnoozeMenuItem&, const SnoozeMenuItem&) = default;
};

// The Notifications card of the settings screen. Each level shows only while the one above is on;
// hiding a level leaves its stored values alone.
struct NotificationsSectionModel {
    bool alertsOn = false;
    // Everything below only while alerts are on.
    bool notifyOnReset = true;
    bool showBlockedWarning = false;
    bool usageWarningsOn = true;
    // Empty while usage warnings are off.
    std::vector<ThresholdRowModel> thresholds;
    // The snooze row: "Snoozed until 17:20" with "Resume", or "Snooze alerts" with the menu.
    bool snoozed = false;
    std::string snoozeText;

    friend bool operator==(const NotificationsSectionModel&, const NotificationsSectionModel&) = default;
};

namespace NotificationsSectionPresenter {

inline constexpr const char* kEnableAlerts = "Enable alerts";
inline constexpr const char* kNotifyOnReset = "Notify when a limit resets";
inline constexpr const char* kResetCaption =
    "Reset alerts include expected reminders for remembered signed-out "
    "accounts. Sign in to confirm current availability.";
inline constexpr const char* kBlockedWarning =
    "The desktop has blocked Lumetra alerts: no notification service is running. Allow notifications in "
    "the desktop's notification settings, then return here.";
inline constexpr const char* kUsageWarnings = "Usage & pace warnings";
inline constexpr const char* kDemoCaption = "Alerts are silenced in demo mode.";
inline constexpr const char* kSnoozeMenu = "Snooze";
inline constexpr const char* kResume = "Resume";

inline constexpr int kThresholdStep = 5;
// Page Up and Page Down: ten steps, as a spin box pages.
inline constexpr int kThresholdLargeStep = 10 * kThresholdStep;

// `permission` is none until the service has answered at this showing. A threshold shows as the alerts
// use it, also outside its row's range (a stored 30 reads "30" and steps up to 35); one that is not a
// finite number, which no settings file gives, shows its default.
NotificationsSectionModel model(const AppSettings& settings, std::optional<NotificationPermission> permission,
                                Date now, const std::string& timeZone);

// "For 1 hour", "For 3 hours", "Until tomorrow".
const std::vector<SnoozeMenuItem>& snoozeItems();

// Writes a threshold the user stepped to.
void setThreshold(NotificationThresholds& thresholds, ThresholdRowModel::Field field, int value);

} // namespace NotificationsSectionPresenter

} // namespace lumetra
