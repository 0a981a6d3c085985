/*
 * Renders the popover and its parts with pinned fonts and checks layout geometry and sampled
 * pixels of the images. Separate behaviour tests click buttons and feed new inputs, then check
 * that screens, actions and widgets follow. The RenderPopover fixture sets the global popover
 * height to 900 before each test and restores the palette default afterwards. Popovers are built
 * through PopoverFixture with inert actions unless a test swaps in counting lambdas. Each render
 * test passes the group name and a case name to RenderHarness::renderAndCheck, with a callback
 * that inspects the rendered image.
 */
#include "app/Dashboard/EmptyStateView.h"
#include "app/Kit/ActionPill.h"
#include "app/Kit/Card.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Theme.h"
#include "app/Popover/DataFolderNoticeView.h"
#include "app/Popover/HeaderView.h"
#include "app/Popover/OnboardingScreen.h"
#include "app/Popover/PopoverFooter.h"
#include "app/Popover/PopoverView.h"
#include "app/Settings/SettingsScreen.h"
#include "app/support/PopoverFixture.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/DataFolderNoticePresenter.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <cmath>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Group name passed to every renderAndCheck call in this file, so all these renders are filed
// under one key.
const QString kGroup = "popover";

class RenderPopover : public ::testing::Test {
protected:
    void SetUp() override {
        // Fonts are pinned before makePopover runs, so every widget built in the test lays out
        // with the same fonts.
        RH::pinFonts();
        // Theme's height is process-wide state; 900 is the height the capture test expects the
        // popover to take.
        Theme::setPopoverHeight(900);
    }
    // Restoring the default keeps the 900 from leaking into the PopoverBehaviour tests, which do
    // not use this fixture.
    void TearDown() override { Theme::setPopoverHeight(Palette::kDefaultPopoverHeight); }
};

// Defaults give a popover whose buttons do nothing and which opens on the dashboard unless
// showSettings is true.
std::unique_ptr<PopoverView> makePopover(PopoverView::Inputs inputs,
                                         PopoverView::Actions actions = PopoverFixture::inertActions(),
                                         bool showSettings = false) {
    return PopoverFixture::make(std::move(inputs), std::move(actions), showSettings);
}

// Whether any pixel of the logical rectangle is brighter than `level` on every channel: text or a
// light stroke is there.
bool hasLightPixel(const QImage& image, const QRectF& logical, int level = 150) {
    // Samples every half logical point and returns at the first pixel above `level` on all three
    // channels; an empty rectangle is never scanned and yields false.
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5) {
            const QColor p = RH::pixel(image, {x, y});
            if (p.red() > level && p.green() > level && p.blue() > level)
                return true;
        }
    return false;
}

// Only the red channel is compared, so this suits grey symbols; an empty rectangle returns the
// starting 0.
int brightest(const QImage& image, const QRectF& logical) {
    int best = 0;
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5)
            best = std::max(best, RH::pixel(image, {x, y}).red());
    return best;
}

// Maps the widget's origin into root coordinates and keeps its own size; root has to be an
// ancestor for mapTo to work.
QRectF geometryIn(const QWidget* widget, const QWidget* root) {
    return QRectF(widget->mapTo(root, QPoint(0, 0)), QSizeF(widget->size()));
}

