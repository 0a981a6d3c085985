#include "app/Tray/StatusBarController.h"
#include "app/Platform/StateSignals.h"
#include "app/Tray/PopoverWindow.h"
#include "app/support/FakeTray.h"
#include "app/support/RenderHarness.h"
#include "core/App/ActivityMonitor.h"
#include "core/Platform/ManualDirectoryWatcher.h"
#include "core/Platform/ManualPowerSource.h"
#include "core/Platform/ManualTaskQueue.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/TrayPresence.h"
#include "core/Utilities/TimeFormatting.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

using namespace lumetra;
namespace fs = std::filesystem;
using lumetra::testing::FakeTray;
namespace SP = lumetra::StatusItemPresenter;
using Kind = SP::TrayIcon::Kind;

namespace {

QAction* findAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu(), text))
                return inner;
    }
    return nullptr;
}

QStringList texts(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

// The application state over virtual time, and one controller over a fake tray.
struct TrayFixture {
    lumetra::testing::AppStateHarness harness;
    AppState& state;
    FakeTray* tray = nullptr;
    bool trayThere = true;
    int quits = 0;
    int roots = 0;
    // The notifications shown, as (title, body).
    std::vector<std::pair<std::string, std::string>> notices;
    StateSignals stateSignals;
    std::unique_ptr<StatusBarController> controller;

    explicit TrayFixture(bool withTray = true, bool reduceMotion = false,
                         std::optional<SP::TrayColours> trayColours = std::nullopt)
        : state(signedInState()), trayThere(withTray), stateSignals(state) {
        RenderHarness::pinFonts();
        harness.settle();
        state.updateSettings([](AppSettings& s) {
            s.hasOnboarded = true;
            s.activityOrbEnabled = true;
            s.enabledProviders = {Provider::codex, Provider::claude};
        });
        StatusBarController::Environment environment{
            .trayAvailable = [this] { return trayThere; },
            .makeTray = [this]() -> std::unique_ptr<TrayHost> {
                auto made = std::make_unique<FakeTray>();
                tray = made.get();
                return made;
            },
            .makePopoverRoot =
                [this] {
                    ++roots;
                    return new QWidget;
                },
            .quit = [this] { ++quits; },
            .trayColours = [trayColours] { return trayColours; },
            .notify = [this](const std::string& title,
                             const std::string& body) { notices.emplace_back(title, body); },
        };
        environment.appearance.reduceMotion = reduceMotion;
        environment.globalHotKey = false;
        environment.timeZone = "UTC";
        controller = std::make_unique<StatusBarController>(stateSignals, std::move(environment));
    }
    ~TrayFixture() { controller.reset(); }

    // Signed in to Codex, so that reset credits are read.
    AppState& signedInState() {
        harness.log->codexKey = "account:a";
        return harness.make(true);
    }

    void mode(MenuBarDisplayMode mode) {
        state.updateSettings([mode](AppSettings& s) { s.menuBarDisplayMode = mode; });
        controller->redraw();
    }
    // Answers the reads the state has asked for.
    void settleReads() {
        harness.finishAntigravityReads();
        while (!harness.log->resetCreditFetches.empty())
            harness.answerResetCredits(CodexResetCredits{1, {}});
    }
    // Demo readings published by one refresh.
    void demo() {
        state.updateSettings([](AppSettings& s) { s.demoMode = true; });
        state.refresh();
        do
            harness.settle();
        while (harness.compute.pending() > 0);
        controller->redraw();
    }
};

// How many opaque pixels of `image` are light and how many dark.
std::pair<int, int> lightAndDark(const QImage& image) {
    int light = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            light += c.lightnessF() > 0.8 ? 1 : 0;
            dark += c.lightnessF() < 0.2 ? 1 : 0;
        }
    return {light, dark};
}

} // namespace

