/*
 * Drives the settings screen's Display card through a real popover and checks three things: what
 * it shows, what a screen reader reads and what each control writes. World builds the popover over
 * two five-hour forecasts, Codex at 42 and Claude Code at 12. It routes every settings change
 * through a counting callback that edits World's own AppSettings and republishes them. A test can
 * therefore click a widget and then read both the write count and the stored settings. Tests that
 * edit settings directly must call publish so the card sees the new state.
 */
#include "app/Settings/DisplaySection.h"
#include "app/Dashboard/DashboardContent.h"
#include "app/Kit/Disclosure.h"
#include "app/Kit/Picker.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Popover/PopoverView.h"
#include "app/Settings/MenuBarPreviewView.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Settings/SettingsSectionCard.h"
#include "app/support/PopoverFixture.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"
#include "support/Forecasts.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;
using Mode = MenuBarDisplayMode;

namespace {

using lumetra::testing::forecastOf;

// A popover on the settings screen over settings it owns: each write is counted and applied, then fed back
// as the state would publish it.
struct World {
    // The settings the card edits. They reach the popover only when publish copies them into
    // inputs.dashboard.settings, so the two can differ between a direct edit and the next publish.
    AppSettings settings;
    PopoverView::Inputs inputs;
    // One per call of changeSettings; tests compare it with exact running totals to show that each
    // user action writes once and that showing or opening writes nothing.
    int writes = 0;
    std::unique_ptr<PopoverView> popover;

