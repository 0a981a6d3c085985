/*
 * Widget tests for the first-run and settings screens, each built inside a popover by
 * PopoverFixture with recording lambdas in place of the real actions. A test sets inputs,
 * overrides only the callbacks it counts, fetches the screen through screenWidget() and a
 * qobject_cast, then clicks buttons, feeds new inputs through setInputs and checks the recorded
 * calls, widget state, accessibility roles and names, and pixels of renders. The helpers in the
 * anonymous namespace supply the shared connection rows and onboarded inputs, map a widget's box
 * into popover coordinates, and scan a render for light pixels. Every render is checked or saved
 * under one group name.
 */
#include "app/Settings/SettingsScreen.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Popover/HeaderView.h"
#include "app/Popover/OnboardingScreen.h"
#include "app/Popover/PopoverView.h"
#include "app/Settings/DataSection.h"
#include "app/Settings/DiagnosticsSection.h"
#include "app/Settings/FeedbackSection.h"
#include "app/Settings/ProviderConnectList.h"
#include "app/Settings/SettingsSectionCard.h"
#include "app/support/PopoverFixture.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <set>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Group name handed to every RH::renderAndCheck and RH::save call in this file.
const QString kGroup = "settings";

// What the connection list shows with nothing connected.
std::vector<ProviderConnectRow> someConnections() {
    // One grey for all three rows; tests compare rows() against a fresh call by value, so this
    // function must return the same rows every time.
    const RgbaColour grey{0.6, 0.6, 0.65, 1};
    return {{"Codex", "Install the Codex CLI and sign in", grey},
            {"Claude Code", "Not connected · press Connect Claude", grey},
            {"Grok", "Add an API key to connect", grey}};
}

// Starting inputs for every SettingsScreen test here: hasOnboarded set and the three grey rows;
// the first-run test builds its inputs without hasOnboarded instead.
PopoverView::Inputs onboardedInputs() {
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    inputs.connections = someConnections();
    return inputs;
}

// Maps the widget's origin into root's coordinates and keeps its size, so a widget at (2, 3)
// inside a parent sitting at (14, 100) in root gives a box at (16, 103) of the same size.
QRectF geometryIn(const QWidget* widget, const QWidget* root) {
    return QRectF(widget->mapTo(root, QPoint(0, 0)), QSizeF(widget->size()));
}

// Walks the logical box in half-point steps, row by row, and stops at the first pixel whose red,
// green and blue all exceed level; with the default 150, (160, 160, 160) counts while (200, 120,
// 200) does not. An empty box runs no loop and returns false.
bool hasLightPixel(const QImage& image, const QRectF& logical, int level = 150) {
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5) {
            const QColor p = RH::pixel(image, {x, y});
            if (p.red() > level && p.green() > level && p.blue() > level)
                return true;
        }
    return false;
}

} // namespace

