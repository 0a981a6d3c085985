/*
 * Checks the three settings-section presenters (forecast, general, notifications) by building
 * AppSettings in place and comparing the models they return. Snooze-until-tomorrow and the alerts
 * switch run through a full AppState from AppStateHarness instead. SettingsWrites counts settings
 * writes, and the harness log counts permission requests and refreshes. The utc helper pins each
 * moment to a UTC calendar time, so zone and clock cases read the same on any machine. The stepper
 * cases read StepperModel's up, down and after to see where each press or key lands, including
 * from stored values outside the range.
 */
#include "core/App/AppState.h"
#include "core/Presenters/ForecastSectionPresenter.h"
#include "core/Presenters/GeneralSectionPresenter.h"
#include "core/Presenters/NotificationsSectionPresenter.h"
#include "support/AppStateHarness.h"
#include "support/StateProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::SettingsWrites;

namespace {

namespace F = ForecastSectionPresenter;
namespace G = GeneralSectionPresenter;
namespace N = NotificationsSectionPresenter;

// A moment given as a UTC calendar time.
Date utc(int year, int month, int day, int hour, int minute) {
    // The value-initialised tm leaves seconds and the other unset fields at zero. timegm reads the
    // fields as UTC rather than local time, so the test machine's TZ cannot shift the result.
    std::tm time{};
    // tm counts years from 1900 and months from 0, so utc(2026, 3, 14, 12, 0) stores 126 and 2.
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    return fromUnixSeconds(double(timegm(&time)));
}

// Stored values that are not finite numbers. The presenters must treat them as no value or fall
// back to a default.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

// The picker lists every basis in a fixed order. A default AppSettings selects the last item.
TEST(SettingsSectionPresenters, BasisPickerListsEveryBasisWithTheStoredOneSelected) {
    const auto items = F::basisItems(AppSettings{});
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"30m", "1h", "3h", "6h", "24h", "Start", "Smart"}));
    EXPECT_TRUE(items.back().selected) << "new settings choose Smart";

    AppSettings settings;
    settings.forecastBasis = ForecastBasis::sinceWindowStart;
    // Every item is checked, so exactly one (the stored basis) may be selected and no other.
    for (const auto& item : F::basisItems(settings))
        EXPECT_EQ(item.selected, item.basis == ForecastBasis::sinceWindowStart) << item.title;
}