    explicit World(Mode mode) {
        // An onboarded user with both providers enabled, none hidden from the menu bar and used
        // rather than remaining figures, which is why the expected accessible texts read "42%
        // used".
        settings.hasOnboarded = true;
        settings.enabledProviders = {Provider::codex, Provider::claude};
        settings.hiddenMenuBarProviders.clear();
        settings.showRemaining = false;
        settings.menuBarDisplayMode = mode;
        // Each forecast is stored under its id, and its provider and window are marked as read and
        // forecast, so the preview has figures for both providers.
        for (auto forecast : {forecastOf(Provider::codex, WindowKind::fiveHour, 42),
                              forecastOf(Provider::claude, WindowKind::fiveHour, 12)}) {
            inputs.forecasts[forecast.id()] = forecast;
            inputs.dashboard.readProviders.insert(forecast.provider);
            inputs.dashboard.forecastWindows.insert({forecast.provider, forecast.windowKind});
        }
        inputs.now = RH::fixedNow();
        inputs.dashboard.settings = settings;
        // Starts from inert actions and replaces only changeSettings, so any other action the card
        // triggers does nothing.
        PopoverView::Actions actions = PopoverFixture::inertActions();
        // Captures this: the popover holds a callback into this World, so the World must stay
        // where it was built for as long as the popover lives.
        actions.settings.changeSettings = [this](const std::function<void(AppSettings&)>& change) {
            ++writes;
            change(settings);
            publish();
        };
        popover = PopoverFixture::make(inputs, std::move(actions), true);
    }
    // Call this after editing settings directly; without it the card keeps showing the previous
    // state and the writes counter is untouched.
    void publish() {
        inputs.dashboard.settings = settings;
        popover->setInputs(inputs);
    }
    // qobject_cast yields null if the popover shows some other screen, and display() would then be
    // called on that null.
    SettingsScreen* screen() const { return qobject_cast<SettingsScreen*>(popover->screenWidget()); }
    // Searches recursively under the screen and returns the first DisplaySection found.
    DisplaySection* display() const { return screen()->findChild<DisplaySection*>(); }
};

QAccessibleInterface* node(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// Keeps the widget's own size but moves its origin into root's coordinates, so rectangles from
// different widgets compare directly and can be cropped from a render of root.
QRectF geometryIn(const QWidget* widget, const QWidget* root) {
    return QRectF(widget->mapTo(root, QPoint(0, 0)), QSizeF(widget->size()));
}

} // namespace

// Fonts are pinned and the popover is made tall so the open card lays out fully and its pixels
// land where the checks below look.
TEST(DisplaySection, MarksModeRendersTheTrayIconAndTheMarksAndReadsAsOne) {
    RH::pinFonts();
    // Tall enough for the whole card with its options open.
    Theme::setPopoverHeight(1500);
    World world(Mode::providerMarks);
    DisplaySection* display = world.display();
    ASSERT_NE(display, nullptr);
    // Opening the options group shows the mode picker, its description and the pickers whose
    // visibility is checked below.
    display->optionsGroup()->setExpanded(true);
    world.publish();

    MenuBarPreviewView* preview = display->preview();
    QAccessibleInterface* row = node(preview->row());
    EXPECT_EQ(row->role(), QAccessible::StaticText);
    // Both providers appear, Codex then Claude Code, each as a used figure because showRemaining
    // is false.
    EXPECT_EQ(row->text(QAccessible::Name), "Menu bar preview, Codex 42% used, Claude Code 12% used");
    // No children: the preview row reads as one node, so a screen reader does not walk the
    // individual marks as well.
    EXPECT_EQ(row->childCount(), 0);
    EXPECT_EQ(preview->caption()->text(), "Codex \u00b7 Claude Code");
    EXPECT_EQ(node(display->optionsGroup()->header())->text(QAccessible::Name),
              "Menu bar options, Provider marks");
    EXPECT_TRUE(node(display->optionsGroup()->header())->state().expanded);
    EXPECT_EQ(display->modePicker()->box()->currentText(), "Provider marks");
    EXPECT_EQ(display->modeDescription()->text(),
              "Shows each provider\u2019s mark beside its quota percentage.");
    // In marks mode the window picker shows and the provider picker does not; the menu-bar hint
    // stays hidden while a provider remains in the menu bar.
    EXPECT_TRUE(display->windowPicker()->isVisibleTo(display));
    EXPECT_FALSE(display->providerPicker()->isVisibleTo(display));
    EXPECT_FALSE(display->menuBarHint()->isVisibleTo(display));

    // Rendered at scale 2, so each logical coordinate is doubled in image pixels; the crops below
    // double their rectangles for that reason.
    const QImage image = RH::render(*world.popover, 2);
    const QRectF pill = geometryIn(preview->pill(), world.popover.get());
    const QRectF label = geometryIn(preview->row(), world.popover.get());
    // The label must end at least 10 points above the pill's top, unlike the text modes further
    // down, where the two share a line.
    EXPECT_LT(label.top() + 10, pill.top()) << "the label stands above the pill in a marks mode";
    // The tray's icon at the pill's start, then the marks with their figures: both light on the dark pill.
    EXPECT_TRUE(RH::hasLightPixel(image, QRectF(pill.left() + 8, pill.top() + 4, 22, 22)));
    EXPECT_TRUE(RH::hasLightPixel(image, QRectF(pill.left() + 34, pill.top() + 4, pill.width() - 42, 22)));
    // The pill is the card colour, not the section's.
    EXPECT_TRUE(RH::pixelNear(image, pill.topLeft() + QPointF(pill.width() - 3, pill.height() / 2),
                              RH::pixel(image, pill.topLeft() + QPointF(pill.width() - 4, pill.height() / 2)),
                              6));
    // The second section card, grown by 4 points all round so its rounded edge and shadow are kept
    // in the saved crop.
    const QRect card =
        geometryIn(world.screen()->sections()[1], world.popover.get()).toRect().adjusted(-4, -4, 4, 4);
    RH::save(image.copy(QRect(card.topLeft() * 2, card.size() * 2)), "settings", "display_marks");

    // A text mode: the pill at the row's trailing edge, beside the label; the dashboard copy opened.
    world.settings.menuBarDisplayMode = Mode::automatic;
    world.publish();
    display->dashboardGroup()->setExpanded(true);
    const QImage text = RH::render(*world.popover, 2);
    const QRectF textPill = geometryIn(preview->pill(), world.popover.get());
    const QRectF textRow = geometryIn(preview->row(), world.popover.get());
    // In a text mode the pill's right edge and vertical centre each match the row's within one
    // point.
    EXPECT_NEAR(textPill.right(), textRow.right(), 1);
    EXPECT_NEAR(textPill.center().y(), textRow.center().y(), 1);
    // In this mode the caption is a key to the pill's short labels rather than the list of
    // provider names.
    EXPECT_EQ(preview->caption()->text(), "AI = Lumetra \u00b7 C = Codex \u00b7 Cl = Claude Code");
    const QRect wider =
        geometryIn(world.screen()->sections()[1], world.popover.get()).toRect().adjusted(-4, -4, 4, 4);
    RH::save(text.copy(QRect(wider.topLeft() * 2, wider.size() * 2)), "settings", "display_auto_preview");
    // Restores the default height for later tests in the same process, since setPopoverHeight is
    // set through Theme rather than on this popover.
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
}

TEST(DisplaySection, EachBoxWritesItsWholeSetOnce) {
    World world(Mode::automatic);
    // Scenarios is hidden before the card is read, so its switch starts off and each later write
    // to the sections set must carry it along.
    world.settings.hiddenDashboardSections = {DashboardSection::scenarios};
    world.publish();
    DisplaySection* display = world.display();
    // One pair per enabled provider, holding the dashboard box first and the menu-bar box second.
    ASSERT_EQ(display->gridBoxes().size(), 2u);
    auto [codexDashboard, codexMenuBar] = display->gridBoxes()[0];
    QAccessibleInterface* box = node(codexMenuBar);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_EQ(box->text(QAccessible::Name), "Show Codex in the menu bar");
    EXPECT_EQ(node(codexDashboard)->text(QAccessible::Name), "Show Codex on the dashboard");
    // Checked because the World cleared hiddenMenuBarProviders.
    EXPECT_TRUE(box->state().checked);

    codexMenuBar->click();
    EXPECT_EQ(world.writes, 1);
    // The click stores the whole hidden set in one write, and the box reads unchecked once the
    // write is republished.
    EXPECT_EQ(world.settings.hiddenMenuBarProviders, std::set{DisplayProvider::codex});
    EXPECT_FALSE(codexMenuBar->isChecked());
    display->gridBoxes()[1].second->click();
    EXPECT_EQ(world.writes, 2);
    EXPECT_EQ(world.settings.hiddenMenuBarProviders,
              (std::set{DisplayProvider::codex, DisplayProvider::claude}));
    // With both providers now hidden from the menu bar, the hint appears.
    EXPECT_TRUE(display->menuBarHint()->isVisibleTo(display)) << "no provider left in the menu bar";

    codexDashboard->click();
    EXPECT_EQ(world.settings.hiddenDashboardProviders, std::set{DisplayProvider::codex});

    // "Trends" off and on again; "What-ifs" stays hidden throughout.
    SwitchToggle* trends = display->sectionBoxes()[5];
    EXPECT_EQ(trends->text(), "Trends");
    EXPECT_FALSE(display->sectionBoxes()[2]->isChecked());
    trends->click();
    EXPECT_EQ(world.settings.hiddenDashboardSections,
              (std::set{DashboardSection::scenarios, DashboardSection::trends}));
    trends->click();
    EXPECT_EQ(world.settings.hiddenDashboardSections, std::set{DashboardSection::scenarios});
    // Five writes so far: two menu-bar boxes, one dashboard box and Trends twice.
    EXPECT_EQ(world.writes, 5);

    // showRemaining started false, so one click turns it on as the sixth write.
    display->showRemaining()->click();
    EXPECT_TRUE(world.settings.showRemaining);
    EXPECT_EQ(world.writes, 6);
}

TEST(DisplaySection, PickersWriteOnlyWhenTheUserChooses) {
    World world(Mode::automatic);
    world.settings.enabledProviders = {Provider::codex, Provider::claude, Provider::grok};
    world.settings.menuBarFocusedProvider = DisplayProvider::claude;
    world.settings.hiddenMenuBarProviders = {DisplayProvider::claude};
    world.publish();
    DisplaySection* display = world.display();
    // Clicking the group header only opens it, which the zero count confirms.
    display->optionsGroup()->header()->click();
    EXPECT_EQ(world.writes, 0);

    // Choosing "Focused provider" from the menu: one write, and the provider picker shows.
    PickerBox* mode = display->modePicker()->box();
    mode->showPopup();
    ASSERT_NE(mode->menu(), nullptr);
    // The seventh entry of the mode menu is Focused provider; this index follows the menu's order
    // of entries.
    mode->menu()->actions()[6]->trigger();
    mode->hidePopup();
    EXPECT_EQ(world.writes, 1);
    EXPECT_EQ(world.settings.menuBarDisplayMode, Mode::providerFocus);
    EXPECT_FALSE(display->windowPicker()->isVisibleTo(display));
    ASSERT_TRUE(display->providerPicker()->isVisibleTo(display));
    // Claude Code is stored as the focused provider but hidden from the menu bar, so the picker
    // shows Codex in its place without storing it.
    EXPECT_EQ(display->providerPicker()->box()->currentText(), "Codex") << "the stored provider is hidden";
    EXPECT_EQ(world.settings.menuBarFocusedProvider, DisplayProvider::claude) << "showing never writes";
    EXPECT_EQ(display->optionsGroup()->header()->value(), "Focused provider");

    display->providerPicker()->box()->showPopup();
    // The provider menu's second entry is Grok here, and choosing it is the second write.
    display->providerPicker()->box()->menu()->actions()[1]->trigger();
    EXPECT_EQ(world.settings.menuBarFocusedProvider, DisplayProvider::grok);
    EXPECT_EQ(world.writes, 2);

    // "Weekly" is the seven-day window.
    world.settings.menuBarDisplayMode = Mode::minimal;
    world.publish();
    display->windowPicker()->box()->showPopup();
    display->windowPicker()->box()->menu()->actions()[1]->trigger();
    EXPECT_EQ(world.settings.menuBarWindow, WindowKind::sevenDay);
    EXPECT_EQ(world.writes, 3);
}

TEST(DisplaySection, DashboardPreviewIsMadeOnOpeningAndTakesNoPointer) {
    World world(Mode::iconOnly);
    DisplaySection* display = world.display();
    // The dashboard preview is built only when its group opens, so it is null at first.
    EXPECT_EQ(display->dashboardPreview(), nullptr) << "closed groups cost nothing";
    EXPECT_FALSE(display->sectionsGroup()->isExpanded());
    display->dashboardGroup()->header()->click();
    DashboardContent* copy = display->dashboardPreview();
    ASSERT_NE(copy, nullptr);
    // Disabled and transparent for mouse events: clicks on the copy reach nothing inside it.
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(copy->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(copy->plan());
    EXPECT_EQ(copy->plan()->providerCards,
              (std::vector<DisplayProvider>{DisplayProvider::codex, DisplayProvider::claude}));
    // The copy follows the state: a provider taken off the dashboard leaves it.
    display->gridBoxes()[0].first->click();
    EXPECT_EQ(copy->plan()->providerCards, std::vector<DisplayProvider>{DisplayProvider::claude});
}