TEST(StatusBarController, IconFollowsTheModeAndTheAgents) {
    TrayFixture f;
    ASSERT_NE(f.tray, nullptr);
    EXPECT_TRUE(f.tray->shown);
    EXPECT_EQ(f.tray->contextMenu, f.controller->menu());
    EXPECT_EQ(f.controller->icon().kind, Kind::chart) << "icon only, nothing read";
    ASSERT_FALSE(f.tray->icons.empty());

    f.demo();
    f.mode(MenuBarDisplayMode::compact);
    EXPECT_EQ(f.controller->icon().kind, Kind::figure);
    ASSERT_EQ(f.controller->icon().texts.size(), 1u);
    EXPECT_TRUE(f.controller->icon().dot.has_value());
    f.mode(MenuBarDisplayMode::stackedProviderMarks);
    EXPECT_EQ(f.controller->icon().kind, Kind::readings);
    EXPECT_EQ(f.controller->icon().marks.size(), 2u);
    EXPECT_FALSE(f.controller->icon().animates());

    // Claude works: in a marks mode its reading's logo moves; in a text mode its mark leads.
    f.controller->applyActivityState({ToolActivity::working, ToolActivity::idle, 2, 0});
    EXPECT_TRUE(f.controller->icon().animates());
    f.mode(MenuBarDisplayMode::compact);
    EXPECT_EQ(f.controller->icon().kind, Kind::agentMarks);
    ASSERT_EQ(f.controller->icon().marks.size(), 1u);
    EXPECT_EQ(f.controller->icon().marks[0].provider, DisplayProvider::claude);
    EXPECT_NE(f.controller->toolTip().indexOf("Claude Code, 2 agents working"), -1)
        << f.controller->toolTip().toStdString();

    // It finishes: the check mark for 3 s, then the figure again.
    f.controller->applyActivityState({ToolActivity::done, ToolActivity::idle, 0, 0});
    EXPECT_EQ(f.controller->icon().kind, Kind::checkMark);
    f.harness.loop.advance(Seconds(2.9));
    EXPECT_EQ(f.controller->icon().kind, Kind::checkMark);
    f.harness.loop.advance(Seconds(0.2));
    EXPECT_EQ(f.controller->icon().kind, Kind::figure);

    // Turning activity display off cancels a pending check mark at the next redraw.
    f.controller->applyActivityState({ToolActivity::working, ToolActivity::idle, 1, 0});
    f.controller->applyActivityState({ToolActivity::done, ToolActivity::idle, 0, 0});
    f.state.updateSettings([](AppSettings& s) { s.activityOrbEnabled = false; });
    f.controller->redraw();
    EXPECT_EQ(f.controller->icon().kind, Kind::figure);
}

TEST(StatusBarController, TooltipCarriesTitleKeyStatusAndAgents) {
    TrayFixture f;
    EXPECT_EQ(f.tray->toolTip, "Lumetra \u2014 No data  (Alt+Super+G)");
    f.demo();
    f.mode(MenuBarDisplayMode::compact);
    f.controller->applyActivityState({ToolActivity::idle, ToolActivity::working, 0, 1});
    const QStringList lines = f.tray->toolTip.split('\n');
    ASSERT_EQ(lines.size(), 4) << f.tray->toolTip.toStdString();
    EXPECT_TRUE(lines[0].startsWith("AI  C ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString::fromUtf8("C = Codex \u00b7 Cl = Claude Code"));
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("Lumetra \u2014 ")) &&
                lines[2].endsWith("  (Alt+Super+G)"));
    EXPECT_EQ(lines[3], "Codex, working");
    EXPECT_EQ(f.tray->toolTip, f.controller->toolTip());
}

