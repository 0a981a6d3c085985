/*
 * Checks the static helpers of PopoverRootPresenter: which popover screen two flags select,
 * whether a change between screens fades, and the footer model built from PopoverFooterInputs. The
 * footer's status line, quit label and optional update control are checked separately. The update
 * control is derived from an UpdateUIState and appears only when the updater is configured.
 */
#include "core/Presenters/PopoverRootPresenter.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {

// 2025-03-04 14:05:30 UTC.
const Date kRefresh = fromUnixSeconds(1741097130);

} // namespace

// Onboarding wins whenever the first flag is false, whatever the second says. With the first flag
// set, the second flag picks settings over main. Of the pairs checked, only leaving onboarding for
// main fades; moving between main and settings in either direction does not.
TEST(PopoverRootPresenter, ChoosesTheScreen) {
    EXPECT_EQ(PopoverRootPresenter::screen(false, false), PopoverScreen::onboarding);
    EXPECT_EQ(PopoverRootPresenter::screen(false, true), PopoverScreen::onboarding);
    EXPECT_EQ(PopoverRootPresenter::screen(true, true), PopoverScreen::settings);
    EXPECT_EQ(PopoverRootPresenter::screen(true, false), PopoverScreen::main);
    EXPECT_TRUE(PopoverRootPresenter::fades(PopoverScreen::onboarding, PopoverScreen::main));
    EXPECT_FALSE(PopoverRootPresenter::fades(PopoverScreen::main, PopoverScreen::settings));
    EXPECT_FALSE(PopoverRootPresenter::fades(PopoverScreen::settings, PopoverScreen::main));
}

TEST(PopoverRootPresenter, FooterStatusShowsDemoOrTheLastRefresh) {
    struct Case {
        const char* name;
        bool demo;
        bool capture;
        std::optional<Date> lastRefresh;
        std::optional<FooterStatus> expected;
    };
    // Demo mode shows the demo label with its icon only while capture is off. With capture on it
    // behaves like real data: the refresh time, or no status at all before the first refresh.
    const Case cases[] = {
        {"demo", true, false, kRefresh, FooterStatus{"Demo data", "wand.and.stars"}},
        {"demo captured", true, true, kRefresh, FooterStatus{"Updated 14:05", std::nullopt}},
        {"demo captured before a refresh", true, true, std::nullopt, std::nullopt},
        {"refreshed", false, false, kRefresh, FooterStatus{"Updated 14:05", std::nullopt}},
        {"before the first refresh", false, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Field order: demo, capture, last refresh, time zone name, updater configured, update
        // state.
        PopoverFooterInputs in{c.demo, c.capture, c.lastRefresh, "UTC", false, {}};
        const auto footer = PopoverRootPresenter::footer(in);
        EXPECT_EQ(footer.status, c.expected) << c.name;
        EXPECT_EQ(footer.quit, "Quit");
    }
    // The same refresh rendered in the Asia/Tokyo zone gives 14:05 + 9h = 23:05, so the zone
    // passed in, not the machine's, drives the clock text.
    PopoverFooterInputs london{false, false, kRefresh, "Asia/Tokyo", false, {}};
    EXPECT_EQ(PopoverRootPresenter::footer(london).status->text, "Updated 23:05");
}

TEST(PopoverRootPresenter, UpdateControlOnlyWhenTheUpdaterIsConfigured) {
    // An update is available, but the updater is not configured yet, so the footer's update slot
    // must stay empty.
    PopoverFooterInputs in{false, false, std::nullopt, "UTC", false, UpdateUIState::updateAvailable("2.0")};
    EXPECT_EQ(PopoverRootPresenter::footer(in).update, std::nullopt);
    in.updaterConfigured = true;
    EXPECT_EQ(PopoverRootPresenter::footer(in).update->text, "Update to 2.0");
}

TEST(PopoverRootPresenter, UpdateControlFollowsTheDriverState) {
    using Look = UpdateControlModel::Look;
    using Action = UpdateControlModel::Action;
    struct Case {
        UpdateUIState state;
        UpdateControlModel expected;
    };
    // Only idle, updateAvailable and readyToInstall yield a clickable look. Idle checks for
    // updates and the other two install. Download fractions are truncated rather than rounded:
    // 0.423 gives 42 and 0.999 gives 99, not 100. Extracting ignores its fraction. An error passes
    // its message through as the text.
    const Case cases[] = {
        {UpdateUIState::idle(), {"Check for updates", Look::button, Action::checkForUpdates}},
        {UpdateUIState::checking(), {"Checking…", Look::text, Action::none}},
        {UpdateUIState::updateAvailable("1.4.2"),
         {"Update to 1.4.2", Look::prominentButton, Action::install}},
        {UpdateUIState::downloading(std::nullopt), {"Downloading…", Look::text, Action::none}},
        {UpdateUIState::downloading(0.423), {"Downloading 42%", Look::text, Action::none}},
        {UpdateUIState::downloading(0.999), {"Downloading 99%", Look::text, Action::none}},
        // More bytes than announced: the figure is shown as it is.
        {UpdateUIState::downloading(1.25), {"Downloading 125%", Look::text, Action::none}},
        {UpdateUIState::extracting(0.5), {"Extracting…", Look::text, Action::none}},
        {UpdateUIState::readyToInstall(), {"Restart to update", Look::prominentButton, Action::install}},
        {UpdateUIState::installing(), {"Installing…", Look::text, Action::none}},
        {UpdateUIState::upToDate(), {"Up to date", Look::text, Action::none}},
        {UpdateUIState::error("The feed could not be read."),
         {"The feed could not be read.", Look::text, Action::none}},
    };
    // The expected text is streamed so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(PopoverRootPresenter::updateControl(c.state), c.expected) << c.expected.text;
}
