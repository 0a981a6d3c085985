/*
 * Checks the Activity, Claude bridge, Codex and More providers cards in process, on a popover
 * built by PopoverFixture. For given inputs it covers the texts and switches each card shows,
 * which settings actions its controls call, the accessibility role and name of its controls, and
 * how its rendered pixels look. Cards are found by their place in the screen's sections() through
 * the Card enum. saveCard scrolls a card into view, renders the popover at 2x and saves that
 * card's crop under the settings group. The last test checks that a fresh action outcome is
 * scrolled into view and exposed as a notification, while an error already present at opening
 * leaves the view at the top.
 */
#include "app/Kit/GlassScroll.h"
#include "app/Kit/StatusPill.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/SymbolText.h"
#include "app/Kit/Theme.h"
#include "app/Popover/PopoverView.h"
#include "app/Settings/ActivitySection.h"
#include "app/Settings/ClaudeBridgeSection.h"
#include "app/Settings/CodexSection.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Settings/SettingsSectionCard.h"
#include "app/support/PopoverFixture.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/ActivitySectionPresenter.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// The group name that saved card images are filed under.
const QString kGroup = "settings";
// The cards' places in the column.
enum Card { activity = 5, claudeBridge = 6, codex = 7, moreProviders = 8 };

// What a settings screen gets once onboarding is done.
PopoverView::Inputs onboarded() {
    // Default inputs with only hasOnboarded set.
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    return inputs;
}

// Looks under the card at that place for a Section child. Returns null when that card holds none.
template <typename Section> Section* sectionIn(SettingsScreen* screen, Card card) {
    return screen->sections()[card]->findChild<Section*>();
}

// The widget's rectangle in root's coordinates, with its top-left corner mapped through every
// parent between them.
QRectF geometryIn(const QWidget* widget, const QWidget* root) {
    return QRectF(widget->mapTo(root, QPoint(0, 0)), QSizeF(widget->size()));
}

// Scrolls the card into view and saves it as the popover shows it, cut from a 2x render.
QImage saveCard(PopoverView& popover, SettingsScreen* screen, Card card, const QString& name) {
    // Rows that show or hide change heights that depend on widths: the layouts settle over a few turns.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    auto* scroll = screen->findChild<GlassScroll*>();
    scroll->ensureWidgetVisible(screen->sections()[card], 0, 20);
    const QImage image = RH::render(popover, 2);
    // The card's rectangle grown by 4 on every side, then doubled for the 2x image. For example, a
    // card at (10, 100) of size 300×200 becomes (6, 96) 308×208, cut as (12, 192) 616×416.
    const QRect rect = geometryIn(screen->sections()[card], &popover).toRect().adjusted(-4, -4, 4, 4);
    RH::save(image.copy(QRect(rect.topLeft() * 2, rect.size() * 2)), kGroup, name);
    // Returns the whole 2x render, not the crop, so callers can sample pixels anywhere on the
    // popover.
    return image;
}

// A failed ASSERT here returns only from this helper, and the calling test goes on.
void expectNode(QWidget* widget, QAccessible::Role role, const QString& name) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), role);
    EXPECT_EQ(node->text(QAccessible::Name), name);
}

// The Codex card's pill and caption stand out from what they are drawn on by the body-text ratio.
void expectReadable(const PopoverView& popover, const CodexSection* section, const QImage& image) {
    // The pill's text area is the pill inset by its padding. The background is sampled 3 pixels in
    // from the pill's left edge at mid height.
    const QRectF pill = geometryIn(section->pill(), &popover);
    const QRectF text = pill.adjusted(Theme::kPillHorizontalPadding, Theme::kPillVerticalPadding,
                                      -Theme::kPillHorizontalPadding, -Theme::kPillVerticalPadding);
    EXPECT_GE(RH::textContrast(image, text, pill.topLeft() + QPointF(3, pill.height() / 2)), 4.5)
        << section->pill()->model().text;
    const QRectF caption = geometryIn(section->caption(), &popover);
    // The caption's background is sampled 4 pixels left of the caption.
    EXPECT_GE(RH::textContrast(image, caption, caption.topLeft() - QPointF(4, 0)), 4.5)
        << section->caption()->text().toStdString();
}

} // namespace