// The label truncates the stored figure toward zero and the stepper starts from that same whole
// value. In range, a press moves one step of 5 from there without snapping to a multiple of 5.
TEST(SettingsSectionPresenters, OverageBudgetShowsTheStoredBudgetAsTheAlertsUseIt) {
    struct Case {
        double stored;
        const char* label;
        int stepperValue;
        int up, down; // where the first press of "+" and of "-" goes
    };
    // Worked rows: 12.7 shows "£12", and its stepper goes 12 → 17 up and 12 → 7 down. The value
    // 0.4 truncates to 0, and "-" then stays at the bottom. The value 1500 sits above the 0…1000
    // range, so "+" stays put and "-" goes to 1495. Negative, NaN and negative infinity all count
    // as no budget: "off" and value 0.
    const Case cases[] = {
        {0, "Overage budget: off", 0, 5, 0},
        {5, "Overage budget: £5", 5, 10, 0},
        {25, "Overage budget: £25", 25, 30, 20},
        {12.7, "Overage budget: £12", 12, 17, 7},
        {0.4, "Overage budget: £0", 0, 5, 0},
        {1000, "Overage budget: £1000", 1000, 1000, 995},
        // Beyond the stepper's range: shown as stored, and the first press moves from there, inward.
        {1500, "Overage budget: £1500", 1500, 1500, 1495},
        {1002.5, "Overage budget: £1002", 1002, 1002, 997},
        // No budget for the alerts: "off", and the stepper starts from none.
        {-5, "Overage budget: off", 0, 5, 0},
        {kNaN, "Overage budget: off", 0, 5, 0},
        {-kInfinity, "Overage budget: off", 0, 5, 0},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.extraUsageBudgetGBP = c.stored;
        const GeneralSectionModel model = G::model(settings, false);
        EXPECT_EQ(model.budgetLabel, c.label) << c.stored;
        // The fields are value, lowest, highest, step and larger step. The larger step of 50 is
        // ten steps of 5, as the Page keys below show.
        EXPECT_EQ(model.budget, (StepperModel{c.stepperValue, 0, 1000, 5, 50})) << c.stored;
        EXPECT_EQ(model.budget.up(), c.up) << c.stored;
        EXPECT_EQ(model.budget.down(), c.down) << c.stored;
    }
    // A budget far beyond anything a stepper holds still reads as stored and steps down, not up.
    AppSettings huge;
    // The value 1e12 is far past anything an int stepper value can hold. The label still prints
    // the full stored figure, "+" is disabled and "-" lands below whatever the stepper holds.
    huge.extraUsageBudgetGBP = 1e12;
    const GeneralSectionModel hugeModel = G::model(huge, false);
    EXPECT_EQ(hugeModel.budgetLabel, "Overage budget: £1000000000000");
    EXPECT_FALSE(hugeModel.budget.canStepUp());
    EXPECT_LT(hugeModel.budget.down(), hugeModel.budget.value);

    AppSettings settings;
    settings.currencyGBP = false;
    settings.showSpendTracking = false;
    // The second argument is passed as true while the stored settings are left as they are.
    // startAtLogin must come from that argument.
    const GeneralSectionModel model = G::model(settings, true);
    EXPECT_FALSE(model.currencyGBP);
    EXPECT_FALSE(model.showSpendTracking);
    EXPECT_TRUE(model.startAtLogin) << "the login item's word, not the stored setting";
}