// Without hasOnboarded the popover shows the OnboardingScreen, which the cast below checks before
// anything else.
TEST(FirstRunScreen, ShowsItsTextsAndActsThroughItsButtons) {
    RH::pinFonts();
    PopoverView::Inputs inputs;
    inputs.connections = someConnections();
    // Counters for each action, plus an order log that shows which of enableDemo and
    // completeOnboarding ran first; the lambdas use the comma operator to do both in one
    // expression.
    int demos = 0, installs = 0, probes = 0, onboarded = 0;
    std::vector<std::string> order;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.enableDemo = [&] { ++demos, order.push_back("demo"); };
    actions.completeOnboarding = [&] { ++onboarded, order.push_back("done"); };
    actions.settings.installClaudeBridge = [&] {
        // The message carries the call count, so the text shown after two presses proves it came
        // from the second call.
        return "Bridge message " + std::to_string(++installs) + ".";
    };
    actions.refreshConnections = [&] { ++probes; };
    auto popover = PopoverFixture::make(inputs, actions, false);
    auto* screen = qobject_cast<OnboardingScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    // One probe already, from building the popover and bringing the screen into view, before any
    // press.
    EXPECT_EQ(probes, 1) << "coming into view probes the connections";
    EXPECT_EQ(screen->connections()->rows(), someConnections());
    EXPECT_FALSE(screen->claudeMessage()) << "no message line at first";
    const QStringList texts = PopoverFixture::shownTexts(screen);
    EXPECT_TRUE(texts.contains("Connect coding tools"));
    EXPECT_TRUE(texts.contains("The app contacts providers for current limits and records anonymous install "
                               "and first-read events. Your usage history stays on this computer. No "
                               "passwords are needed."));

    // The check lambda runs on the rendered image; positions inside it come from geometryIn, in
    // the popover's logical points.
    RH::renderAndCheck(*popover, kGroup, "first_run", [&](const QImage& image) {
        const QRectF connect = geometryIn(screen->connectClaudeButton(), popover.get());
        const QRectF done = geometryIn(screen->doneButton(), popover.get());
        // Two equal buttons that fill the row inside the 16-point inset, 8 apart.
        EXPECT_EQ(connect.left(), 16);
        // The popover is 460 wide, so with a 16-point inset the "Done" button must end at 444.
        EXPECT_EQ(done.right(), 460 - 16);
        EXPECT_EQ(done.left() - connect.right(), 8);
        EXPECT_NEAR(connect.width(), done.width(), 1);
        // Shrunk by 10 across and 4 down so the sample stays off the button's edges and a light
        // pixel there comes from its label.
        EXPECT_TRUE(hasLightPixel(image, connect.adjusted(10, 4, -10, -4)));
        // The accent wash of "Connect Claude" is bluer than the plain fill of "Done".
        const QColor connectFill = RH::pixel(image, connect.topLeft() + QPointF(4, connect.height() / 2));
        const QColor doneFill = RH::pixel(image, done.topLeft() + QPointF(4, done.height() / 2));
        // Blue minus red measures blueness at a point 4 in from each button's left edge, half way
        // down: (80, 110, 200) scores 120 and would beat (90, 90, 100) at 10.
        EXPECT_GT(connectFill.blue() - connectFill.red(), doneFill.blue() - doneFill.red());
    });

    // "Connect Claude" twice: the second message replaces the first, and each press probes again.
    screen->connectClaudeButton()->click();
    screen->connectClaudeButton()->click();
    // Only the latest message shows; the counter in the text tells it from the first.
    EXPECT_EQ(screen->claudeMessage(), "Bridge message 2.");
    EXPECT_TRUE(PopoverFixture::shownTexts(screen).contains("Bridge message 2."));
    EXPECT_FALSE(PopoverFixture::shownTexts(screen).contains("Bridge message 1."));
    // One probe on entry plus one per press gives 3.
    EXPECT_EQ(probes, 3);
    // Neither press of "Connect Claude" completes onboarding.
    EXPECT_EQ(onboarded, 0);

    // New connection rows replace the list's in place.
    auto rows = someConnections();
    // Copies of the rows with the Claude Code status changed; the list must hold exactly these new
    // rows, compared by value.
    rows[1].status = "Connected";
    inputs.connections = rows;
    popover->setInputs(inputs);
    EXPECT_EQ(screen->connections()->rows(), rows);

    // "Preview sample forecast": demo mode first, then onboarding ends.
    screen->previewButton()->click();
    // The order log proves demo mode was switched on before onboarding completed, from one press.
    EXPECT_EQ(order, (std::vector<std::string>{"demo", "done"}));
    screen->doneButton()->click();
    // "Done" adds a second completion to the one the preview press made, giving 2.
    EXPECT_EQ(onboarded, 2);
}