TEST(StatusBarController, MenuSnoozesRefreshesAndQuits) {
    TrayFixture f;
    QMenu* menu = f.controller->menu();
    emit menu->aboutToShow();
    EXPECT_EQ(texts(menu), (QStringList{QString::fromUtf8("Lumetra \u2014 No data"), "Open Lumetra",
                                        "Refresh now", "Snooze alerts", "", "Quit Lumetra"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    findAction(menu, "For 1 hour")->trigger();
    const Date until = addSeconds(f.harness.loop.now(), 3600);
    EXPECT_EQ(f.state.settings().notificationsSnoozedUntil, until);
    emit menu->aboutToShow();
    const QString resume =
        QString::fromStdString("Resume now (snoozed to " + TimeFormatting::clock(until, "UTC") + ")");
    ASSERT_NE(findAction(menu, resume), nullptr)
        << texts(findAction(menu, "Snooze alerts")->menu()).join('|').toStdString();
    EXPECT_EQ(findAction(menu, "For 1 hour"), nullptr);
    findAction(menu, resume)->trigger();
    EXPECT_FALSE(f.state.settings().notificationsSnoozedUntil);
    emit menu->aboutToShow();
    findAction(menu, "For 3 hours")->trigger();
    EXPECT_EQ(f.state.settings().notificationsSnoozedUntil, addSeconds(f.harness.loop.now(), 10800));

    // "Refresh now": a forced Antigravity read, a refresh and a reset-credit read, however recent the last.
    f.state.updateSettings([](AppSettings& s) { s.showAntigravityUsage = true; });
    f.settleReads();
    const auto antigravityReads = f.harness.log->antigravityReadsOnUtilityQueue.size();
    const int requests = f.harness.log->resetCreditRequests;
    const int refreshes = f.harness.log->refreshes;
    findAction(menu, "Refresh now")->trigger();
    f.harness.finishAntigravityReads();
    EXPECT_EQ(f.harness.log->antigravityReadsOnUtilityQueue.size(), antigravityReads + 1);
    EXPECT_EQ(f.harness.log->refreshes, refreshes + 1);
    EXPECT_EQ(f.harness.log->resetCreditRequests, requests + 1);

    findAction(menu, "Quit Lumetra")->trigger();
    EXPECT_EQ(f.quits, 1);
}

TEST(StatusBarController, ClicksToggleThePopoverOncePerClick) {
    TrayFixture f;
    f.tray->iconGeometry = QRect(600, 0, 24, 24);
    PopoverWindow* popover = f.controller->popover();
    f.settleReads();
    const int requests = f.harness.log->resetCreditRequests;
    f.tray->click();
    ASSERT_TRUE(popover->isOpen());
    EXPECT_EQ(popover->width(), 460);
    EXPECT_EQ(popover->y(), 28) << "under the icon";
    EXPECT_EQ(f.roots, 1);
    EXPECT_EQ(f.harness.log->resetCreditRequests, requests) << "reset credits read just now stand";
    f.controller->toggle();
    f.harness.loop.advance(Seconds(601));
    f.controller->toggle();
    EXPECT_EQ(f.harness.log->resetCreditRequests, requests + 1) << "older than ten minutes: read again";
    f.settleReads();

    f.tray->click();
    EXPECT_FALSE(popover->isOpen());
    f.harness.loop.advance(Seconds(0.1));
    f.tray->click();
    ASSERT_TRUE(popover->isOpen()) << "a close by a click on the icon leaves the next click free";
    EXPECT_EQ(f.roots, 3) << "each opening builds a fresh root";

    // A press outside closes the popup. Where the platform hands that press on to the icon, the icon's
    // click comes before the loop turns, and is not a new opening.
    const QPointF outside(popover->width() + 40, -10);
    QMouseEvent press(QEvent::MouseButtonPress, outside, popover->mapToGlobal(outside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popover, &press);
    EXPECT_FALSE(popover->isOpen());
    f.tray->click();
    EXPECT_FALSE(popover->isOpen()) << "the press that closed it, handed on to the icon";
    // On X11 the popup holds the pointer, so a press on the icon closes it and no click follows: the next
    // click is the person's, and opens it however soon it comes (here a fifth of a second, less than a
    // loaded machine can put between the two).
    f.harness.loop.advance(Seconds(0.2));
    f.tray->click();
    ASSERT_TRUE(popover->isOpen()) << "a click soon after a close by a press on the icon";
    QApplication::sendEvent(popover, &press);
    f.harness.loop.advance(Seconds(0.1));
    f.tray->click();
    ASSERT_TRUE(popover->isOpen());
    // Opened and closed in other ways, a click soon after opens it too.
    f.controller->toggle();
    f.harness.loop.advance(Seconds(0.1));
    f.tray->click();
    ASSERT_TRUE(popover->isOpen()) << "a click just after another way closed it";
    f.harness.loop.advance(Seconds(1));

    // Escape closes it; so does the hot key, which the open popup receives itself.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popover, &escape);
    EXPECT_FALSE(popover->isOpen());
    f.controller->toggle();
    ASSERT_TRUE(popover->isOpen());
    QKeyEvent hotKey(QEvent::KeyPress, Qt::Key_G, Qt::AltModifier | Qt::MetaModifier);
    QApplication::sendEvent(popover, &hotKey);
    EXPECT_FALSE(popover->isOpen());
    f.controller->toggle();
    EXPECT_TRUE(popover->isOpen());
    f.controller->toggle();
    EXPECT_FALSE(popover->isOpen());
}

// A StatusNotifier host may tell a double click as a click and at once a double click; without a grab
// (the host got the press) the popover would close and open again on one click. Each click counts once.
TEST(StatusBarController, AClickTheHostTellsTwiceCountsOnce) {
    TrayFixture f;
    PopoverWindow* popover = f.controller->popover();
    struct Step {
        double after; // seconds since the last click
        bool open;    // the popover after this click
    };
    const Step steps[] = {{1, true},     {0, true},  {0.001, true}, // one click told three times
                          {0.15, false}, {0, false}, {0.15, true},  // a person's double click
                          {0.2, false}};
    int i = 0;
    for (const Step& step : steps) {
        f.harness.loop.advance(Seconds(step.after));
        f.tray->click();
        EXPECT_EQ(popover->isOpen(), step.open) << "click " << i;
        ++i;
    }
    EXPECT_EQ(f.roots, 2);
}

// Qt closes an open popup when the icon shows in a tray that started anew; the popover opens again.
TEST(StatusBarController, ATrayStartingAnewLeavesTheOpenPopoverOpen) {
    TrayFixture f;
    PopoverWindow* popover = f.controller->popover();
    f.controller->showUI();
    ASSERT_TRUE(popover->isOpen());
    f.tray->changeTray();
    popover->close();
    QApplication::processEvents();
    EXPECT_TRUE(popover->isOpen());
    EXPECT_EQ(f.roots, 2);

    popover->close();
    f.tray->changeTray(); // closed already: nothing to bring back
    QApplication::processEvents();
    EXPECT_FALSE(popover->isOpen());
}

TEST(StatusBarController, WithoutATrayWaitsAndStillOpensThePanel) {
    TrayFixture f(false);
    EXPECT_EQ(f.tray, nullptr);
    f.controller->showUI();
    PopoverWindow* popover = f.controller->popover();
    ASSERT_TRUE(popover->isOpen());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(popover->geometry().topRight(), QPoint(screen.right() - 12, screen.top() + 8));
    popover->close();

    // A tray appears later: the waiter finds it on its next look.
    f.trayThere = true;
    f.harness.loop.advance(Seconds(2.5));
    ASSERT_NE(f.tray, nullptr);
    EXPECT_TRUE(f.tray->shown);
    EXPECT_FALSE(f.tray->icons.empty());
}

TEST(StatusBarController, IconFramesAreSentOnlyWhenTheyChange) {
    for (bool reduceMotion : {false, true}) {
        TrayFixture f(true, reduceMotion);
        f.demo();
        f.mode(MenuBarDisplayMode::compact);
        const int still = f.controller->framesSent();
        for (int i = 0; i < 5; ++i)
            f.controller->redraw();
        f.harness.loop.advance(Seconds(0.3));
        EXPECT_EQ(f.controller->framesSent(), still) << "nothing moves, nothing is sent";

        f.controller->applyActivityState({ToolActivity::working, ToolActivity::idle, 1, 0});
        const int started = f.controller->framesSent();
        // One second of the loop's time, frame by frame.
        f.harness.loop.advance(Seconds(1));
        const int sent = f.controller->framesSent() - started;
        if (reduceMotion) {
            EXPECT_EQ(sent, 0) << "a still mark is one frame";
        } else {
            EXPECT_GE(sent, 4) << "the tide moves";
            EXPECT_LE(sent, 13) << "at most 12 frames a second";
        }
        f.controller->applyActivityState({ToolActivity::idle, ToolActivity::idle, 0, 0});
        const int stopped = f.controller->framesSent();
        f.harness.loop.advance(Seconds(0.3));
        EXPECT_EQ(f.controller->framesSent(), stopped) << "no frames once nothing animates";
    }
}

TEST(StatusBarController, FollowsAMonitorThatAlreadySeesAgentsAtWork) {
    // The monitor starts with the application and may publish before the tray item exists: the item
    // shows what it reports at once, not from its next change on.
    TrayFixture f;
    f.demo();
    f.mode(MenuBarDisplayMode::stackedProviderMarks);
    const fs::path activity = f.harness.home.dataFolder() / "activity";
    char record[96];
    std::snprintf(record, sizeof record, R"({"state":"working","ts":%.3f})",
                  toUnixSeconds(f.harness.loop.now()));
    f.harness.home.write(fs::relative(activity / "claude.json", f.harness.home.path()), record);
    ManualTaskQueue scans;
    ActivityMonitor monitor(activity, f.harness.home.path(), f.harness.loop, scans,
                            std::make_shared<ManualPowerSource>(),
                            std::make_unique<ManualDirectoryWatcher>());
    monitor.start();
    ASSERT_EQ(monitor.claudeState(), ToolActivity::working);
    EXPECT_FALSE(f.controller->icon().animates());

    f.stateSignals.follow(monitor);
    EXPECT_TRUE(f.controller->icon().animates()) << "working already when the item began to follow";
    monitor.stop();
    EXPECT_FALSE(f.controller->icon().animates()) << "and every change after";
}

// The tray gets one image per host size, each drawn at its size, in the colour its manager publishes;
// without one the glyph is light with a dark edge.
TEST(StatusBarController, SendsEveryHostSizeInThePanelsColour) {
    const SP::TrayColours darkText{
        {0.1, 0.1, 0.12, 1}, Palette::limitedText, Palette::watchText, Palette::safeText};
    for (const bool published : {true, false}) {
        TrayFixture f(true, false, published ? std::optional(darkText) : std::nullopt);
        f.demo();
        f.mode(MenuBarDisplayMode::stackedProviderMarks);
        ASSERT_FALSE(f.tray->icons.empty());
        const auto& images = f.tray->icons.back();
        ASSERT_EQ(images.size(), SP::kHostIconSizes.size());
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(images[i].size(), QSize(int(SP::kHostIconSizes[i]), int(SP::kHostIconSizes[i])));
        const auto [light, dark] = lightAndDark(images.back());
        if (published) {
            EXPECT_GT(dark, 20) << "the tray's dark text";
            EXPECT_EQ(light, 0);
        } else {
            EXPECT_GT(light, 10) << "a light glyph";
            EXPECT_GT(dark, 10) << "with a dark edge";
        }
    }
}

// The panel turns from light to dark and back while the application runs: through the colours its tray
// manager publishes, and through the desktop's colour scheme when the manager publishes none.
TEST(StatusBarController, RedrawsWhenTheDesktopsLookChanges) {
    const SP::TrayColours darkText{
        {0.1, 0.1, 0.12, 1}, Palette::limitedText, Palette::watchText, Palette::safeText};
    SP::TrayColours lightText = darkText;
    lightText.foreground = {0.95, 0.95, 0.95, 1};
    TrayFixture f(true, false, darkText);
    f.demo();
    f.mode(MenuBarDisplayMode::stackedProviderMarks);
    const auto latest = [&] {
        EXPECT_FALSE(f.tray->icons.empty());
        return lightAndDark(f.tray->icons.back().back());
    };
    EXPECT_EQ(latest().first, 0) << "dark text on a light panel";

    struct Step {
        const char* what;
        std::optional<SP::TrayColours> colours;
        std::optional<unsigned> scheme;
        bool light;
    };
    const Step steps[] = {
        {"the manager turns its text light", lightText, std::nullopt, true},
        {"and dark again", darkText, 1u, false},
        {"it publishes none: the dark scheme wins", std::nullopt, 1u, true},
        {"the scheme turns light", std::nullopt, 2u, false},
        {"and dark again", std::nullopt, 1u, true},
    };
    for (const auto& step : steps) {
        const int sent = f.controller->framesSent();
        DesktopAppearance appearance;
        appearance.colourScheme = step.scheme;
        appearance.darkPanel = step.scheme == 1u;
        f.controller->setAppearance(appearance);
        f.controller->setTrayColours(step.colours);
        EXPECT_GT(f.controller->framesSent(), sent) << step.what << ": redrawn at once";
        const auto [light, dark] = latest();
        if (step.light) {
            EXPECT_GT(light, 20) << step.what;
            EXPECT_EQ(dark, 0) << step.what << ": no dark edge once the panel's look is known";
        } else {
            EXPECT_GT(dark, 20) << step.what;
            EXPECT_EQ(light, 0) << step.what;
        }
    }

    // Reduce motion, turned on while an agent works, stops the tide; turned off, it moves again.
    f.controller->applyActivityState({ToolActivity::working, ToolActivity::idle, 1, 0});
    ASSERT_TRUE(f.controller->icon().animates());
    DesktopAppearance still;
    still.colourScheme = 1u;
    still.darkPanel = true;
    still.reduceMotion = true;
    f.controller->setAppearance(still);
    EXPECT_FALSE(f.controller->icon().animates());
    const int stopped = f.controller->framesSent();
    f.harness.loop.advance(Seconds(0.5));
    EXPECT_EQ(f.controller->framesSent(), stopped) << "no frames while motion is reduced";
    still.reduceMotion = false;
    f.controller->setAppearance(still);
    EXPECT_TRUE(f.controller->icon().animates());
}

TEST(StatusBarController, SaysOnceWhenNoTrayHasAppeared) {
    {
        TrayFixture f(false);
        f.harness.loop.advance(TrayPresence::kNoTrayNoticeDelay - Seconds(1));
        EXPECT_TRUE(f.notices.empty()) << "a panel may still be starting";
        f.harness.loop.advance(Seconds(2));
        ASSERT_EQ(f.notices.size(), 1u);
        EXPECT_EQ(f.notices[0].first, "Lumetra is running");
        EXPECT_EQ(f.notices[0].second, TrayPresence::noTrayNotice(false).body)
            << "without a hot key, the notice names none";
        f.harness.loop.advance(Seconds(600));
        EXPECT_EQ(f.notices.size(), 1u) << "said once";
        // A tray that comes later still gets the item.
        f.trayThere = true;
        f.harness.loop.advance(Seconds(3));
        EXPECT_NE(f.tray, nullptr);
    }
    {
        // The panel comes up a moment after the application: nothing to say.
        TrayFixture f(false);
        f.harness.loop.advance(Seconds(3));
        f.trayThere = true;
        f.harness.loop.advance(Seconds(3));
        ASSERT_NE(f.tray, nullptr);
        f.harness.loop.advance(Seconds(60));
        EXPECT_TRUE(f.notices.empty());
    }
    {
        TrayFixture f(true);
        f.harness.loop.advance(Seconds(60));
        EXPECT_TRUE(f.notices.empty());
    }
}

TEST(TrayPresence, NoTrayNoticeSaysHowToOpenAndWhatThePanelLacks) {
    for (const bool hotKey : {false, true}) {
        const auto notice = TrayPresence::noTrayNotice(hotKey);
        EXPECT_NE(notice.body.find("start Lumetra again"), std::string::npos);
        EXPECT_NE(notice.body.find("StatusNotifier host"), std::string::npos);
        EXPECT_NE(notice.body.find("AppIndicator extension"), std::string::npos);
        EXPECT_EQ(notice.body.find("Alt+Super+G") != std::string::npos, hotKey);
    }
}