// Labels with empty text or hidden relative to root are skipped, so texts of a screen or section
// that is not showing don't match.
QList<QString> labelTexts(const QWidget* root) {
    QList<QString> texts;
    for (auto* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

} // namespace

TEST_F(RenderPopover, DemoDashboardAtCaptureHeight) {
    // With the flag true the footer reports the refresh time, "Updated 05:06";
    // DemoFooterOutsideCapture builds the same inputs with false and gets "Demo data".
    auto popover = makePopover(PopoverFixture::demoInputs(RH::fixedNow(), true));
    ASSERT_EQ(popover->screen(), PopoverScreen::main);
    EXPECT_EQ(popover->size(), QSize(460, 900));
    // plan() is dereferenced without a check, so the demo inputs are expected to always yield a
    // plan.
    const auto* plan = &*popover->dashboard()->plan();
    EXPECT_EQ(plan->providerCards,
              (std::vector<DisplayProvider>{DisplayProvider::codex, DisplayProvider::claude}));
    // Captured screenshots show the refresh time even of demo data.
    EXPECT_EQ(popover->footer()->model()->status->text, "Updated 05:06");
    EXPECT_EQ(popover->footer()->updateControl(), nullptr) << "an unsigned build offers no updates";

    RH::renderAndCheck(*popover, kGroup, "dashboard_demo_capture", [&](const QImage& image) {
        const QRectF header = geometryIn(popover->header(), popover.get());
        // 14 is the popover's padding on each side; the header sits at that inset from the
        // top-left corner.
        EXPECT_EQ(header.topLeft(), QPointF(14, 14));
        // The title's glyphs at the header's leading edge, the two glass buttons at its trailing edge.
        EXPECT_TRUE(hasLightPixel(image, header.adjusted(0, 0, -300, 0)));
        const QRectF refresh = geometryIn(popover->header()->refreshButton(), popover.get());
        const QRectF settings = geometryIn(popover->header()->settingsButton(), popover.get());
        EXPECT_EQ(settings.right(), 460 - 14);
        // The two glass buttons sit 12 apart, and the settings button ends at the right padding,
        // 460 − 14 = 446.
        EXPECT_EQ(settings.left() - refresh.right(), 12);
        // A 6-point inset keeps the sample inside the button, on its symbol rather than its rim.
        EXPECT_TRUE(hasLightPixel(image, refresh.adjusted(6, 6, -6, -6), 120));
        // The divider under the header: white at 10 % over the dark base.
        const double dividerY = header.bottom() + 14 + 0.5;
        // The divider row must be brighter than the base 3 points below it.
        EXPECT_GT(RH::pixel(image, {230, dividerY}).red(), RH::pixel(image, {230, dividerY + 3}).red());
        // The first card starts 14 below the divider and spans the padded width.
        const QRectF footer = geometryIn(popover->footer(), popover.get());
        // The footer is pinned to the bottom edge of the 900-point popover.
        EXPECT_EQ(footer.bottom(), 900);
        // With a 460-wide footer this strip runs from x = 14 to x = 160, inset 9 from top and
        // bottom.
        EXPECT_TRUE(hasLightPixel(image, footer.adjusted(14, 9, -300, -9), 90)) << "the status text";
        // This strip runs from x = 380 to x = 446, the right end of the footer where Quit sits.
        EXPECT_TRUE(hasLightPixel(image, footer.adjusted(380, 9, -14, -9), 120)) << "Quit";
        EXPECT_GT(RH::pixel(image, {230, footer.top() + 0.5}).red(),
                  RH::pixel(image, {230, footer.top() + 3}).red())
            << "the hairline along the footer's top edge";
        // A 200 × 20 strip starting 20 below the divider, at x = 20, where the first card's title
        // falls.
        EXPECT_TRUE(hasLightPixel(image, {20, dividerY + 20, 200, 20})) << "the first card's title";
    });
}

TEST_F(RenderPopover, DemoFooterOutsideCapture) {
    auto stage = RH::makeStage({460, 34});
    // The three callbacks are no-ops; the stage is the parent and so owns the footer.
    auto* footer = new PopoverFooter({[] {}, [] {}, [] {}}, stage.get());
    footer->resize(460, 34);
    // The footer model comes from the presenter, not from a hand-built struct, so the presenter's
    // demo status is what gets checked.
    footer->setModel(PopoverRootPresenter::footer(PopoverFixture::demoInputs(RH::fixedNow(), false).footer));
    EXPECT_EQ(footer->model()->status, (FooterStatus{"Demo data", "wand.and.stars"}));
    RH::renderAndCheck(*stage, kGroup, "footer_demo", [&](const QImage& image) {
        // A 14 × 12 patch at the footer's leading edge, where the status symbol is drawn before
        // its text.
        EXPECT_TRUE(hasLightPixel(image, {14, 9, 14, 12}, 80)) << "the wand symbol";
    });
}

TEST_F(RenderPopover, EmptyStateBeforeAnyReading) {
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    // With codexFound false the empty state shows its not-connected text;
    // EmptyStatePillsAndUnchangedPlans sets it true and gets the connecting text.
    inputs.codexFound = false;
    auto popover = makePopover(inputs);
    auto* empty = popover->dashboard()->emptyState();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(labelTexts(empty).contains("Nothing connected yet"));
    // With no last refresh and no demo mode the footer has no status at all.
    EXPECT_EQ(popover->footer()->model()->status, std::nullopt) << "no refresh yet, no demo";
    RH::renderAndCheck(*popover, kGroup, "empty_state", [&](const QImage& image) {
        const QRectF pill = geometryIn(empty->connectClaudeButton(), popover.get());
        // The filled pill is washed with the accent: its blue stands above its red.
        const QColor inside = RH::pixel(image, {pill.left() + 5, pill.center().y()});
        EXPECT_GT(inside.blue(), inside.red() + 20);
        EXPECT_TRUE(hasLightPixel(image, pill.adjusted(10, 4, -10, -4)));
    });
}

TEST_F(RenderPopover, CaptionWhenEveryProviderIsHidden) {
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    // Every provider is hidden, so no card is built and the dashboard falls back to this caption.
    inputs.dashboard.settings.hiddenDashboardProviders = {DisplayProvider::codex, DisplayProvider::claude};
    auto popover = makePopover(inputs);
    EXPECT_TRUE(labelTexts(popover->dashboard()).contains("Choose what to show in Settings → Display."));
    RH::renderAndCheck(*popover, kGroup, "caption_hidden_providers", [](const QImage&) {});
}

// Codex readings of an unknown window only: data, but no card can be built and no section's view has
// anything to show, so the waiting caption stands under the header instead of a blank body.
TEST_F(RenderPopover, WaitingCaptionForAnUnknownWindowOnly) {
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    inputs.dashboard.settings.enabledProviders = {Provider::codex};
    inputs.dashboard.readProviders = {Provider::codex};
    // The only forecast window is of unknown kind, which is what keeps every section empty despite
    // readings.
    inputs.dashboard.forecastWindows = {{Provider::codex, WindowKind::unknown}};
    auto popover = makePopover(inputs);
    EXPECT_TRUE(labelTexts(popover->dashboard()).contains("Waiting for quota from the selected providers."));
    RH::renderAndCheck(*popover, kGroup, "caption_unknown_window", [&](const QImage& image) {
        const QPoint top = popover->dashboard()->mapTo(popover.get(), QPoint(0, 0));
        // A 60-point band at the top of the dashboard body, where the caption should sit.
        EXPECT_TRUE(hasLightPixel(image, QRectF(top, QSizeF(popover->dashboard()->width(), 60)), 110))
            << "the caption's text at the top of the body";
    });
}

TEST_F(RenderPopover, HoveredIconButtonsBrighten) {
    // An 80 × 82 stage: glass buttons on the top row at y = 10, plain buttons on the bottom row at
    // y = 44, resting left and hovered right.
    auto stage = RH::makeStage({80, 82});
    auto* plainRest = new IconButton("chevron.left", stage.get());
    auto* plainHovered = new IconButton("chevron.left", stage.get());
    plainRest->move(10, 44);
    plainHovered->move(44, 44);
    plainHovered->setHovering(true, false);
    auto* rest = new GlassIconButton(
        "arrow.clockwise", "Refresh", [] {}, stage.get());
    auto* hovered = new GlassIconButton(
        "arrow.clockwise", "Refresh", [] {}, stage.get());
    rest->move(10, 10);
    hovered->move(44, 10);
    hovered->setHover(true);
    hovered->settleAll();
    EXPECT_EQ(hovered->toolTip(), "Refresh");
    RH::renderAndCheck(*stage, kGroup, "icon_buttons", [](const QImage& image) {
        // The symbol turns from secondary to primary text under the pointer.
        EXPECT_GT(brightest(image, {44 + 8, 18, 12, 12}), brightest(image, {10 + 8, 18, 12, 12}) + 40);
        // The plain button's wash: white at 14 % under the pointer, 6 % otherwise.
        const QColor base = RH::backdrop();
        // Sampled 4 in and 14 down on each plain button, on the wash beside the symbol, and
        // compared with white composited over the backdrop.
        EXPECT_TRUE(RH::pixelNear(image, {44 + 4, 44 + 14}, RH::over(RgbaColour::white(1, 0.14), base)));
        EXPECT_TRUE(RH::pixelNear(image, {10 + 4, 44 + 14}, RH::over(RgbaColour::white(1, 0.06), base)));
    });
}

TEST_F(RenderPopover, LongUpdateErrorStaysOnOneLine) {
    auto stage = RH::makeStage({460, 40});
    auto* footer = new PopoverFooter({[] {}, [] {}, [] {}}, stage.get());
    footer->resize(460, 40);
    PopoverFooterModel model;
    model.status = FooterStatus{"Updated 05:06", std::nullopt};
    // The message is far longer than 460 points of footer, so the control has to elide it.
    model.update = PopoverRootPresenter::updateControl(UpdateUIState::error(
        "The update could not be downloaded because the server answered with an unexpected status, twice."));
    footer->setModel(model);
    auto* label = qobject_cast<QLabel*>(footer->updateControl());
    ASSERT_NE(label, nullptr);
    // Ending with U+2026, the ellipsis, shows that the label was cut short; with wrapping off it
    // stays on one line.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_FALSE(label->wordWrap());
    RH::renderAndCheck(*stage, kGroup, "footer_update_error", [](const QImage&) {});
}

// A plain test without the fixture: it pins fonts itself and keeps the default popover height.
TEST(PopoverBehaviour, ScreensFollowOnboardingAndTheSettingsButton) {
    RH::pinFonts();
    PopoverView::Inputs inputs;
    bool onboarded = false;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.completeOnboarding = [&] { onboarded = true; };
    auto popover = makePopover(inputs, actions);
    EXPECT_EQ(popover->screen(), PopoverScreen::onboarding);
    // "Done" on the first-run screen asks the state; the screen follows once the state says so.
    auto* onboarding = qobject_cast<OnboardingScreen*>(popover->screenWidget());
    ASSERT_NE(onboarding, nullptr);
    // Clicking only runs the action; the screen stays on onboarding until new inputs say the user
    // has onboarded.
    onboarding->doneButton()->click();
    EXPECT_TRUE(onboarded);
    inputs.dashboard.settings.hasOnboarded = true;
    popover->setInputs(inputs);
    ASSERT_EQ(popover->screen(), PopoverScreen::main);

    // The settings button switches screens directly, without a round trip through the inputs.
    popover->header()->settingsButton()->click();
    ASSERT_EQ(popover->screen(), PopoverScreen::settings);
    auto* settings = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(settings, nullptr);
    settings->backButton()->click();
    EXPECT_EQ(popover->screen(), PopoverScreen::main);

    // A popover built for "--start-settings" opens on settings; a fresh one on the dashboard.
    EXPECT_EQ(makePopover(inputs, PopoverFixture::inertActions(), true)->screen(), PopoverScreen::settings);
    EXPECT_EQ(makePopover(inputs, PopoverFixture::inertActions(), false)->screen(), PopoverScreen::main);
}

TEST(PopoverBehaviour, HeaderAndFooterRunTheirActions) {
    RH::pinFonts();
    int refreshes = 0, quits = 0;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.refresh = [&] { ++refreshes; };
    actions.quit = [&] { ++quits; };
    // Demo inputs are used so the main screen with header and footer is showing.
    auto popover = makePopover(PopoverFixture::demoInputs(RH::fixedNow(), false), actions);
    popover->header()->refreshButton()->click();
    popover->footer()->quitButton()->click();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(quits, 1);
}

TEST(PopoverBehaviour, EmptyStatePillsAndUnchangedPlans) {
    RH::pinFonts();
    int demos = 0, installs = 0;
    PopoverView::Actions actions = PopoverFixture::inertActions();
    actions.enableDemo = [&] { ++demos; };
    // Each call returns a message numbered by how often it ran, so the test can tell which message
    // is on screen.
    actions.settings.installClaudeBridge = [&] {
        return "Bridge installed (" + std::to_string(++installs) + ").";
    };
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    inputs.codexFound = true;
    auto popover = makePopover(inputs, actions);
    auto* empty = popover->dashboard()->emptyState();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(labelTexts(empty).contains("Connecting to Codex…"));

    empty->connectClaudeButton()->click();
    empty->connectClaudeButton()->click();
    // Only the latest message shows: the second click's text replaced the first.
    EXPECT_TRUE(labelTexts(empty).contains("Bridge installed (2)."));
    EXPECT_FALSE(labelTexts(empty).contains("Bridge installed (1)."));

    // A publish that changes nothing the dashboard shows keeps its widgets, and so the message.
    inputs.footer.lastRefresh = RH::fixedNow();
    popover->setInputs(inputs);
    // The same empty-state widget survives, which is why the install message set on it is kept.
    EXPECT_EQ(popover->dashboard()->emptyState(), empty);
    // rfind with position 0 succeeds only when the status text begins with "Updated ".
    EXPECT_EQ(popover->footer()->model()->status->text.rfind("Updated ", 0), 0u);

    empty->demoButton()->click();
    EXPECT_EQ(demos, 1);
    // Demo mode turned on by the state: the empty state gives way to the cards.
    popover->setInputs(PopoverFixture::demoInputs(RH::fixedNow(), false));
    EXPECT_EQ(popover->dashboard()->emptyState(), nullptr);
}

TEST(PopoverBehaviour, ANewPlanRestacksTheCards) {
    RH::pinFonts();
    auto both = PopoverFixture::demoInputs(RH::fixedNow(), false);
    auto popover = makePopover(both);
    // The popover is shown without a window on screen, so layout runs and cards get real
    // positions.
    popover->setAttribute(Qt::WA_DontShowOnScreen);
    popover->show();
    // The shown cards top to bottom.
    const auto cards = [&] {
        // Pending layout events are handled before the cards' positions are read.
        QApplication::processEvents();
        QList<Card*> found = popover->dashboard()->findChildren<Card*>();
        // Cards hidden relative to the popover are dropped, so a hidden provider's card doesn't
        // count.
        found.removeIf([&](Card* card) { return !card->isVisibleTo(popover.get()); });
        // Sorting by y in popover coordinates gives the order the cards stand on screen.
        std::sort(found.begin(), found.end(), [&](Card* a, Card* b) {
            return a->mapTo(popover.get(), QPoint()).y() < b->mapTo(popover.get(), QPoint()).y();
        });
        return found;
    };
    const auto titles = [&] {
        QStringList texts;
        for (auto* card : cards())
            texts << card->findChild<QLabel*>()->text();
        return texts;
    };
    EXPECT_EQ(titles(), (QStringList{"Codex", "Claude Code"}));
    // The second card's pointer is kept to check that it is reused, not rebuilt, after the plan
    // changes.
    Card* claude = cards().at(1);
    auto one = both;
    // Hiding the first provider leaves a one-card plan.
    one.dashboard.settings.hiddenDashboardProviders = {DisplayProvider::codex};
    popover->setInputs(one);
    EXPECT_EQ(titles(), (QStringList{"Claude Code"}));
    popover->setInputs(both);
    EXPECT_EQ(titles(), (QStringList{"Codex", "Claude Code"})) << "a card new to the plan shows at once";
    EXPECT_EQ(cards().at(1), claude) << "the card that stayed keeps its widget";
}

namespace {

// WCAG contrast between two opaque pixels.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            // Converts an sRGB channel in 0…1 to linear light: the linear segment below 0.04045,
            // the 2.4 power curve above it.
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // Relative luminance weights green most and blue least.
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white on black: (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lightest pixel under the logical rectangle, by its green (the text's channel that differs most
// from the warm wash).
QColor lightest(const QImage& image, const QRectF& logical) {
    // Starting from black, an empty rectangle or one with nothing greener returns black.
    QColor best(0, 0, 0);
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5)
            if (const QColor p = RH::pixel(image, {x, y}); p.green() > best.green())
                best = p;
    return best;
}

} // namespace

TEST_F(RenderPopover, DataFolderNoticeTopsEveryScreen) {
    const std::string folder = "/home/ada/.local/share/Lumetra";
    const std::optional<LocalFileStore::FolderProblem> problem =
        LocalFileStore::FolderProblem{folder, "is a file, not a folder"};
    // A full disk, as the notice of files that could not be written: the longest it gets.
    const auto full = [&](const std::string& name) {
        return WriteOutcomes::Failure{folder + "/" + name, folder + "/" + name,
                                      "could not be written: the disk is full", ENOSPC};
    };
    const std::vector<WriteOutcomes::Failure> failures = {full("snapshots.ndjson"), full("settings.json"),
                                                          full("forecast-ledger.json"), full("accounts.json"),
                                                          full("usage-history-cache.json")};
    struct Case {
        const char* name;
        bool onboarded;
        bool settings;
        PopoverScreen screen;
        std::optional<LocalFileStore::FolderProblem> problem;
        std::vector<WriteOutcomes::Failure> failures;
    };
    // Cases cover a folder problem on each of the three screens, plus write failures on the main
    // and settings screens.
    const Case cases[] = {
        {"data_folder_notice_first_run", false, false, PopoverScreen::onboarding, problem, {}},
        {"data_folder_notice_empty_state", true, false, PopoverScreen::main, problem, {}},
        {"data_folder_notice_settings", true, true, PopoverScreen::settings, problem, {}},
        {"data_folder_notice_full_disk", true, false, PopoverScreen::main, std::nullopt, failures},
        {"data_folder_notice_full_disk_settings", true, true, PopoverScreen::settings, std::nullopt,
         failures},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected notice comes from the presenter itself, and every case must produce one.
        const auto expected = DataFolderNoticePresenter::notice(c.problem, c.failures);
        ASSERT_TRUE(expected);
        PopoverView::Inputs inputs;
        inputs.dashboard.settings.hasOnboarded = c.onboarded;
        inputs.dataFolderProblem = c.problem;
        inputs.writeFailures = c.failures;
        auto popover = makePopover(inputs, PopoverFixture::inertActions(), c.settings);
        ASSERT_EQ(popover->screen(), c.screen);
        if (c.screen == PopoverScreen::main) {
            // Without readings the main screen shows the empty state, the tallest body the notice
            // has to sit above.
            ASSERT_NE(popover->dashboard()->emptyState(), nullptr);
        }
        const DataFolderNoticeView* notice = popover->dataFolderNotice();
        ASSERT_TRUE(notice->isVisibleTo(popover.get()));
        EXPECT_EQ(notice->notice(), expected);
        // Read as one text, with the presenter's words whatever breaks the path takes on screen.
        EXPECT_EQ(notice->accessibleName().toStdString(), expected->text);

        RH::renderAndCheck(*popover, kGroup, c.name, [&](const QImage& image) {
            const QRectF box = geometryIn(notice, popover.get());
            EXPECT_EQ(box.topLeft(), QPointF(14, 14));
            EXPECT_EQ(box.width(), 460 - 28);
            // The screen widget has to start at or below the notice's bottom edge, so the two
            // never overlap.
            EXPECT_LE(box.bottom(), geometryIn(popover->screenWidget(), popover.get()).top())
                << "the screen starts below the notice";
            // Every wrapped text in the popover is checked to fit its space, including the
            // notice's long path.
            RH::expectWrappedTextsFit(popover.get());
            // The wash: the notice's fill over the popover's base just beside it, in the padding above
            // the text.
            const double washY = box.top() + 4;
            // x = 5 lies left of the notice, which starts at 14, so this pixel is the popover's
            // bare base.
            const QColor base = RH::pixel(image, {5, washY});
            const QColor wash = RH::over(expected->fill, base);
            // The notice's centre on the same row must match its fill composited over that base,
            // within a tolerance of 4.
            EXPECT_TRUE(RH::pixelNear(image, {box.center().x(), washY}, wash, 4));
            // The warning symbol in the watch yellow.
            const QRectF symbol = QRectF(notice->symbolRect()).translated(box.topLeft());
            // Sampled 2 below the symbol's centre; the checks ask for high red and green and low
            // blue, a yellow.
            const QColor mark = RH::pixel(image, symbol.center() + QPointF(0, 2));
            EXPECT_GT(mark.red(), 180);
            EXPECT_GT(mark.green(), 130);
            EXPECT_LT(mark.blue(), 120);
            // The text, light on the wash, at a contrast a reader can read.
            const QRectF text = geometryIn(notice->label(), popover.get());
            // The greenest pixel of the label is taken as the text colour, then checked against
            // the computed wash.
            const QColor glyph = lightest(image, text);
            // 4.5 is the minimum contrast ratio accepted for the notice text.
            EXPECT_GE(contrast(glyph, wash), 4.5)
                << glyph.name().toStdString() << " on " << wash.name().toStdString();
        });
    }
}

TEST(PopoverBehaviour, DataFolderNoticeComesAndGoesWithTheProblem) {
    RH::pinFonts();
    PopoverView::Inputs inputs;
    inputs.dashboard.settings.hasOnboarded = true;
    auto popover = makePopover(inputs);
    EXPECT_FALSE(popover->dataFolderNotice()->isVisibleTo(popover.get())) << "a usable folder shows nothing";
    // The screen widget's geometry is read only after a render, here and after each change of
    // inputs.
    RH::render(*popover, 1);
    const QRectF before = geometryIn(popover->screenWidget(), popover.get());
    // With no notice the screen widget starts at the popover's top edge.
    EXPECT_EQ(before.top(), 0);

    inputs.dataFolderProblem =
        LocalFileStore::FolderProblem{"/home/ada/.local/share/Lumetra", "is not writable"};
    popover->setInputs(inputs);
    RH::render(*popover, 1);
    EXPECT_TRUE(popover->dataFolderNotice()->isVisibleTo(popover.get()));
    EXPECT_EQ(
        popover->dataFolderNotice()->accessibleName(),
        QStringLiteral("The data folder /home/ada/.local/share/Lumetra is not writable. Nothing will be "
                       "kept: settings changes and quota readings are not saved."));
    // Once the notice shows, the screen starts at or below its bottom edge.
    EXPECT_GT(geometryIn(popover->screenWidget(), popover.get()).top(),
              geometryIn(popover->dataFolderNotice(), popover.get()).bottom() - 1);

    inputs.dataFolderProblem.reset();
    popover->setInputs(inputs);
    RH::render(*popover, 1);
    EXPECT_FALSE(popover->dataFolderNotice()->isVisibleTo(popover.get()));
    // Removing the problem puts the screen back exactly where it was before the notice appeared.
    EXPECT_EQ(geometryIn(popover->screenWidget(), popover.get()), before) << "and takes no room once gone";

    // The notice stays while the screens change under it.
    inputs.dataFolderProblem =
        LocalFileStore::FolderProblem{"/home/ada/.local/share/Lumetra", "is not writable"};
    popover->setInputs(inputs);
    // The settings button changes screens while the problem is still in the inputs.
    popover->header()->settingsButton()->click();
    ASSERT_EQ(popover->screen(), PopoverScreen::settings);
    EXPECT_TRUE(popover->dataFolderNotice()->isVisibleTo(popover.get()));
}
