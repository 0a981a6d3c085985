/*
 * Checks that the forecast card's focus button and the header's icon buttons give a screen reader
 * both a name and a description. A Claude Code week model is built through the content and card
 * presenters, and a card is made from it. The focus button is then found through its menu, and its
 * texts are read from the accessibility interface.
 */
#include "app/Dashboard/ForecastCard.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/PressableButton.h"
#include "app/Popover/HeaderView.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/ForecastContentPresenter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenu>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Gives an empty string when the widget has no accessibility interface, so the comparison fails
// instead of dereferencing null.
QString read(QWidget* widget, QAccessible::Text text) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(text) : QString();
}

// The forecast card of a Claude Code week, automatic focus as given.
ForecastCardModel claudeWeek(bool focusAuto) {
    // A Claude seven-day forecast at 42% used feeds the content presenter, whose output the card
    // presenter wraps with Codex and Claude tabs and Claude's week as the chosen series.
    ForecastResult forecast;
    forecast.provider = Provider::claude;
    forecast.windowKind = WindowKind::sevenDay;
    forecast.currentUsedPercent = 42;
    ForecastContentInput content;
    content.provider = Provider::claude;
    content.window = WindowKind::sevenDay;
    content.forecast = forecast;
    content.focusAuto = focusAuto;
    content.availableSeries = {{Provider::codex, WindowKind::fiveHour},
                               {Provider::claude, WindowKind::sevenDay}};
    content.now = RH::fixedNow();
    content.timeZone = "UTC";
    auto model = ForecastCardPresenter::present({{DisplayProvider::codex, DisplayProvider::claude},
                                                 ForecastSeriesChoice{Provider::claude, WindowKind::sevenDay},
                                                 false,
                                                 "",
                                                 ForecastContentPresenter::present(content)});
    // When the card presenter gives no model, a default-built one is returned.
    return model.value_or(ForecastCardModel{});
}

// The button that opens the focus menu.
PressableButton* focusButton(ForecastCard& card) {
    // The menu's parent widget is taken as the button; this gives null when there is no menu or
    // that parent is not a PressableButton.
    auto* menu = card.findChild<QMenu*>();
    return menu ? qobject_cast<PressableButton*>(menu->parentWidget()) : nullptr;
}

} // namespace

// A screen reader hears what the focus menu is for and what it shows now, not only "Auto" or "Focus";
// the header's icon buttons say what they do.
TEST(DashboardControls, SmallControlsAreReadWithTheirPurpose) {
    RH::pinFonts();
    // Automatic focus names the most-at-risk series in the button's name, and manual focus names
    // the chosen one; the description is the same for both.
    for (bool automatic : {true, false}) {
        ForecastCard card(claudeWeek(automatic), RH::viewLoop(), true,
                          {.chooseTab = [](DisplayProvider) {},
                           .chooseBasis = [](ForecastBasis) {},
                           .chooseAutomaticFocus = [] {},
                           .chooseSeries = [](ForecastSeriesChoice) {}});
        PressableButton* button = focusButton(card);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(read(button, QAccessible::Name),
                  automatic ? QStringLiteral("Auto · most at risk: Claude Code · 7d")
                            : QStringLiteral("Focus: Claude Code · 7d"));
        EXPECT_EQ(read(button, QAccessible::Description),
                  QStringLiteral("Chooses which provider and window the forecast shows"));
    }

    // The refresh and settings actions do nothing here; only the buttons' texts are read.
    HeaderView header([] {}, [] {}, std::nullopt);
    EXPECT_EQ(read(header.refreshButton(), QAccessible::Name), QStringLiteral("Refresh"));
    EXPECT_EQ(read(header.refreshButton(), QAccessible::Description),
              QStringLiteral("Reads every provider's quota again now"));
    EXPECT_EQ(read(header.settingsButton(), QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_EQ(read(header.settingsButton(), QAccessible::Description),
              QStringLiteral("Opens the settings in place of the dashboard"));
}