// The activity card shows its switches and captions from the inputs alone. Its switches report
// presses to the state without changing the card until new inputs arrive.
TEST(ActivitySection, RowsFollowTheStoredStateAndSwitchesAskTheState) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    PopoverView::Inputs inputs = onboarded();
    inputs.dashboard.settings.activityOrbEnabled = true;
    inputs.dashboard.settings.showAgentsInApp = true;
    const std::string error =
        "Couldn\u2019t update activity for Claude Code. Check the provider configuration and try again.";
    inputs.activityHookError = error;
    std::vector<bool> activity, agents;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    // These actions only record the value. Nothing is fed back, so the card keeps showing the
    // inputs until setInputs.
    actions.settings.setActivityOrbEnabled = [&](bool on) { activity.push_back(on); };
    actions.settings.setShowAgentsInApp = [&](bool on) { agents.push_back(on); };
    auto popover = PopoverFixture::make(inputs, actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    auto* section = sectionIn<ActivitySection>(screen, Card::activity);
    ASSERT_NE(section, nullptr);
    namespace P = ActivitySectionPresenter;

    // On with Claude Code's hook refused: the error line, then every caption and the agents switch.
    EXPECT_EQ(PopoverFixture::shownTexts(section), (QStringList{QString::fromStdString(error), P::kCaption,
                                                                P::kHooksCaption, P::kBatteryCaption}));
    EXPECT_TRUE(section->activitySwitch()->isChecked());
    EXPECT_TRUE(section->agentsSwitch()->isVisibleTo(section));
    EXPECT_TRUE(section->agentsSwitch()->isChecked());
    expectNode(section->activitySwitch(), QAccessible::CheckBox, P::kActivitySwitch);
    expectNode(section->agentsSwitch(), QAccessible::CheckBox, P::kAgentsSwitch);
    saveCard(*popover, screen, Card::activity, "activity_section_error");
    // The card's height with every row shown, the reference for the size check below.
    const int tall = screen->sections()[Card::activity]->height();

    section->activitySwitch()->click();
    section->agentsSwitch()->click();
    // Each click reports the inverse of the shown value, here false.
    EXPECT_EQ(activity, std::vector<bool>{false});
    EXPECT_EQ(agents, std::vector<bool>{false});

    // Off and clean: the first caption alone; the agents switch hides but keeps its value.
    inputs.dashboard.settings.activityOrbEnabled = false;
    inputs.activityHookError.reset();
    popover->setInputs(inputs);
    EXPECT_EQ(PopoverFixture::shownTexts(section), QStringList{P::kCaption});
    EXPECT_FALSE(section->activitySwitch()->isChecked());
    EXPECT_FALSE(section->agentsSwitch()->isVisibleTo(section));
    // Hidden, the agents switch still holds its checked state.
    EXPECT_TRUE(section->agentsSwitch()->isChecked());
    saveCard(*popover, screen, Card::activity, "activity_section_off");
    // With its rows hidden, the card shrinks to under half its full height.
    EXPECT_LT(screen->sections()[Card::activity]->height(), tall / 2) << "hidden rows take no room";
    section->activitySwitch()->click();
    // Without new inputs the activity switch was not changed by the state, so a second click
    // reports true.
    EXPECT_EQ(activity, (std::vector<bool>{false, true}));
}

