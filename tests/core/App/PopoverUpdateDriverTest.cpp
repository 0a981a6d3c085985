/*
 * Drives PopoverUpdateDriver through the calls an updater makes and checks the UI state it
 * publishes to observers. The tests cover the path from a check through download, extraction and
 * install, how download bytes become a progress fraction, and the timed returns to idle after
 * up-to-date and error. They also check that dismissal drops a pending reply and that permission
 * is answered without publishing. A ManualRunLoop supplies virtual time, so reset timers can be
 * stepped exactly. The fixture records every published state so a test can count publications. A
 * last test checks that an unsigned build leaves Updater unconfigured.
 */
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"
#include "core/Platform/ManualRunLoop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumetra;

namespace {

using Kind = UpdateUIState::Kind;
using Choice = UpdateUserDriver::Choice;

class PopoverUpdateDriverTest : public ::testing::Test {
protected:
    PopoverUpdateDriverTest() {
        // The token is held as a member for the fixture's whole life, and published receives each
        // announced state in order.
        m_listening = driver.addObserver([this](const UpdateUIState& state) { published.push_back(state); });
    }

    Kind kind() const { return driver.state().kind; }

    ManualRunLoop loop;
    // Members are built in declaration order, so loop exists before driver takes it for its reset
    // timers.
    PopoverUpdateDriver driver{loop};
    ObserverToken m_listening;
    std::vector<UpdateUIState> published;
};

} // namespace

TEST_F(PopoverUpdateDriverTest, RunsAnUpdateFromCheckToInstall) {
    EXPECT_EQ(driver.state(), UpdateUIState::idle());
    std::vector<Choice> replies;
    bool cancelled = false;

    driver.userInitiatedCheckStarted([&] { cancelled = true; });
    driver.updateFound("1.5", [&](Choice choice) { replies.push_back(choice); });
    EXPECT_EQ(driver.state(), UpdateUIState::updateAvailable("1.5"));
    driver.chooseInstall();

    driver.downloadStarted([&] { cancelled = true; });
    EXPECT_EQ(driver.state(), UpdateUIState::downloading(std::nullopt));
    // Data before any announced length has no progress.
    driver.downloadDataReceived(100);
    EXPECT_EQ(driver.state(), UpdateUIState::downloading(std::nullopt));
    driver.expectedDownloadLength(1000);
    EXPECT_EQ(driver.state(), UpdateUIState::downloading(std::nullopt))
        << "a length alone changes nothing shown";
    // Progress is received over expected: 100 bytes from before the length plus 150 gives 250 of
    // 1000, which is 0.25.
    driver.downloadDataReceived(150);
    EXPECT_EQ(driver.state(), UpdateUIState::downloading(0.25));

    driver.extractionStarted();
    EXPECT_EQ(driver.state(), UpdateUIState::extracting(std::nullopt));
    driver.extractionProgress(0.6);
    EXPECT_EQ(driver.state(), UpdateUIState::extracting(0.6));
    driver.readyToInstall([&](Choice choice) { replies.push_back(choice); });
    EXPECT_EQ(kind(), Kind::readyToInstall);
    driver.chooseInstall();
    // The installing handler is left empty; the state still moves to installing.
    driver.installing([] {});
    EXPECT_EQ(kind(), Kind::installing);
    bool acknowledged = false;
    // The acknowledgement is called at once, and the relaunch publishes no new state.
    driver.installedAndRelaunched([&] { acknowledged = true; });
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(kind(), Kind::installing);

    EXPECT_EQ(replies, (std::vector<Choice>{Choice::install, Choice::install}));
    EXPECT_FALSE(cancelled) << "the driver keeps cancellation handlers but never calls them";
    // Nine publications: check, found, download start, the two data events, extraction start,
    // extraction progress, ready, and installing. The two chooseInstall calls publish nothing of
    // their own.
    EXPECT_EQ(published.size(), 9u) << "every event but the length and the relaunch publishes";
}

