/*
 * Drives the General, Forecast and Notifications settings cards through a real popover from
 * PopoverFixture and checks what each control shows and what it writes back. SettingsFixture plays
 * the app state: each settings action records a tag in `calls`, edits the fixture's own copy of
 * the inputs, and calls feed() so the popover is republished with the change. Tests press
 * steppers, switches, picker entries and menu items, then compare the recorded tags and the edited
 * settings. The last test renders the snoozed notifications card and samples its pixels for the
 * watch colour.
 */
#include "app/Kit/GlassScroll.h"
#include "app/Kit/Picker.h"
#include "app/Kit/Stepper.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Popover/PopoverView.h"
#include "app/Settings/ForecastSection.h"
#include "app/Settings/GeneralSection.h"
#include "app/Settings/NotificationsSection.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Settings/SettingsSectionCard.h"
#include "app/support/PopoverFixture.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// A settings screen over settings that its actions edit in place and feed back, as the state would.
struct SettingsFixture {
    // The one copy of what the popover shows. Actions edit it and feed() publishes it, so it
    // always holds the latest state the screen was given.
    PopoverView::Inputs inputs;
    // Tags in the order the actions fired. The constructor clears it once the popover is built, so
    // each test sees only its own presses.
    std::vector<std::string> calls;
    // The answer callback the screen handed to readNotificationPermission. It stays empty until
    // the screen asks, and a test can call it later to answer.
    std::function<void(bool)> permissionAnswer;
    std::unique_ptr<PopoverView> popover;

    // Takes the settings by value so hasOnboarded can be forced on for every fixture, whatever the
    // caller passed.
    explicit SettingsFixture(AppSettings settings) {
        settings.hasOnboarded = true;
        inputs.dashboard.settings = settings;
        // The pinned clock and UTC zone keep time texts such as "Snoozed until 08:06" the same on
        // every run.
        inputs.now = RH::fixedNow();
        inputs.footer.timeZone = "UTC";
        // Every other action stays inert. Only the settings actions below are replaced.
        PopoverView::Actions actions = PopoverFixture::inertActions();
        // Applies the section's edit to the fixture's settings and republishes, as the state
        // would. Each call records "change".
        actions.settings.changeSettings = [this](std::function<void(AppSettings&)> change) {
            calls.push_back("change");
            change(inputs.dashboard.settings);
            feed();
        };
        // Records the basis as its enum's integer value, so a test compares against
        // std::to_string(int(...)).
        actions.settings.setBasis = [this](ForecastBasis basis) {
            calls.push_back("basis " + std::to_string(int(basis)));
            inputs.dashboard.settings.forecastBasis = basis;
            feed();
        };
        actions.settings.setStartAtLogin = [this](bool on) {
            calls.push_back(on ? "login on" : "login off");
            inputs.loginItemEnabled = on;
            feed();
        };
        actions.settings.setNotificationsEnabled = [this](bool on) {
            calls.push_back(on ? "alerts on" : "alerts off");
            inputs.dashboard.settings.notificationsEnabled = on;
            feed();
        };
        // Only records the tag. Nothing is stored or fed back, so the screen does not follow this
        // choice.
        actions.settings.setNotifyOnReset = [this](bool on) {
            calls.push_back(on ? "reset on" : "reset off");
        };
        // The snooze ends `duration` seconds after the pinned now. For example, "For 3 hours"
        // gives 10800 seconds, and the card then reads "Snoozed until 08:06".
        actions.settings.snooze = [this](Seconds duration) {
            calls.push_back("snooze " + std::to_string(duration.count()));
            inputs.dashboard.settings.notificationsSnoozedUntil = addSeconds(inputs.now, duration.count());
            feed();
        };
        // Only records the tag. No snooze time is stored.
        actions.settings.snoozeUntilTomorrow = [this] { calls.push_back("tomorrow"); };
        // Keeps the callback instead of answering, so a test decides when and how permission is
        // answered.
        actions.settings.readNotificationPermission = [this](std::function<void(bool)> answer) {
            calls.push_back("permission");
            permissionAnswer = std::move(answer);
        };
        // The popover is built after every action is in place because the lambdas capture this.
        // The clear that follows drops requests made while building, such as the permission read.
        popover = PopoverFixture::make(inputs, std::move(actions), true);
        calls.clear();
    }