// The keys of the budget and threshold steppers, as a spin box takes them: a step, a larger step (ten
// steps), the lowest and the highest value; never past an end, and from a stored value outside the range
// only toward it, except Home and End, which go to the range's ends.
TEST(SettingsSectionPresenters, StepperKeysStepPageAndReachTheEnds) {
    using K = StepperKey;
    // A budget stepper built from a stored budget, with no other setting changed.
    const auto budget = [](double stored) {
        AppSettings settings;
        settings.extraUsageBudgetGBP = stored;
        return G::model(settings, false).budget;
    };
    // Notifications are switched on so the threshold rows are built. Row 2 is the time-to-limit
    // row, with range 10…120. at() throws if the row is missing, so the case fails instead of
    // reading past the end.
    const auto minutes = [](double stored) {
        AppSettings settings;
        settings.notificationsEnabled = true;
        settings.notificationThresholds.timeToLimitUnderMinutes = stored;
        return N::model(settings, std::nullopt, utc(2026, 3, 14, 12, 0), "UTC").thresholds.at(2).stepper;
    };
    struct Case {
        const char* name;
        StepperModel model;
        K key;
        int value;
    };
    // Worked keys: Page Up from 25 is 25 + 50 = 75. From 980 it clamps at 1000. From 12.7 the
    // stepper holds 12, so Page Up gives 62. From a stored −30 on the minutes row, Page Up gives
    // −30 + 50 = 20, and Page Down stays at −30 because it never moves away from the range.
    const Case cases[] = {
        {"Page Down takes ten steps", budget(1000), K::pageDown, 950},
        {"Page Up takes ten steps", budget(25), K::pageUp, 75},
        {"Page Up stops at the top", budget(980), K::pageUp, 1000},
        {"Page Up at the top stays", budget(1000), K::pageUp, 1000},
        {"Page Down stops at the bottom", budget(30), K::pageDown, 0},
        {"Page Down at the bottom stays", budget(0), K::pageDown, 0},
        {"Home goes to the lowest value", budget(1000), K::lowest, 0},
        {"End goes to the highest value", budget(25), K::highest, 1000},
        {"Up and Down still take one step", budget(1000), K::down, 995},
        {"off the step, Page Up keeps the offset", budget(12.7), K::pageUp, 62},
        {"a stored budget above the range pages down from where it is", budget(1500), K::pageDown, 1450},
        {"and pages no further up", budget(1500), K::pageUp, 1500},
        {"End from above the range is the range's top", budget(1500), K::highest, 1000},
        {"a threshold pages by ten steps too", minutes(60), K::pageUp, 110},
        {"and stops at its row's top", minutes(100), K::pageUp, 120},
        {"Home on a threshold goes to its row's lowest", minutes(60), K::lowest, 10},
        {"a stored threshold below the range pages up toward it", minutes(-30), K::pageUp, 20},
        {"and no further down", minutes(-30), K::pageDown, -30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.model.after(c.key), c.value) << c.name;
}

// Each row's text and stepper value show the stored threshold truncated toward zero. A press moves
// from that value and clamps at the row's ends. Non-finite values fall back to the defaults.
TEST(SettingsSectionPresenters, ThresholdRowsShowTheStoredThresholdsAsTheAlertsUseThem) {
    struct Row {
        std::string text;
        int up, down; // where the first press of "+" and of "-" goes
    };
    struct Case {
        double usage, forecast, minutes;
        std::vector<Row> rows;
    };
    // Worked rows: 72.9 shows "72", going up to 77 and down to 67. Forecast 140 is at its top, so
    // "+" stays at 140. Minutes 10 is at its bottom, so "-" stays at 10. Usage 30 is below the
    // lowest value 50, so "+" gives 35 and "-" stays at 30. The value −0.4 shows "0", not "-0".
    // NaN usage and infinite forecast show the defaults 70 and 90.
    const Case cases[] = {
        {70, 90, 60, {{"70", 75, 65}, {"90", 95, 85}, {"60", 65, 55}}},
        {72.9, 140, 10, {{"72", 77, 67}, {"140", 140, 135}, {"10", 15, 10}}},
        // Outside a row's range: shown as stored; a press moves from it toward the range, never away.
        {30, 145, -30, {{"30", 35, 30}, {"145", 145, 140}, {"-30", -25, -30}}},
        {100.5, 49.9, 121, {{"100", 100, 95}, {"49", 54, 49}, {"121", 121, 116}}},
        {-0.4, 50, 120, {{"0", 5, 0}, {"50", 55, 50}, {"120", 120, 115}}},
        // Not a number, which no settings file holds: the default shows.
        {kNaN, kInfinity, 60, {{"70", 75, 65}, {"90", 95, 85}, {"60", 65, 55}}},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.notificationsEnabled = true;
        settings.notificationThresholds.fiveHourUsageAbove = c.usage;
        settings.notificationThresholds.fiveHourForecastAbove = c.forecast;
        settings.notificationThresholds.timeToLimitUnderMinutes = c.minutes;
        const auto model = N::model(settings, std::nullopt, utc(2026, 3, 14, 12, 0), "UTC");
        // ASSERT stops the case here, so the loop below never indexes past three rows.
        ASSERT_EQ(model.thresholds.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const ThresholdRowModel& row = model.thresholds[i];
            EXPECT_EQ(row.valueText, c.rows[i].text) << c.usage << " row " << i;
            // The stepper value, written out, must equal the row text, so the label and the
            // stepper never disagree about the shown figure.
            EXPECT_EQ(std::to_string(row.stepper.value), c.rows[i].text) << c.usage << " row " << i;
            EXPECT_EQ(row.stepper.up(), c.rows[i].up) << c.usage << " row " << i;
            EXPECT_EQ(row.stepper.down(), c.rows[i].down) << c.usage << " row " << i;
        }
    }

    AppSettings settings;
    settings.notificationsEnabled = true;
    // Default rows: their labels and ranges. Usage is 50…100, forecast 50…140 and minutes 10…120,
    // all with a step of 5 and a larger step of 50.
    const auto rows = N::model(settings, std::nullopt, utc(2026, 3, 14, 12, 0), "UTC").thresholds;
    EXPECT_EQ(rows[0].label, "5h usage above");
    EXPECT_EQ(rows[0].stepper, (StepperModel{70, 50, 100, 5, 50}));
    EXPECT_EQ(rows[1].label, "5h forecast above");
    EXPECT_EQ(rows[1].stepper, (StepperModel{90, 50, 140, 5, 50}));
    EXPECT_EQ(rows[2].label, "Time to limit under (min)");
    EXPECT_EQ(rows[2].stepper, (StepperModel{60, 10, 120, 5, 50}));

    NotificationThresholds thresholds;
    // setThreshold writes only the named field. The usage threshold keeps its default 70 and
    // weeklyProjectedAbove keeps its default 100.
    N::setThreshold(thresholds, ThresholdRowModel::Field::timeToLimitUnderMinutes, 65);
    N::setThreshold(thresholds, ThresholdRowModel::Field::fiveHourForecastAbove, 95);
    EXPECT_EQ(thresholds.timeToLimitUnderMinutes, 65);
    EXPECT_EQ(thresholds.fiveHourForecastAbove, 95);
    EXPECT_EQ(thresholds.fiveHourUsageAbove, 70);
    EXPECT_EQ(thresholds.weeklyProjectedAbove, 100) << "the two without a row stay";
}

// Each level of switch hides the controls below it in the model but leaves the stored values as
// they were.
TEST(SettingsSectionPresenters, NotificationLevelsHideWhatIsBelowThemAndKeepItStored) {
    const Date now = utc(2026, 3, 14, 14, 20);
    AppSettings settings;
    settings.notificationsEnabled = false;
    settings.notifyUsageWarnings = true;
    // The master switch off turns alerts off even though usage warnings are on.
    EXPECT_FALSE(N::model(settings, std::nullopt, now, "UTC").alertsOn);

    settings.notificationsEnabled = true;
    settings.notifyUsageWarnings = false;
    settings.notificationThresholds.fiveHourUsageAbove = 85;
    auto model = N::model(settings, std::nullopt, now, "UTC");
    EXPECT_TRUE(model.alertsOn);
    // Usage warnings off means no threshold rows. The stored 85 is still in the settings, ready to
    // show when warnings come back on.
    EXPECT_TRUE(model.thresholds.empty());
    EXPECT_EQ(settings.notificationThresholds.fiveHourUsageAbove, 85);

    // Only a denied answer warns; no answer yet warns of nothing.
    EXPECT_FALSE(N::model(settings, std::nullopt, now, "UTC").showBlockedWarning);
    EXPECT_FALSE(N::model(settings, NotificationPermission::authorised, now, "UTC").showBlockedWarning);
    // Only an explicit denial sets the warning. An authorised answer and no answer both leave it
    // off.
    EXPECT_TRUE(N::model(settings, NotificationPermission::denied, now, "UTC").showBlockedWarning);
}

// The snooze counts as active only while its end is strictly after now. An end equal to now or in
// the past shows the plain "Snooze alerts" text.
TEST(SettingsSectionPresenters, SnoozeRowShowsTheClockOnlyWhileTheSnoozeIsAhead) {
    const Date now = utc(2026, 3, 14, 14, 20);
    struct Case {
        std::optional<Date> until;
        const char* zone;
        bool snoozed;
        const char* text;
    };
    // Three hours (10800 s) after 14:20 UTC is 17:20 in UTC and 22:50 in Asia/Kolkata, which is
    // UTC+5:30.
    const Case cases[] = {
        {addSeconds(now, 10800), "UTC", true, "Snoozed until 17:20"},
        {addSeconds(now, 10800), "Asia/Kolkata", true, "Snoozed until 22:50"},
        {std::nullopt, "UTC", false, "Snooze alerts"},
        {now, "UTC", false, "Snooze alerts"},
        {addSeconds(now, -60), "UTC", false, "Snooze alerts"},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.notificationsEnabled = true;
        settings.notificationsSnoozedUntil = c.until;
        const auto model = N::model(settings, std::nullopt, now, c.zone);
        EXPECT_EQ(model.snoozed, c.snoozed) << c.text;
        EXPECT_EQ(model.snoozeText, c.text);
    }
    std::vector<std::string> titles;
    for (const auto& item : N::snoozeItems())
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"For 1 hour", "For 3 hours", "Until tomorrow"}));
    // The second item lasts 10800 s, three hours.
    EXPECT_EQ(N::snoozeItems()[1].duration, Seconds(10800));
}