TEST_F(PopoverUpdateDriverTest, DownloadRestartsItsCounts) {
    driver.downloadStarted({});
    driver.expectedDownloadLength(1000);
    driver.downloadDataReceived(250);
    EXPECT_EQ(driver.state(), UpdateUIState::downloading(0.25));
    // Restarting zeroes both counters, so the next 10 bytes have no length to divide by and show
    // no progress.
    driver.downloadStarted({});
    EXPECT_EQ(driver.receivedLength(), 0u);
    EXPECT_EQ(driver.expectedContentLength(), 0u);
    driver.downloadDataReceived(10);
    EXPECT_EQ(driver.state(), UpdateUIState::downloading(std::nullopt));
}

TEST_F(PopoverUpdateDriverTest, UpToDateAndErrorReturnToIdleOnTheirTimers) {
    bool acknowledged = false;
    driver.userInitiatedCheckStarted({});
    driver.noUpdateFound("none", [&] { acknowledged = true; });
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(kind(), Kind::upToDate);
    // Up-to-date resets after 3 s: it is still shown at 2.9 s and idle by 3.1 s.
    loop.advance(Seconds(2.9));
    EXPECT_EQ(kind(), Kind::upToDate);
    loop.advance(Seconds(0.2));
    EXPECT_EQ(kind(), Kind::idle);

    driver.updaterError("The network connection was lost.", {});
    EXPECT_EQ(driver.state(), UpdateUIState::error("The network connection was lost."));
    // Dismissing keeps the error readable until its own reset.
    driver.installationDismissed();
    // The error resets after 6 s: it is still shown at 5.9 s and idle by 6.1 s.
    loop.advance(Seconds(5.9));
    EXPECT_EQ(kind(), Kind::error);
    loop.advance(Seconds(0.2));
    EXPECT_EQ(kind(), Kind::idle);
}

TEST_F(PopoverUpdateDriverTest, ANewCheckCancelsThePendingReset) {
    driver.noUpdateFound("none", {});
    loop.advance(Seconds(2));
    // Two seconds into the 3 s up-to-date reset, the new check cancels it, so ten seconds later
    // the state is still checking.
    driver.userInitiatedCheckStarted({});
    loop.advance(Seconds(10));
    EXPECT_EQ(kind(), Kind::checking);

    // Other events leave a pending reset running.
    driver.updaterError("boom", {});
    // The error's 6 s reset survives the switch to extracting and puts the state back to idle at
    // 6.1 s.
    driver.extractionStarted();
    loop.advance(Seconds(6.1));
    EXPECT_EQ(kind(), Kind::idle);
}

TEST_F(PopoverUpdateDriverTest, DismissingAnOfferReturnsToIdleAndDropsTheReply) {
    int replies = 0;
    driver.updateFound("2.0", [&](Choice) { ++replies; });
    EXPECT_TRUE(driver.hasPendingChoice());
    // Dismissal clears the stored reply as well as the shown offer.
    driver.installationDismissed();
    EXPECT_EQ(kind(), Kind::idle);
    EXPECT_FALSE(driver.hasPendingChoice());
    driver.chooseInstall();
    EXPECT_EQ(replies, 0) << "an install button without a pending reply does nothing";
}

TEST_F(PopoverUpdateDriverTest, AnswersThePermissionRequestWithoutAsking) {
    std::optional<std::pair<bool, bool>> answer;
    driver.permissionRequested([&](bool automatic, bool profile) { answer = {automatic, profile}; });
    // The answer is given synchronously: automatic checks on, profile off.
    EXPECT_EQ(answer, std::make_pair(true, false));
    EXPECT_TRUE(published.empty());
}

TEST(Updater, AnUnsignedBuildOffersNoUpdates) {
    // This is a static check of the running binary; when it is false, an Updater reports itself
    // unconfigured.
    EXPECT_FALSE(Updater::isDeveloperIDSigned());
    Updater updater;
    EXPECT_FALSE(updater.isConfigured());
}