    // Any direct edit to f.inputs reaches the screen only after this call.
    void feed() { popover->setInputs(inputs); }
    // Null when the popover is showing some other screen.
    SettingsScreen* screen() const { return qobject_cast<SettingsScreen*>(popover->screenWidget()); }
    // Finds the first child of that type anywhere under the settings screen.
    template <typename Section> Section* section() const { return screen()->findChild<Section*>(); }
};

} // namespace

// Covers the budget stepper, the currency and spend switches, and the start-at-login switch, which
// follows the login item rather than the press.
TEST(SettingsSections, GeneralCardWritesWhatTheUserChangesAndReadsTheLoginItem) {
    RH::pinFonts();
    AppSettings settings;
    // 1500 lies above the stepper's upper end of 1000.
    settings.extraUsageBudgetGBP = 1500;
    SettingsFixture f(settings);
    auto* general = f.section<GeneralSection>();
    ASSERT_NE(general, nullptr);
    // The stored budget, which the alerts use, though the stepper's range ends at 1000.
    EXPECT_EQ(general->budgetStepper()->label(), QStringLiteral("Overage budget: £1500"));
    // The model keeps 1500 as its value instead of clamping it into the range.
    EXPECT_EQ(general->budgetStepper()->model(), (StepperModel{1500, 0, 1000, 5, 50}));
    EXPECT_TRUE(f.calls.empty()) << "showing writes nothing back";
    EXPECT_TRUE(general->currencySwitch()->isChecked());
    EXPECT_FALSE(general->startAtLoginSwitch()->isChecked());

    // The first press moves from the stored budget: "+" has nowhere to go, "-" takes 5 off it.
    general->budgetStepper()->stepUp();
    // At 1500 "+" writes nothing, so no "change" is recorded.
    EXPECT_TRUE(f.calls.empty());
    // 1500 − 5 = 1495 is written through changeSettings and fed back into the label.
    general->budgetStepper()->stepDown();
    EXPECT_EQ(f.inputs.dashboard.settings.extraUsageBudgetGBP, 1495);
    EXPECT_EQ(general->budgetStepper()->label(), QStringLiteral("Overage budget: £1495"));
    // Cleared here so the final check counts only the presses from this point on.
    f.calls.clear();
    f.inputs.dashboard.settings.extraUsageBudgetGBP = 0;
    f.feed();
    // A budget of 0 reads as "off", not "£0".
    EXPECT_EQ(general->budgetStepper()->label(), QStringLiteral("Overage budget: off"));
    general->budgetStepper()->stepUp();
    // 0 + 5 = 5.
    EXPECT_EQ(f.inputs.dashboard.settings.extraUsageBudgetGBP, 5);
    EXPECT_EQ(general->budgetStepper()->label(), QStringLiteral("Overage budget: £5"));

    // Each switch click is one changeSettings call and inverts its stored flag.
    general->currencySwitch()->click();
    general->spendTrackingSwitch()->click();
    EXPECT_FALSE(f.inputs.dashboard.settings.currencyGBP);
    EXPECT_FALSE(f.inputs.dashboard.settings.showSpendTracking);
    EXPECT_FALSE(general->currencySwitch()->isChecked());

    general->startAtLoginSwitch()->click();
    // The switch flips on the press, before the state answers.
    EXPECT_TRUE(general->startAtLoginSwitch()->isChecked());
    // The login item said no afterwards: the switch shows what it says.
    f.inputs.loginItemEnabled = false;
    f.feed();
    EXPECT_FALSE(general->startAtLoginSwitch()->isChecked());
    // Three "change" tags, from the step up from 0 and the two switch clicks, then "login on".
    // Feeding loginItemEnabled adds no tag.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"change", "change", "change", "login on"}));
}