TEST(SettingsScreen, ShellAndProvidersSection) {
    RH::pinFonts();
    // Height is set before the popover is built; the size check below expects 460 by 720.
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    PopoverView::Inputs inputs = onboardedInputs();
    // Copilot is enabled but gets no switch; Antigravity's switch follows its own flag, not this
    // list.
    inputs.dashboard.settings.enabledProviders = {Provider::codex, Provider::copilot};
    inputs.dashboard.settings.showAntigravityUsage = true;
    std::vector<std::pair<Provider, bool>> toggles;
    std::vector<bool> antigravity;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.settings.toggleProvider = [&](Provider provider, bool on) { toggles.push_back({provider, on}); };
    actions.settings.setShowAntigravityUsage = [&](bool on) { antigravity.push_back(on); };
    auto popover = PopoverFixture::make(inputs, actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(popover->size(), QSize(460, 720));

    QStringList titles;
    for (SettingsSectionCard* card : screen->sections())
        titles << card->findChild<QLabel*>()->text();
    EXPECT_EQ(titles,
              (QStringList{"PROVIDERS", "DISPLAY", "GENERAL", "FORECAST", "NOTIFICATIONS", "ACTIVITY",
                           "CLAUDE BRIDGE", "CODEX", "MORE PROVIDERS", "DATA", "FEEDBACK", "DIAGNOSTICS"}));

    // The switches follow the settings; Copilot has none.
    std::vector<std::pair<QString, bool>> switches;
    for (SwitchToggle* toggle : screen->providerSwitches()) {
        switches.push_back({toggle->text(), toggle->isChecked()});
        // Each switch must read to assistive tools as a check box named by its text, with a
        // checked state matching the widget.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::CheckBox);
        EXPECT_EQ(node->text(QAccessible::Name), toggle->text());
        EXPECT_EQ(node->state().checked, toggle->isChecked());
    }
    // Codex is on from enabledProviders and Google Antigravity from showAntigravityUsage; Claude
    // Code and Grok are off.
    EXPECT_EQ(switches,
              (std::vector<std::pair<QString, bool>>{
                  {"Codex", true}, {"Claude Code", false}, {"Grok", false}, {"Google Antigravity", true}}));
    EXPECT_EQ(screen->connections()->rows(), someConnections());
    const QStringList texts = PopoverFixture::shownTexts(screen);
    EXPECT_TRUE(texts.contains("How to connect"));
    EXPECT_TRUE(
        texts.contains("Credentials go only to their provider. Usage history stays on this computer."));

    RH::renderAndCheck(*popover, kGroup, "settings_shell", [&](const QImage& image) {
        const QRectF back = geometryIn(screen->backButton(), popover.get());
        EXPECT_EQ(back.topLeft(), QPointF(12, 12));
        // Shifts the box past the back button: with the button at x 12 and 28 wide, it samples x
        // 48 to 128, where the title should put light pixels.
        EXPECT_TRUE(hasLightPixel(image, back.adjusted(back.width() + 8, 0, back.width() + 60, 0)))
            << "the title after the back button";
        const QRectF first = geometryIn(screen->sections().front(), popover.get());
        // Cards keep a 14-point margin on both sides of the 460-wide popover.
        EXPECT_EQ(first.left(), 14);
        EXPECT_EQ(first.right(), 460 - 14);
        // The card's edge is lighter than its inside.
        EXPECT_GT(RH::pixel(image, {first.left() + 40, first.top() + 0.4}).red(),
                  RH::pixel(image, {first.left() + 40, first.top() + 4}).red());
        // The Codex switch is on: its box is the accent colour.
        const QRectF codex = geometryIn(screen->providerSwitches()[0], popover.get());
        // Samples a point in the switch's box, taken as 14 high and centred in the row, which must
        // be near Theme::accent() because Codex is on.
        EXPECT_TRUE(RH::pixelNear(image, {codex.left() + 7, codex.top() + (codex.height() - 14) / 2 + 2.5},
                                  Theme::accent(), 12));
    });
    // The Providers card as it shows in the popover, cut from a 2x render.
    const QRect card = geometryIn(screen->sections().front(), popover.get()).toRect().adjusted(-4, -4, 4, 4);
    RH::save(RH::render(*popover, 2).copy(QRect(card.topLeft() * 2, card.size() * 2)), kGroup,
             "providers_section");

    // A press asks the state and leaves the box where it is until the state answers.
    for (SwitchToggle* toggle : screen->providerSwitches())
        toggle->click();
    // Each click reports the flipped value: Codex off, Claude Code and Grok on; Antigravity
    // reports through its own callback.
    EXPECT_EQ(toggles, (std::vector<std::pair<Provider, bool>>{
                           {Provider::codex, false}, {Provider::claude, true}, {Provider::grok, true}}));
    EXPECT_EQ(antigravity, std::vector<bool>{false});
    // Codex is still checked after its click because only new inputs move the switches.
    EXPECT_TRUE(screen->providerSwitches()[0]->isChecked());
    inputs.dashboard.settings.enabledProviders = {Provider::claude};
    popover->setInputs(inputs);
    // With only Claude enabled the first switch turns off and the second on, once the inputs
    // arrive.
    EXPECT_FALSE(screen->providerSwitches()[0]->isChecked());
    EXPECT_TRUE(screen->providerSwitches()[1]->isChecked());
}

TEST(SettingsScreen, ResetConfirmationInsideThePopoverAndFreshFlagsOnEachShowing) {
    RH::pinFonts();
    // These flags decide what the fake export and reset return; both start false, so the first
    // attempts fail.
    bool exportWorks = false, resetWorks = false;
    int exports = 0, resets = 0, probes = 0;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.settings.exportCSV = [&](std::function<void(bool)>) {
        ++exports;
        // nullopt is a failed export; the reveal callback passed in is ignored here.
        return exportWorks ? std::optional<std::filesystem::path>("/tmp/x.csv") : std::nullopt;
    };
    // Counts the call, then returns the flag through the comma operator.
    actions.settings.resetLocalHistory = [&] { return ++resets, resetWorks; };
    actions.refreshConnections = [&] { ++probes; };
    auto popover = PopoverFixture::make(onboardedInputs(), actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(screen->resetConfirmation(), nullptr);

    // Texts in the order resetConfirmationButtons returns them, so indices 0, 1 and 2 below are
    // "Cancel", "Export CSV" and "Reset history".
    const auto buttonTexts = [&] {
        QStringList texts;
        for (QAbstractButton* button : screen->resetConfirmationButtons())
            texts << button->text();
        return texts;
    };
    screen->requestHistoryReset();
    ASSERT_NE(screen->resetConfirmation(), nullptr);
    EXPECT_EQ(buttonTexts(), (QStringList{"Cancel", "Export CSV", "Reset history"}));
    // The alert covers the whole SettingsScreen rect, not just a card.
    EXPECT_EQ(screen->resetConfirmation()->geometry(), screen->rect()) << "an overlay over the whole screen";
    EXPECT_TRUE(PopoverFixture::shownTexts(screen->resetConfirmation()).contains("Reset history?"));
    // The empty check only renders and checks the image against the group.
    RH::renderAndCheck(*popover, kGroup, "reset_confirmation", [](const QImage&) {});

    // "Cancel": nothing runs.
    screen->resetConfirmationButtons()[0]->click();
    EXPECT_EQ(screen->resetConfirmation(), nullptr);
    EXPECT_EQ(exports + resets, 0);
    // "Export CSV" exports and resets nothing; "Reset history" resets; failures are kept.
    screen->requestHistoryReset();
    // Each answer closes the alert, so it is requested again before the next answer.
    screen->resetConfirmationButtons()[1]->click();
    screen->requestHistoryReset();
    screen->resetConfirmationButtons()[2]->click();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(resets, 1);
    // Both actions returned failure, and the flags keep both failures after the alert closes.
    EXPECT_TRUE(screen->flags().historyExportFailed());
    EXPECT_TRUE(screen->flags().historyResetFailed());
    screen->requestHistoryReset();
    // Requesting again marks confirmation in progress while the failure flags stay set.
    EXPECT_TRUE(screen->flags().confirmingHistoryReset());

    // The alert holds the screen: the way back takes no press while it shows.
    screen->backButton()->click();
    // The back button is pressed but the popover stays on settings while the alert shows.
    ASSERT_EQ(popover->screen(), PopoverScreen::settings);

    // Back to the dashboard (the popover closed under the alert) and into settings again: a new showing
    // starts clean and probes again.
    popover->setShowSettings(false);
    ASSERT_EQ(popover->screen(), PopoverScreen::main);
    popover->header()->settingsButton()->click();
    auto* again = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(again, nullptr);
    // The new showing probes once more, giving 2, and all three flags start false.
    EXPECT_EQ(probes, 2);
    EXPECT_FALSE(again->flags().confirmingHistoryReset());
    EXPECT_FALSE(again->flags().historyExportFailed());
    EXPECT_FALSE(again->flags().historyResetFailed());
    EXPECT_EQ(again->resetConfirmation(), nullptr);
    // A success clears the failure it follows.
    exportWorks = true;
    // exportHistory is called directly; with the export now returning a path, the earlier failure
    // flag clears.
    again->exportHistory();
    EXPECT_FALSE(again->flags().historyExportFailed());
}

TEST(SettingsScreen, DataFeedbackAndDiagnosticsSections) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    PopoverView::Inputs inputs = onboardedInputs();
    // The retention days appear in the retention text checked after "Advanced" opens.
    inputs.dashboard.settings.retentionDays = 30;
    // Codex is enabled but only Claude has a health record, so diagnostics list Claude alone.
    inputs.enabledProviders = {Provider::codex, Provider::claude};
    ProviderHealth claude;
    claude.state = ProviderHealth::State::connected;
    claude.detail = "Signed in";
    inputs.providerHealth = {{Provider::claude, claude}};
    // A fixed refresh at 09:41 with the zone given as UTC, so the expected "Last update: 09:41"
    // does not hang on the machine's zone.
    inputs.footer.lastRefresh = std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) +
                                std::chrono::hours(9) + std::chrono::minutes(41);
    inputs.footer.timeZone = "UTC";
    std::vector<bool> demo;
    int feedback = 0, copies = 0;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    // Every export and reset in this test fails, so both failure lines can show.
    actions.settings.exportCSV = [](std::function<void(bool)>) {
        return std::optional<std::filesystem::path>();
    };
    actions.settings.resetLocalHistory = [] { return false; };
    actions.settings.setDemoMode = [&](bool on) { demo.push_back(on); };
    actions.settings.sendFeedback = [&] { ++feedback; };
    actions.settings.copyDiagnostics = [&] { ++copies; };
    auto popover = PopoverFixture::make(inputs, actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    auto* data = screen->findChild<DataSection*>();
    auto* feedbackSection = screen->findChild<FeedbackSection*>();
    auto* diagnostics = screen->findChild<DiagnosticsSection*>();
    ASSERT_TRUE(data && feedbackSection && diagnostics);
    // isVisibleTo tests visibility relative to the screen, so these checks hold without showing
    // the popover.
    const auto shown = [&](const QWidget* widget) { return widget->isVisibleTo(screen); };

    // Closed on each showing; no failure yet. Opening "Advanced" shows the reset and the retention.
    EXPECT_TRUE(shown(data->exportButton()));
    EXPECT_FALSE(shown(data->exportFailure()));
    EXPECT_FALSE(shown(data->resetButton()));
    data->advancedButton()->click();
    EXPECT_TRUE(shown(data->resetButton()));
    EXPECT_EQ(data->retention()->text(), "Readings older than 30 days are automatically removed.");
    EXPECT_FALSE(shown(data->resetFailure()));

    // A failed export and a failed reset each show their red line under their button.
    data->exportButton()->click();
    data->resetButton()->click();
    ASSERT_NE(screen->resetConfirmation(), nullptr);
    screen->resetConfirmationButtons()[2]->click();
    EXPECT_TRUE(shown(data->exportFailure()));
    EXPECT_TRUE(shown(data->resetFailure()));
    EXPECT_EQ(data->exportFailure()->text(),
              "Couldn\u2019t export a CSV. Check that the local data folder is writable and try again.");

    // Diagnostics: Claude only (Codex has no health record), then the refresh time.
    EXPECT_EQ(diagnostics->model().rows,
              (std::vector<DiagnosticsRow>{{"Claude Code", "connected \u00b7 Signed in"}}));
    EXPECT_TRUE(shown(diagnostics->lastUpdate()));
    EXPECT_EQ(diagnostics->lastUpdate()->text(), "Last update: 09:41");
    EXPECT_TRUE(PopoverFixture::shownTexts(diagnostics).contains("Claude Code"));

    // Every control reads as what it is, named by its text.
    const auto read = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
    // An initializer list lets one loop cover buttons from three sections.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             data->exportButton(), data->resetButton(), data->advancedButton(),
             feedbackSection->reportButton(), diagnostics->copyButton()}) {
        EXPECT_EQ(read(button)->role(), QAccessible::Button) << button->text().toStdString();
        EXPECT_EQ(read(button)->text(QAccessible::Name), button->text());
    }
    EXPECT_EQ(read(data->demoSwitch())->role(), QAccessible::CheckBox);
    EXPECT_TRUE(read(data->advancedButton())->state().expanded) << "open reads as expanded";
    // The open "Advanced" button exposes only the press action.
    EXPECT_EQ(read(data->advancedButton())->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});

    auto* scroll = screen->findChild<GlassScroll*>();
    ASSERT_NE(scroll, nullptr);
    const auto cards = [&] {
        QRect around;
        // Sections 9 to 11 are DATA, FEEDBACK and DIAGNOSTICS in the title order checked earlier;
        // their union grows by 4 each side.
        for (std::size_t i = 9; i < 12; ++i)
            around |= geometryIn(screen->sections()[i], popover.get()).toRect();
        return around.adjusted(-4, -4, 4, 4);
    };
    // To the bottom, where the three cards stand, once the screen is shown and laid out.
    RH::render(*popover, 1);
    scroll->setOffset(1e6);
    QApplication::processEvents();
    QApplication::processEvents();
    RH::renderAndCheck(*popover, kGroup, "data_feedback_diagnostics", [&](const QImage& image) {
        const QRectF failure = geometryIn(data->exportFailure(), popover.get());
        bool red = false;
        // Scans the leftmost 60 points of the failure line for a red pixel: red above 150, green
        // and blue below 110, so (200, 60, 60) passes.
        for (double x = failure.left(); x < failure.left() + 60 && !red; x += 0.5)
            for (double y = failure.top(); y < failure.bottom() && !red; y += 0.5) {
                const QColor p = RH::pixel(image, {x, y});
                red = p.red() > 150 && p.green() < 110 && p.blue() < 110;
            }
        EXPECT_TRUE(red) << "the failure line is red";
    });
    const QRect area = cards();
    RH::save(RH::render(*popover, 2).copy(QRect(area.topLeft() * 2, area.size() * 2)), kGroup,
             "data_feedback_diagnostics_sections");

    // The buttons call the screen's actions.
    feedbackSection->reportButton()->click();
    diagnostics->copyButton()->click();
    data->demoSwitch()->click();
    EXPECT_EQ(feedback, 1);
    EXPECT_EQ(copies, 1);
    // The demo switch was off, so its click asks for true.
    EXPECT_EQ(demo, std::vector<bool>{true});

    // Demo mode: the switch and its caption only; the failure lines come back with it off.
    inputs.dashboard.settings.demoMode = true;
    popover->setInputs(inputs);
    // The switch follows the new inputs with demo mode on.
    EXPECT_TRUE(data->demoSwitch()->isChecked());
    // Nested layouts shrink one level per turn of the loop.
    for (int turn = 0; turn < 6; ++turn)
        QApplication::processEvents();
    // In demo mode the export and advanced controls and the failure line are hidden.
    for (QWidget* hidden : std::initializer_list<QWidget*>{data->exportButton(), data->exportFailure(),
                                                           data->advancedButton(), data->resetButton()})
        EXPECT_FALSE(shown(hidden));
    // Section 9 is the DATA card, cut out on its own in demo mode.
    const QRect demoArea = geometryIn(screen->sections()[9], popover.get()).toRect().adjusted(-4, -4, 4, 4);
    RH::save(RH::render(*popover, 2).copy(QRect(demoArea.topLeft() * 2, demoArea.size() * 2)), kGroup,
             "data_section_demo");
    inputs.dashboard.settings.demoMode = false;
    popover->setInputs(inputs);
    // Turning demo mode off brings both failure lines back, since the failures were kept.
    EXPECT_TRUE(shown(data->exportFailure()));
    EXPECT_TRUE(shown(data->resetFailure()));
}