// The bridge pill reads the bridge status once when shown and once after each button. A republish
// does not read it again, and each button's returned message replaces the one line.
TEST(ClaudeBridgeSection, PillIsReadOnShowingAndAfterEachButton) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    using State = ClaudeBridgeStatus::State;
    ClaudeBridgeStatus status;
    status.state = State::foreign;
    int reads = 0;
    std::vector<std::string> pressed;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    // The comma operator counts the read, then returns the current status.
    actions.settings.claudeBridgeStatus = [&] { return ++reads, status; };
    // Install moves the stubbed status to wrapping, so the read that follows the press shows it.
    actions.settings.installClaudeBridge = [&] {
        pressed.push_back("install");
        status.state = State::wrapping;
        return std::string("Installed Lumetra bridge wrapping your existing status line.");
    };
    actions.settings.repairClaudeBridge = [&] {
        pressed.push_back("repair");
        return std::string("Could not locate the bundled bridge script.");
    };
    actions.settings.uninstallClaudeBridge = [&] {
        pressed.push_back("uninstall");
        status.state = State::foreign;
        return std::string("Removed bridge and restored your previous status line.");
    };
    auto popover = PopoverFixture::make(onboarded(), actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    auto* section = sectionIn<ClaudeBridgeSection>(screen, Card::claudeBridge);
    ASSERT_NE(section, nullptr);
    // Exactly one read when the screen was built.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(section->pill()->model(),
              (StatusPillModel{"Other status line", Palette::watchText, Palette::watchFill}));
    EXPECT_EQ(section->bridgeMessage(), std::nullopt);
    EXPECT_TRUE(PopoverFixture::shownTexts(section).isEmpty()) << "no message line before a press";
    QStringList titles;
    for (QAbstractButton* button : section->buttons()) {
        titles << button->text();
        expectNode(button, QAccessible::Button, button->text());
    }
    EXPECT_EQ(titles, (QStringList{"Install", "Repair", "Uninstall"}));

    {
        // Another tool's status line: an amber pill.
        const QImage image = saveCard(*popover, screen, Card::claudeBridge, "claude_bridge_section_foreign");
        const QRectF pill = geometryIn(section->pill(), popover.get());
        const QColor wash = RH::pixel(image, pill.topLeft() + QPointF(3, pill.height() / 2));
        const QColor card = RH::pixel(image, pill.topRight() + QPointF(20, pill.height() / 2));
        // Amber: the pill's red-over-blue margin beats the card's by more than 5.
        EXPECT_GT(wash.red() - wash.blue(), card.red() - card.blue() + 5);
    }

    // A publish does not read Claude Code's settings again.
    popover->setInputs(onboarded());
    // Republishing inputs did not read the status again.
    EXPECT_EQ(reads, 1);

    section->buttons()[0]->click();
    EXPECT_EQ(section->pill()->model(),
              (StatusPillModel{"Wrapping existing", Palette::safeText, Palette::safeFill}));
    EXPECT_EQ(PopoverFixture::shownTexts(section),
              QStringList{"Installed Lumetra bridge wrapping your existing status line."});
    const QImage image = saveCard(*popover, screen, Card::claudeBridge, "claude_bridge_section");
    // The pill's wash is greener than the card beside it.
    const QRectF pill = geometryIn(section->pill(), popover.get());
    const QColor wash = RH::pixel(image, pill.topLeft() + QPointF(3, pill.height() / 2));
    const QColor card = RH::pixel(image, pill.topRight() + QPointF(20, pill.height() / 2));
    EXPECT_GT(wash.green() - wash.blue(), card.green() - card.blue() + 5);
    // The buttons stand 8 apart in one row.
    const QRectF install = geometryIn(section->buttons()[0], popover.get());
    const QRectF repair = geometryIn(section->buttons()[1], popover.get());
    // Repair's left edge is exactly 8 to the right of Install's right edge, at the same top.
    EXPECT_EQ(repair.left() - install.right(), 8);
    EXPECT_EQ(repair.top(), install.top());

    // A refusal replaces the message; the pill shows what the next read finds.
    section->buttons()[1]->click();
    // Repair leaves the status alone, so the pill stays on "Wrapping existing".
    EXPECT_EQ(section->bridgeMessage(), "Could not locate the bundled bridge script.");
    EXPECT_EQ(section->pill()->model().text, "Wrapping existing");
    section->buttons()[2]->click();
    EXPECT_EQ(section->pill()->model().text, "Other status line");
    EXPECT_EQ(PopoverFixture::shownTexts(section),
              QStringList{"Removed bridge and restored your previous status line."});
    EXPECT_EQ(pressed, (std::vector<std::string>{"install", "repair", "uninstall"}));
    // 4 = 1 read on showing + 1 after each of the three buttons.
    EXPECT_EQ(reads, 4);
}

// The Codex card's pill and caption follow codexFound, and both stay readable at the 4.5 contrast
// ratio.
TEST(CodexSection, FollowsWhatTheStateFound) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    PopoverView::Inputs inputs = onboarded();
    inputs.codexFound = true;
    auto popover = PopoverFixture::make(inputs, PopoverFixture::inertActions(), true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    auto* section = sectionIn<CodexSection>(screen, Card::codex);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->pill()->model(),
              (StatusPillModel{"Found in PATH", Palette::safeText, Palette::safeFill}));
    EXPECT_EQ(section->caption()->text(), "Codex usage appears live when demo mode is off.");
    expectReadable(*popover, section, saveCard(*popover, screen, Card::codex, "codex_section_found"));

    inputs.codexFound = false;
    popover->setInputs(inputs);
    // Not found uses the neutral colour for both text and fill.
    EXPECT_EQ(section->pill()->model(), (StatusPillModel{"Not found", Palette::neutral, Palette::neutral}));
    EXPECT_EQ(section->caption()->text(), "Install the Codex CLI to enable live usage.");
    expectNode(section->caption(), QAccessible::StaticText, "Install the Codex CLI to enable live usage.");
    expectReadable(*popover, section, saveCard(*popover, screen, Card::codex, "codex_section_not_found"));
}