// The basis picker follows the stored basis and calls setBasis only when the user picks an entry.
TEST(SettingsSections, BasisPickerWritesOnlyTheUsersChoice) {
    SettingsFixture f(AppSettings{});
    Picker* picker = f.section<ForecastSection>()->basisPicker();
    EXPECT_EQ(picker->title(), QStringLiteral("Default basis"));
    // Default settings show "Smart".
    EXPECT_EQ(picker->box()->currentText(), QStringLiteral("Smart"));
    // A change from elsewhere moves the shown choice and writes nothing.
    f.inputs.dashboard.settings.forecastBasis = ForecastBasis::last3h;
    f.feed();
    EXPECT_EQ(picker->box()->currentText(), QStringLiteral("3h"));
    EXPECT_TRUE(f.calls.empty());

    // Emitting activated as a user pick does. Entry 5 is expected to map to sinceWindowStart.
    emit picker->box()->activated(5);
    EXPECT_EQ(f.calls,
              (std::vector<std::string>{"basis " + std::to_string(int(ForecastBasis::sinceWindowStart))}));
    // The fixture fed the new basis back, so the box shows "Start".
    EXPECT_EQ(picker->box()->currentText(), QStringLiteral("Start"));
}

// Covers the alerts switch, the threshold steppers and their limits, the permission warning, and
// the snooze menu with its resume button.
TEST(SettingsSections, NotificationsCardShowsItsLevelsAndSnoozes) {
    AppSettings settings;
    // NaN stands for "no stored level". The card must show the default for it without writing
    // anything.
    settings.notificationThresholds.fiveHourForecastAbove = std::nan("");
    settings.notificationThresholds.fiveHourUsageAbove = 30;
    SettingsFixture f(settings);
    auto* card = f.section<NotificationsSection>();
    ASSERT_NE(card, nullptr);
    // Alerts start off in default settings, so only the switch row is shown.
    EXPECT_FALSE(card->alertOptions()->isVisibleTo(card)) << "alerts off: only the switch";

    // The click records "alerts on", and the fed-back flag reveals the options.
    card->alertsSwitch()->click();
    EXPECT_EQ(f.calls, (std::vector<std::string>{"alerts on"}));
    EXPECT_TRUE(card->alertOptions()->isVisibleTo(card));
    EXPECT_FALSE(card->blockedWarning()->isVisibleTo(card)) << "no answer yet";
    // A snapshot of the shown texts, taken once here.
    QStringList texts = PopoverFixture::shownTexts(card);
    // A stored 30 is what the alerts use, below the row's range; no number shows the default.
    for (const char* text : {"5h usage above", "5h forecast above", "Time to limit under (min)", "30", "90",
                             "60", "Snooze alerts", "Alerts are silenced in demo mode."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text << texts.join('|').toStdString();
    // Steppers are ordered usage, forecast, time to limit.
    EXPECT_EQ(card->thresholdSteppers()[1]->accessibleName(), QStringLiteral("5h forecast above"));
    // Showing the NaN level wrote nothing back.
    EXPECT_TRUE(std::isnan(f.inputs.dashboard.settings.notificationThresholds.fiveHourForecastAbove));

    // The permission asked for when the screen came into view is answered: denied warns.
    ASSERT_TRUE(f.permissionAnswer);
    // Answering "denied" shows the warning, drawn in the watch text colour.
    f.permissionAnswer(false);
    EXPECT_TRUE(card->blockedWarning()->isVisibleTo(card));
    EXPECT_EQ(card->blockedWarning()->palette().color(QPalette::WindowText), Theme::watchText());

    card->thresholdSteppers()[2]->stepDown();
    // 60 − 5 = 55.
    EXPECT_EQ(f.inputs.dashboard.settings.notificationThresholds.timeToLimitUnderMinutes, 55);
    EXPECT_FALSE(texts.contains(QStringLiteral("70")));
    card->thresholdSteppers()[0]->stepDown();
    // At a stored 30, already below the row's range, "-" leaves 30.
    EXPECT_EQ(f.inputs.dashboard.settings.notificationThresholds.fiveHourUsageAbove, 30)
        << "never further out";
    card->thresholdSteppers()[0]->stepUp();
    // From that 30, "+" moves up by 5, to 35.
    EXPECT_EQ(f.inputs.dashboard.settings.notificationThresholds.fiveHourUsageAbove, 35);
    card->usageWarningsSwitch()->click();
    // Turning usage warnings off hides the threshold rows but keeps their stored values.
    EXPECT_FALSE(card->thresholdRows()->isVisibleTo(card));
    EXPECT_EQ(f.inputs.dashboard.settings.notificationThresholds.timeToLimitUnderMinutes, 55);

    // "For 3 hours", then "Resume".
    EXPECT_TRUE(card->snoozeButton()->isVisibleTo(card));
    QStringList items;
    for (QAction* action : card->snoozeMenu()->actions())
        items << action->text();
    // The menu order fixes the indexes used below: 1 is three hours and 2 is tomorrow.
    EXPECT_EQ(items, (QStringList{"For 1 hour", "For 3 hours", "Until tomorrow"}));
    // Triggers snooze(10800). The fixture stores the end time, and the card swaps the snooze
    // button for resume.
    card->snoozeMenu()->actions()[1]->trigger();
    EXPECT_EQ(card->snoozeText()->text(), QStringLiteral("Snoozed until 08:06"));
    EXPECT_TRUE(card->resumeButton()->isVisibleTo(card));
    EXPECT_FALSE(card->snoozeButton()->isVisibleTo(card));
    card->resumeButton()->click();
    EXPECT_EQ(card->snoozeText()->text(), QStringLiteral("Snooze alerts"));
    // Resume clears the stored snooze end.
    EXPECT_FALSE(f.inputs.dashboard.settings.notificationsSnoozedUntil);
    card->snoozeMenu()->actions()[2]->trigger();
    // "Until tomorrow" only records its tag in this fixture.
    EXPECT_EQ(f.calls.back(), "tomorrow");
}

// Renders the notifications card scrolled into view with a snooze three hours out and permission
// denied, and checks that the snooze text is drawn in the watch colour.
TEST(SettingsSections, NotificationsSnoozedRender) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    AppSettings settings;
    settings.notificationsEnabled = true;
    // 10800 seconds, the same end the "For 3 hours" menu entry gives.
    settings.notificationsSnoozedUntil = addSeconds(RH::fixedNow(), 10800);
    SettingsFixture f(settings);
    // The screen already asked for permission while it was built, so the callback is set and can
    // be answered at once.
    f.permissionAnswer(false);
    SettingsScreen* screen = f.screen();
    // The fifth card in the column, which this test treats as the notifications card.
    SettingsSectionCard* card = screen->sections()[4];
    auto* scroll = screen->findChild<GlassScroll*>();
    // A first render lays the widgets out, so the mapTo below gives real positions.
    RH::render(*f.popover, 1); // lays the screen out
    // Scrolls so the card's top sits 14 pixels below the top of the view.
    scroll->setOffset(card->mapTo(scroll->widget(), QPoint(0, 0)).y() - 14);
    auto* section = f.section<NotificationsSection>();
    EXPECT_EQ(section->snoozeText()->text(), QStringLiteral("Snoozed until 08:06"));
    RH::renderAndCheck(*f.popover, "settings", "notifications_snoozed", [&](const QImage& image) {
        // The snooze text is drawn in the watch colour: some of its pixels lean to it.
        const QRectF text(section->snoozeText()->mapTo(f.popover.get(), QPoint(0, 0)),
                          QSizeF(section->snoozeText()->size()));
        bool watch = false;
        // Steps by half a pixel through the text's rectangle and stops at the first matching
        // pixel.
        for (double y = text.top(); y < text.bottom() && !watch; y += 0.5)
            for (double x = text.left(); x < text.right() && !watch; x += 0.5) {
                const QColor p = RH::pixel(image, {x, y});
                // A warm pixel: red above 150 and at least 60 more than blue.
                watch = p.red() > 150 && p.red() - p.blue() > 60;
            }
        EXPECT_TRUE(watch);
    });
}