TEST(SettingsScreen, ResetConfirmationIsModalAndEscapeCancelsIt) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    int exports = 0, resets = 0, toggles = 0;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.settings.exportCSV = [&](std::function<void(bool)>) {
        ++exports;
        return std::optional<std::filesystem::path>("/tmp/x.csv");
    };
    actions.settings.resetLocalHistory = [&] { return ++resets, true; };
    actions.settings.toggleProvider = [&](Provider, bool) { ++toggles; };
    auto popover = PopoverFixture::make(onboardedInputs(), actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    // Shown and made the active window so setFocus lands and focusWidget() returns a widget for
    // the key presses below.
    popover->show();
    QApplication::setActiveWindow(popover.get());
    QApplication::processEvents();
    auto* data = screen->findChild<DataSection*>();
    ASSERT_NE(data, nullptr);
    data->advancedButton()->click();
    QApplication::processEvents();

    // Keys go where a person's would: to the widget with the keyboard, and up to its parents.
    const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &up);
        QApplication::processEvents();
    };
    // Focuses "Reset" before clicking it, so the later checks can see the keyboard return there.
    const auto open = [&] {
        data->resetButton()->setFocus();
        data->resetButton()->click();
        QApplication::processEvents();
        ASSERT_NE(screen->resetConfirmation(), nullptr);
    };

    open();
    const std::vector<QAbstractButton*> answers = screen->resetConfirmationButtons();
    EXPECT_EQ(QApplication::focusWidget(), answers[0]) << "\"Cancel\" has the keyboard";
    // Tab and Shift+Tab go round the three answers and never reach the cards behind; Space on the last
    // of them presses an answer, not a switch behind the alert.
    std::set<QWidget*> reached;
    // Seven Tabs and five Shift+Tabs are more than three answers, so focus wraps both ways; the
    // set must hold exactly the three answers.
    for (int i = 0; i < 7; ++i) {
        press(Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, (std::set<QWidget*>(answers.begin(), answers.end())));
    // Nothing behind it takes a press: not a switch, nor "Export CSV", nor the way back.
    for (QAbstractButton* behind :
         {static_cast<QAbstractButton*>(screen->providerSwitches()[0]),
          static_cast<QAbstractButton*>(data->exportButton()), screen->backButton()}) {
        // Each control behind the alert must be disabled and is clicked anyway; the counters
        // checked after the loop show nothing ran.
        EXPECT_FALSE(behind->isEnabled());
        behind->click();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(behind);
        ASSERT_NE(node, nullptr);
        // Its accessible interface offers either no action interface or an empty list of actions.
        EXPECT_TRUE(node->actionInterface() == nullptr || node->actionInterface()->actionNames().isEmpty())
            << behind->text().toStdString();
    }
    QApplication::processEvents();
    EXPECT_EQ(toggles + exports + resets, 0);
    EXPECT_NE(screen->resetConfirmation(), nullptr);

    // Escape is "Cancel": the alert goes, nothing runs, everything behind works again and the keyboard is
    // back on "Reset history".
    press(Qt::Key_Escape);
    EXPECT_EQ(screen->resetConfirmation(), nullptr);
    EXPECT_FALSE(screen->flags().confirmingHistoryReset());
    EXPECT_EQ(exports + resets, 0);
    EXPECT_TRUE(popover->isVisible()) << "Escape closed the alert, not the popover";
    EXPECT_TRUE(data->exportButton()->isEnabled());
    EXPECT_TRUE(screen->providerSwitches()[0]->isEnabled());
    // Focus returns to "Reset", which open() focused before the alert appeared.
    EXPECT_EQ(QApplication::focusWidget(), data->resetButton());

    // Each answer returns the keyboard to "Reset history" as well.
    open();
    // The "Export CSV" answer runs one export, then also hands focus back to "Reset".
    screen->resetConfirmationButtons()[1]->click();
    QApplication::processEvents();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(QApplication::focusWidget(), data->resetButton());
    popover->hide();
}

