/*
 * Builds the Notifications card's model and writes stepped thresholds back into the settings.
 * kThresholds ties each row's field to its label, range and NotificationThresholds member, so
 * model and setThreshold use the same pointer-to-member for reading and writing. Threshold rows
 * appear only while usage warnings are on, and the snooze row is judged against the given time.
 */
#include "core/Presenters/NotificationsSectionPresenter.h"

#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include <cmath>

namespace lumetra::NotificationsSectionPresenter {

namespace {

using Field = ThresholdRowModel::Field;

// The pointer-to-member lets one table entry both read the stored value and write a stepped one.
struct ThresholdSpec {
    Field field;
    const char* label;
    int minimum;
    int maximum;
    double NotificationThresholds::*member;
};

const ThresholdSpec kThresholds[] = {
    {Field::fiveHourUsageAbove, "5h usage above", 50, 100, &NotificationThresholds::fiveHourUsageAbove},
    {Field::fiveHourForecastAbove, "5h forecast above", 50, 140,
     &NotificationThresholds::fiveHourForecastAbove},
    {Field::timeToLimitUnderMinutes, "Time to limit under (min)", 10, 120,
     &NotificationThresholds::timeToLimitUnderMinutes},
};

} // namespace

NotificationsSectionModel model(const AppSettings& settings, std::optional<NotificationPermission> permission,
                                Date now, const std::string& timeZone) {
    NotificationsSectionModel model;
    model.alertsOn = settings.notificationsEnabled;
    model.notifyOnReset = settings.notifyOnReset;
    model.showBlockedWarning = permission == NotificationPermission::denied;
    model.usageWarningsOn = settings.notifyUsageWarnings;
    if (model.usageWarningsOn) {
        const NotificationThresholds defaults;
        for (const ThresholdSpec& spec : kThresholds) {
            // What the alerts compare against, cut toward zero as their texts print it.
            const double stored = settings.notificationThresholds.*spec.member;
            const std::optional<int> whole = storedWhole(stored);
            // Without a whole stored value, the row's stepper starts from the default, and so does
            // its text.
            const int value = whole.value_or(static_cast<int>(defaults.*spec.member));
            model.thresholds.push_back(
                {spec.field,
                 spec.label,
                 whole ? NumberFormatting::fixed(std::trunc(stored) + 0.0, 0) // + 0.0: no "-0"
                       : std::to_string(value),
                 {value, spec.minimum, spec.maximum, kThresholdStep, kThresholdLargeStep}});
        }
    }
    const auto& until = settings.notificationsSnoozedUntil;
    // Only a time strictly after now counts as snoozed; a passed snooze time reads as not snoozed
    // though the setting stays stored.
    model.snoozed = until && *until > now;
    model.snoozeText =
        model.snoozed ? "Snoozed until " + TimeFormatting::clock(until, timeZone) : "Snooze alerts";
    return model;
}

const std::vector<SnoozeMenuItem>& snoozeItems() {
    static const std::vector<SnoozeMenuItem> items{
        {"For 1 hour", Seconds(3600)}, {"For 3 hours", Seconds(10800)}, {"Until tomorrow", std::nullopt}};
    return items;
}

void setThreshold(NotificationThresholds& thresholds, ThresholdRowModel::Field field, int value) {
    // The value is written as given, without clamping to the row's range; a field missing from the
    // table writes nothing.
    for (const ThresholdSpec& spec : kThresholds)
        if (spec.field == field)
            thresholds.*spec.member = value;
}

} // namespace lumetra::NotificationsSectionPresenter