// The snooze runs through AppState, so the result is also checked as a single settings write.
TEST(SettingsSectionPresenters, SnoozeUntilTomorrowIsNineOnTheNextCalendarDay) {
    struct Case {
        const char* name;
        const char* zone;
        Date now;
        Date until;
    };
    // Traced cases. On 29 March, 09:00 in London (BST) is 08:00 UTC. In New York, local 23:30 on
    // 31 October is EDT (UTC−4); 09:00 on 1 November is EST (UTC−5), which is 14:00 UTC. In
    // Kolkata, 04:30 UTC is 10:00 local on 1 June, so the result is 09:00 on 2 June, which is
    // 03:30 UTC. In Auckland (UTC+12), 12:30 UTC is 00:30 on 2 June, so the result is 09:00 on 3
    // June, which is 21:00 UTC on 2 June.
    const Case cases[] = {
        {"late evening", "Europe/London", utc(2026, 3, 14, 23, 30), utc(2026, 3, 15, 9, 0)},
        {"just after midnight", "Europe/London", utc(2026, 3, 15, 0, 10), utc(2026, 3, 16, 9, 0)},
        // Clocks go forward at 01:00 on 29 March: that day has 23 hours.
        {"the evening before summer time", "Europe/London", utc(2026, 3, 28, 22, 0), utc(2026, 3, 29, 8, 0)},
        {"the night summer time starts", "Europe/London", utc(2026, 3, 29, 0, 30), utc(2026, 3, 30, 8, 0)},
        // Clocks go back at 02:00 on 1 November (local 23:30 on 31 October is 03:30 UTC).
        {"the evening before winter time", "America/New_York", utc(2026, 11, 1, 3, 30),
         utc(2026, 11, 1, 14, 0)},
        {"a half-hour zone", "Asia/Kolkata", utc(2026, 6, 1, 4, 30), utc(2026, 6, 2, 3, 30)},
        {"a zone ahead of UTC past midnight", "Pacific/Auckland", utc(2026, 6, 1, 12, 30),
         utc(2026, 6, 2, 21, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The harness starts at c.now, so the state's clock reads that moment.
        AppStateHarness h(c.now);
        AppState& state = h.make(false);
        // Writes are counted from here on. The snooze must be stored in exactly one write.
        SettingsWrites writes(state);
        state.snoozeUntilTomorrow(c.zone);
        EXPECT_EQ(state.settings().notificationsSnoozedUntil, c.until);
        EXPECT_EQ(writes.count, 1);
    }
}

TEST(SettingsSectionPresenters, EnablingAlertsAsksForPermissionOncePerSwitchAndAlwaysRefreshes) {
    AppStateHarness h;
    AppState& state = h.make();
    // Start-up work finishes before the baselines below are taken, so only the switch changes are
    // counted.
    h.settleIdle();
    struct Step {
        bool on;
        int requests;
        int refreshes;
    };
    // The counts are cumulative since the baseline. Turning on asks for permission and refreshes.
    // Turning off only refreshes. Turning on again asks a second time, so every switch to on asks
    // once and every change refreshes.
    const Step steps[] = {{true, 1, 1}, {false, 1, 2}, {true, 2, 3}};
    const int requests = h.log->notificationRequests, refreshes = h.log->refreshes;
    for (const auto& step : steps) {
        state.setNotificationsEnabled(step.on);
        EXPECT_EQ(state.settings().notificationsEnabled, step.on);
        EXPECT_EQ(h.log->notificationRequests - requests, step.requests);
        EXPECT_EQ(h.log->refreshes - refreshes, step.refreshes);
    }
}