// An export that worked names its file in the Data card, in view and read as a notification; the file
// manager's later "could not show it" is added to the line, and "Copy path" hands on the whole path.
TEST(SettingsScreen, AnExportNamesItsFileInViewAndItsPathCanBeCopied) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    // A fixed path so the line's text and the copied string can be compared exactly.
    const std::filesystem::path file = "/srv/exports/lumetra-export.csv";
    std::function<void(bool)> answer;
    std::vector<std::string> copied;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    // The export succeeds at once and keeps the reveal callback, which the test answers later by
    // hand.
    actions.settings.exportCSV = [&](std::function<void(bool)> revealed) {
        answer = std::move(revealed);
        return std::optional<std::filesystem::path>(file);
    };
    actions.settings.copyText = [&](const std::string& text) { copied.push_back(text); };
    auto popover = PopoverFixture::make(onboardedInputs(), actions, true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    auto* data = screen->findChild<DataSection*>();
    auto* scroll = screen->findChild<GlassScroll*>();
    ASSERT_TRUE(data && scroll);
    // A first render lays the screen out before checking that the exported line starts hidden.
    RH::render(*popover, 1);
    EXPECT_FALSE(data->exported()->isVisibleTo(screen));

    data->exportButton()->click();
    ASSERT_TRUE(answer);
    // Answering false after the click adds the "Couldn’t show it" sentence to the line that
    // already names the file.
    answer(false);
    // The line settles and is brought into view on the turns after.
    for (int turn = 0; turn < 6; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(data->exported()->text(),
              "Exported to /srv/exports/lumetra-export.csv. Couldn\u2019t show it in a file manager.");
    EXPECT_FALSE(data->exportFailure()->isVisibleTo(screen));
    const QAccessibleInterface* read = QAccessible::queryAccessibleInterface(data->exported());
    ASSERT_NE(read, nullptr);
    // The line reads as a notification named by its whole text.
    EXPECT_EQ(read->role(), QAccessible::Notification);
    EXPECT_EQ(read->text(QAccessible::Name), data->exported()->text());

    const QRectF view = geometryIn(scroll->viewport(), popover.get());
    const QRectF line = geometryIn(data->exported(), popover.get());
    const QRectF copy = geometryIn(data->copyPathButton(), popover.get());
    // Both the line and its "Copy path" button must lie inside the scroll viewport after the event
    // turns.
    EXPECT_TRUE(view.contains(line)) << "the line is out of sight";
    EXPECT_TRUE(view.contains(copy)) << "its button is out of sight";
    RH::renderAndCheck(*popover, kGroup, "data_export_not_shown", [&](const QImage& image) {
        // Only the upper half of the line's box is sampled, with a threshold of 140.
        EXPECT_TRUE(RH::hasLightPixel(image, line.adjusted(0, 0, 0, -line.height() / 2), 140))
            << "the line's text shows";
    });

    data->copyPathButton()->click();
    // The copy action receives the full path string, once.
    EXPECT_EQ(copied, std::vector<std::string>{file.string()});
}
