/*
 * Checks that nothing a new user sees widens the settings column or the first-run screen beyond
 * the popover's width. newUser builds inputs with Codex and Claude Code enabled but unavailable,
 * and builds their connection rows. pastRightEdge lists every visible widget that ends past a
 * given x. expectColumnFits checks the scroll column, the viewport and each section card against
 * the popover width less the column padding. Each test renders once before measuring so layouts
 * are settled, and it saves a reference image.
 */
#include "app/Kit/GlassScroll.h"
#include "app/Kit/Theme.h"
#include "app/Popover/OnboardingScreen.h"
#include "app/Popover/PopoverView.h"
#include "app/Settings/DataSection.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Settings/SettingsSectionCard.h"
#include "app/support/PopoverFixture.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/OnboardingPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderConnectListPresenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Space on each side of the settings column: a card is the popover width less twice this.
constexpr int kColumnPadding = 14;
// A card's inner padding; no visible content may reach into its right-hand strip.
constexpr int kCardPadding = 12;

// What a new user has: Codex and Claude Code on, neither signed in, no codex on the search path.
PopoverView::Inputs newUser(bool onboarded) {
    PopoverView::Inputs inputs;
    // Onboarded or not decides which screen the popover opens on in the tests below.
    inputs.dashboard.settings.hasOnboarded = onboarded;
    inputs.now = RH::fixedNow();
    inputs.footer.timeZone = "UTC";
    inputs.codexFound = false;
    ProviderHealth claude, codex;
    claude.state = codex.state = ProviderHealth::State::unavailable;
    claude.detail = "Open Claude Code and sign in, or connect its status line.";
    codex.detail = "codex not found in PATH";
    inputs.providerHealth = {{Provider::claude, claude}, {Provider::codex, codex}};
    inputs.enabledProviders = {Provider::codex, Provider::claude};
    ProviderConnectListPresenter::Inputs list;
    // Connection rows come from ProviderConnectListPresenter over the onboarding providers and the
    // same health map, so they carry the unavailable details.
    list.providers = OnboardingPresenter::connectionProviders();
    list.health = inputs.providerHealth;
    inputs.connections = ProviderConnectListPresenter::rows(list);
    return inputs;
}

// Every showing widget under `root` whose right edge passes `right` (in `root`'s coordinates).
QStringList pastRightEdge(const QWidget* root, int right) {
    QStringList past;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        // Hidden and zero-width widgets are skipped, since they take no room.
        if (!widget->isVisibleTo(root) || widget->width() == 0)
            continue;
        // Maps the widget's right edge into root; an edge past `right` adds a line naming its
        // class, accessible name and end.
        const int end = widget->mapTo(root, QPoint(widget->width(), 0)).x();
        if (end > right)
            past << QStringLiteral("%1 \"%2\" ends at %3")
                        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->accessibleName())
                        .arg(end);
    }
    return past;
}

// The settings screen's column and its cards keep to the 460-point frame.
void expectColumnFits(SettingsScreen& screen, const std::string& state) {
    auto* scroll = screen.findChild<GlassScroll*>();
    ASSERT_NE(scroll, nullptr);
    QWidget* column = scroll->widget();
    // The column must match the viewport exactly; a wider column would scroll sideways or be
    // clipped.
    EXPECT_EQ(column->width(), scroll->viewport()->width())
        << state << ": the column is wider than its frame";
    EXPECT_EQ(scroll->viewport()->width(), int(Theme::kPopoverWidth)) << state;
    // With the 460-point frame a card is 460 − 28 = 432 wide.
    const int cardWidth = int(Theme::kPopoverWidth) - 2 * kColumnPadding;
    for (SettingsSectionCard* card : screen.sections()) {
        const QString title = card->findChild<QLabel*>()->text();
        EXPECT_LE(card->minimumSizeHint().width(), cardWidth) << state << ": " << title.toStdString();
        EXPECT_EQ(card->width(), cardWidth) << state << ": " << title.toStdString();
        // An empty list is expected: no widget may end inside the card's 12-point right padding.
        EXPECT_EQ(pastRightEdge(card, card->width() - kCardPadding), QStringList())
            << state << ": " << title.toStdString();
    }
}

} // namespace

TEST(SettingsFit, NoTextWidensTheSettingsColumnOfANewUser) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    auto popover = PopoverFixture::make(newUser(true), PopoverFixture::inertActions(), true);
    auto* screen = qobject_cast<SettingsScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    // Rendered once so layouts settle before widths are measured.
    RH::render(*popover, 1);
    expectColumnFits(*screen, "new user");
    QWidget* column = screen->findChild<GlassScroll*>()->widget();
    // The whole column, every card, as one picture at each scale.
    RH::renderAndCheck(*column, "settings", "new_user_column", [](const QImage&) {});

    // Everything opened that a new user can open: alerts with their rows, the Data card's "Advanced".
    PopoverView::Inputs opened = newUser(true);
    // Turning notifications on shows the alert rows, and clicking Advanced opens the Data card's
    // extra options, so the second check measures the widest column.
    opened.dashboard.settings.notificationsEnabled = true;
    popover->setInputs(opened);
    screen->findChild<DataSection*>()->advancedButton()->click();
    RH::render(*popover, 1);
    expectColumnFits(*screen, "opened");
}

TEST(SettingsFit, NoTextWidensTheFirstRunScreenOfANewUser) {
    RH::pinFonts();
    Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    PopoverView::Actions actions = PopoverFixture::inertActions();
    // Gives the Connect Claude click a long message, so the first-run screen is measured with it
    // showing.
    actions.settings.installClaudeBridge = [] {
        return std::string(
            "Claude Code is not installed. Install Claude Code, open it once and sign in, then "
            "connect again.");
    };
    auto popover = PopoverFixture::make(newUser(false), actions, false);
    auto* screen = qobject_cast<OnboardingScreen*>(popover->screenWidget());
    ASSERT_NE(screen, nullptr);
    screen->connectClaudeButton()->click();
    RH::render(*popover, 1);
    EXPECT_EQ(popover->width(), int(Theme::kPopoverWidth));
    EXPECT_LE(screen->minimumSizeHint().width(), int(Theme::kPopoverWidth));
    // Nothing on the first-run screen may end past the popover's width.
    EXPECT_EQ(pastRightEdge(popover.get(), int(Theme::kPopoverWidth)), QStringList());
    RH::renderAndCheck(*popover, "settings", "new_user_first_run", [](const QImage&) {});
}