// The More providers card holds only a heading, one Cursor name and a "coming soon" tag, with no
// button.
TEST(MoreProvidersSection, OneRowForCursor) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    auto popover = PopoverFixture::make(onboarded(), PopoverFixture::inertActions(), true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    SettingsSectionCard* card = screen->sections()[Card::moreProviders];
    EXPECT_EQ(PopoverFixture::shownTexts(card), (QStringList{"MORE PROVIDERS", "coming soon"}));
    const auto names = card->findChildren<SymbolText*>();
    ASSERT_EQ(names.size(), 1);
    expectNode(names.front(), QAccessible::StaticText, "Cursor");
    EXPECT_TRUE(card->findChildren<QAbstractButton*>().isEmpty()) << "the row has no action";
    saveCard(*popover, screen, Card::moreProviders, "more_providers_section");
    // "coming soon" sits at the card's right edge, inside its padding.
    QLabel* soon = nullptr;
    for (auto* label : card->findChildren<QLabel*>())
        if (label->text() == "coming soon")
            soon = label;
    ASSERT_NE(soon, nullptr);
    // The tag's right edge sits within 1 of 12 inside the card's right edge.
    EXPECT_NEAR(geometryIn(soon, card).right(), card->width() - 12, 1);
}

// The outcome of an activity switch or a bridge button is told where the user looks: the line is read as a
// notification and brought into the scrolled view, wherever the view stood. An error already there when
// the screen opens does not move the view.
TEST(ToolSections, ActionOutcomesAreBroughtIntoViewAndReadAsNotifications) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    PopoverView::Inputs inputs = onboarded();
    const std::string error =
        "Couldn\u2019t update activity for Codex. Check the provider configuration and try again.";
    inputs.activityHookError =
        "Couldn\u2019t update activity for Claude Code. Check the provider configuration "
        "and try again.";
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.settings.installClaudeBridge = [] {
        return std::string("Installed Lumetra bridge wrapping your existing status line.");
    };
    auto popover = PopoverFixture::make(inputs, actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    auto* scroll = screen->findChild<GlassScroll*>();
    auto* activitySection = sectionIn<ActivitySection>(screen, Card::activity);
    auto* bridge = sectionIn<ClaudeBridgeSection>(screen, Card::claudeBridge);
    ASSERT_TRUE(scroll && activitySection && bridge);
    // Renders once so the layout and the scroll have real sizes before offsets are set.
    RH::render(*popover, 1);
    // Six turns of the event loop let scroll requests and layouts that are made in reaction to
    // other events take effect.
    const auto settle = [] {
        for (int turn = 0; turn < 6; ++turn)
            QApplication::processEvents();
    };
    settle();
    // An error already in the inputs when the screen opened leaves the view at the top.
    EXPECT_EQ(scroll->offset(), 0) << "an old error is shown, not told";
    // True only when the widget is shown and lies wholly inside the scroll's viewport in popover
    // coordinates.
    const auto inView = [&](const QWidget* widget) {
        return widget->isVisibleTo(screen) &&
               geometryIn(scroll->viewport(), popover.get()).contains(geometryIn(widget, popover.get()));
    };
    // Finds the first label in the section with exactly that text. Returns null when no label has
    // it.
    const auto lineOf = [](QWidget* section, const QString& text) {
        for (QLabel* label : section->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return static_cast<QLabel*>(nullptr);
    };

    // The switch is pressed with the view far below it; the state answers with an error.
    scroll->setOffset(1e6);
    settle();
    activitySection->activitySwitch()->click();
    // The state answers the press by publishing a new error, not the one present at opening.
    inputs.activityHookError = error;
    popover->setInputs(inputs);
    settle();
    QLabel* told = lineOf(activitySection, QString::fromStdString(error));
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(inView(told));
    // The new line is exposed as a Notification, so readers announce it.
    expectNode(told, QAccessible::Notification, QString::fromStdString(error));

    // "Install" with the view at the top: its message comes into view below it.
    scroll->setOffset(0);
    settle();
    // The stubbed install only returns its message, with no status change.
    bridge->buttons()[0]->click();
    settle();
    told = lineOf(bridge, QStringLiteral("Installed Lumetra bridge wrapping your existing status line."));
    ASSERT_NE(told, nullptr);
    // The install message sits below the buttons and is brought into view too.
    EXPECT_TRUE(inView(told));
    expectNode(told, QAccessible::Notification, told->text());
    saveCard(*popover, screen, Card::claudeBridge, "claude_bridge_section_result");
}
