#include "ChildApp.h"
#include "app/support/AtSpiSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <memory>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Focus = AtSpiSession::Focus;
using Node = AtSpiSession::Node;

namespace {

std::string describe(const std::optional<Focus>& focus) {
    return AtSpiSession::describe(focus);
}

// The focus menu button reads as its choice: "Auto · …" or "Focus: …".
bool isFocusMenu(const QString& name) {
    return name.startsWith(QStringLiteral("Auto")) || name.startsWith(QStringLiteral("Focus"));
}

// Whether `next` comes after `previous` as the screen reads: further down, or on the same line further
// right. A line is where one box's vertical middle lies within the other's height.
bool readsAfter(const QRect& previous, const QRect& next) {
    const int previousMiddle = previous.center().y();
    const int nextMiddle = next.center().y();
    const bool sameLine = (nextMiddle >= previous.top() && nextMiddle <= previous.bottom()) ||
                          (previousMiddle >= next.top() && previousMiddle <= next.bottom());
    return sameLine ? next.left() > previous.left() : nextMiddle > previousMiddle;
}

// The whole program under Xvfb, used by keyboard alone (xdotool types the keys) and read as a screen
// reader reads it: where the focus is after each key.
class Keyboard : public AtSpiTest {
protected:
    void SetUp() override {
        AtSpiTest::SetUp();
        if (IsSkipped())
            return;
        // No Codex on the path: the first-run screen says nothing is connected.
        m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    }

    std::vector<Node> treeWhen(const std::function<bool(const std::vector<Node>&)>& ready,
                               int timeoutMs = 60000) {
        return m_session.treeWhen(ready, timeoutMs);
    }
    static bool has(const std::vector<Node>& nodes, const QString& role, const QString& name) {
        return AtSpiSession::has(nodes, role, name);
    }

    // The focus once `ready` holds for it; none when it never does, failing with where the focus was.
    std::optional<Focus> focusWhen(const std::function<bool(const Focus&)>& ready, int timeoutMs = 30000) {
        return m_session.focusWhen(ready, "the focus where awaited", timeoutMs);
    }
    // The focus once some control has it, waiting at most `timeoutMs`; none is no fault here.
    std::optional<Focus> anyFocus(int timeoutMs) {
        std::optional<Focus> focus;
        ChildApp::waitFor(
            [&] {
                focus = m_session.focus();
                return focus.has_value();
            },
            timeoutMs);
        return focus;
    }
    std::optional<Focus> focusOn(const QString& role, const QString& name) {
        return focusWhen([&](const Focus& f) { return f.role == role && f.name == name; });
    }

    // Types `key` and waits until the focus leaves `from` (a node's path).
    std::optional<Focus> press(const QString& key, const QString& from, const QStringList& also = {}) {
        EXPECT_TRUE(m_session.key(key)) << key.toStdString();
        std::optional<Focus> focus;
        ChildApp::waitFor(
            [&] {
                focus = m_session.focus(also);
                return focus && focus->path != from;
            },
            30000);
        return focus;
    }

    // Tabs until the focus is on a node `matches` accepts; at most `limit` keys. Gives up, saying where the
    // focus stayed, once a few Tabs in a row leave it where it was: each of those waits for the focus to
    // move, and the whole round would otherwise outlast the test's time.
    std::optional<Focus> tabTo(const std::function<bool(const Focus&)>& matches, int limit = 80) {
        auto focus = anyFocus(5000);
        int stuck = 0;
        for (int i = 0; i < limit && !(focus && matches(*focus)) && stuck < 3; ++i) {
            const QString from = focus ? focus->path : QString();
            focus = press(QStringLiteral("Tab"), from);
            stuck = focus && focus->path != from ? 0 : stuck + 1;
        }
        if (stuck >= 3)
            ADD_FAILURE() << "Tab leaves the focus where it is: " << describe(focus);
        return focus && matches(*focus) ? focus : std::nullopt;
    }

    // Tabs once round the screen from where the focus is, checking each stop: a focus after every key,
    // shown (not scrolled or clipped out of sight), never a bare scroll area, and in reading order: each
    // stop reads after the one before it, in the layout as it is at that moment, but for the one step that
    // wraps from the last control to the first.
    std::vector<Focus> tabRound(int limit = 150) {
        std::vector<Focus> stops;
        auto first = anyFocus(5000);
        if (!first)
            first = press(QStringLiteral("Tab"), QString());
        EXPECT_TRUE(first.has_value()) << "Tab gave no control the focus";
        if (!first)
            return stops;
        stops.push_back(*first);
        int backwards = 0;
        for (int i = 0; i < limit; ++i) {
            const Focus& before = stops.back();
            auto next = press(QStringLiteral("Tab"), before.path, {before.path});
            EXPECT_TRUE(next.has_value()) << "no focus after Tab from " << describe(before);
            if (!next)
                break;
            EXPECT_NE(next->path, before.path) << "Tab did not move from " << describe(before);
            if (next->path == before.path)
                break;
            EXPECT_TRUE(next->inside) << describe(*next) << " has the focus out of sight";
            EXPECT_NE(next->role, QStringLiteral("scroll pane")) << describe(*next);
            const auto was = next->others.find(before.path);
            if (was != next->others.end() && !readsAfter(was->second, next->box)) {
                ++backwards;
                EXPECT_TRUE(next->path == stops.front().path || backwards == 1)
                    << describe(*next) << " comes before " << describe(before);
            }
            if (next->path == stops.front().path)
                return stops;
            stops.push_back(*next);
        }
        ADD_FAILURE() << "Tab never came back to " << describe(stops.front());
        return stops;
    }

    // A group is one stop: its selected item.
    static void expectOneStop(const std::vector<Focus>& stops, const QString& role, const QString& state) {
        std::vector<Focus> members;
        std::copy_if(stops.begin(), stops.end(), std::back_inserter(members),
                     [&](const Focus& f) { return f.role == role; });
        ASSERT_EQ(members.size(), 1u) << role.toStdString();
        EXPECT_TRUE(members.front().states.contains(state)) << describe(members.front());
    }

    // Saves the screen around the popover, for looking at.
    void shot(const QString& name, const QRect& around) {
        const QImage screen = m_session.grab();
        const QRect area = around.adjusted(-260, -120, 260, 120) & screen.rect();
        const QString folder = QStringLiteral(LUMETRA_BUILD_DIR "/renders/keyboard");
        QDir().mkpath(folder);
        screen.copy(area).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static bool demoDashboard(const std::vector<Node>& nodes) {
        return has(nodes, QStringLiteral("radio button"), QStringLiteral("Smart")) &&
               has(nodes, QStringLiteral("push button"), QStringLiteral("Quit"));
    }

    // The program on its demo dashboard once a reader meets it; none, failing with what it read, when the
    // dashboard never shows.
    std::shared_ptr<QProcess> startDashboard() {
        EXPECT_TRUE(m_app.writeSettings(R"({"activityOrbEnabled": true})"));
        auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--demo")});
        const auto nodes = treeWhen(demoDashboard);
        if (demoDashboard(nodes))
            return app;
        ADD_FAILURE() << "no demo dashboard\n" << AtSpiSession::text(nodes).toStdString();
        return nullptr;
    }
};

} // namespace

// The dashboard is walked in three cases, each on a copy of its own, so that each stays well within the
// time a case has on a loaded machine.
TEST_F(Keyboard, DashboardReadsInOrderWithGroups) {
    const auto app = startDashboard();
    ASSERT_TRUE(app);

    const auto stops = tabRound();
    ASSERT_FALSE(stops.empty());
    std::string order;
    for (const Focus& stop : stops)
        order += describe(stop) + "\n";
    SCOPED_TRACE(order);
    expectOneStop(stops, QStringLiteral("radio button"), QStringLiteral("checked"));
    expectOneStop(stops, QStringLiteral("page tab"), QStringLiteral("selected"));
    for (const char* name : {"Refresh", "Settings", "Quit"})
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const Focus& f) {
            return f.name == QString::fromLatin1(name);
        })) << name;
}

TEST_F(Keyboard, DashboardGroupsMoveByArrowKeys) {
    const auto app = startDashboard();
    ASSERT_TRUE(app);

    // The basis control: the arrow keys select, and the reader meets the selected item and its place.
    auto basis = tabTo([](const Focus& f) { return f.role == QStringLiteral("radio button"); });
    ASSERT_TRUE(basis) << "the basis control takes no focus";
    EXPECT_EQ(basis->name, QStringLiteral("Smart"));
    shot(QStringLiteral("dashboard-basis"), basis->box);
    auto left = press(QStringLiteral("Left"), basis->path);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->name, QStringLiteral("Start")) << describe(*left);
    left = focusWhen([](const Focus& f) { return f.states.contains(QStringLiteral("checked")); });
    ASSERT_TRUE(left) << "the arrow did not check the item it moved to";
    EXPECT_EQ(left->index, 6);
    EXPECT_EQ(left->count, 7);
    auto home = press(QStringLiteral("Home"), left->path);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->name, QStringLiteral("30m")) << describe(*home);
    EXPECT_EQ(home->index, 1);
    const auto end = press(QStringLiteral("End"), home->path);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->name, QStringLiteral("Smart"));
    EXPECT_TRUE(focusWhen([](const Focus& f) { return f.states.contains(QStringLiteral("checked")); }));

    // The provider tabs: one stop, the arrows move the selection.
    auto tab = tabTo([](const Focus& f) { return f.role == QStringLiteral("page tab"); });
    ASSERT_TRUE(tab) << "the provider tabs take no focus";
    EXPECT_TRUE(tab->states.contains(QStringLiteral("selected"))) << describe(*tab);
    ASSERT_GT(tab->count, 1);
    shot(QStringLiteral("dashboard-tabs"), tab->box);
    // Towards the other end (the ends do not wrap), and back.
    const bool forward = tab->index < tab->count;
    const QString awayKey = forward ? QStringLiteral("Right") : QStringLiteral("Left");
    const QString backKey = forward ? QStringLiteral("Left") : QStringLiteral("Right");
    const auto moved = press(awayKey, tab->path);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->role, QStringLiteral("page tab"));
    EXPECT_EQ(moved->index, tab->index + (forward ? 1 : -1)) << describe(*moved);
    EXPECT_TRUE(focusWhen([](const Focus& f) { return f.states.contains(QStringLiteral("selected")); }));
    ASSERT_TRUE(press(backKey, moved->path));
}

TEST_F(Keyboard, DashboardReturnPicksAndGoesBackWithFocusKept) {
    const auto app = startDashboard();
    ASSERT_TRUE(app);

    // Return opens the focus menu; picking an item rebuilds the row, and its new button has the focus.
    auto menuButton =
        tabTo([](const Focus& f) { return f.role == QStringLiteral("push button") && isFocusMenu(f.name); });
    ASSERT_TRUE(menuButton) << "the focus menu takes no focus";
    shot(QStringLiteral("dashboard-focus-menu"), menuButton->box);
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    const auto opened = treeWhen(AtSpiSession::showsMenu);
    ASSERT_TRUE(AtSpiSession::showsMenu(opened)) << "Return did not open the focus menu\n"
                                                 << AtSpiSession::text(opened).toStdString();
    ASSERT_TRUE(m_session.key(QStringLiteral("Down")));
    ASSERT_TRUE(m_session.key(QStringLiteral("Down")));
    // The pick's Return held past the server's repeat delay, as it comes when xdotool or the server stalls
    // between press and release: still one pick, and the menu stays closed.
    ASSERT_TRUE(m_session.holdKey(QStringLiteral("Return"), 1000));
    const auto closed =
        treeWhen([](const std::vector<Node>& nodes) { return !AtSpiSession::showsMenu(nodes); }, 10000);
    EXPECT_FALSE(AtSpiSession::showsMenu(closed)) << "a menu shows after the pick\n"
                                                  << AtSpiSession::text(closed).toStdString();
    const auto kept = focusWhen([&](const Focus& f) {
        return f.path != menuButton->path && f.role == QStringLiteral("push button") && isFocusMenu(f.name);
    });
    ASSERT_TRUE(kept) << "the rebuilt row's focus menu does not have the focus after the pick\n"
                      << AtSpiSession::text(m_session.tree()).toStdString();
    EXPECT_TRUE(kept->inside) << describe(*kept);

    // Settings by Return, back by Return on Back and by Escape: the focus returns to Settings.
    auto settings = tabTo([](const Focus& f) { return f.name == QStringLiteral("Settings"); });
    ASSERT_TRUE(settings);
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Back")))
        << "the settings screen has no focus on Back";
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Settings"))) << "Back lost the focus";
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Back")))
        << "the settings screen has no focus on Back";
    ASSERT_TRUE(m_session.key(QStringLiteral("Escape")));
    const auto returned = focusOn(QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(returned) << "Escape did not go back";
    shot(QStringLiteral("dashboard-settings-after-back"), returned->box);
}

TEST_F(Keyboard, SettingsScreenReadsInOrder) {
    const auto app = startDashboard();
    ASSERT_TRUE(app);
    ASSERT_TRUE(tabTo([](const Focus& f) { return f.name == QStringLiteral("Settings"); }));
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Back")))
        << "the settings screen has no focus on Back";

    const auto stops = tabRound(250);
    std::string order;
    for (const Focus& stop : stops)
        order += describe(stop) + "\n";
    SCOPED_TRACE(order);
    EXPECT_EQ(stops.front().name, QStringLiteral("Back"));
    EXPECT_GT(stops.size(), 10u);
    const auto box = std::find_if(stops.begin(), stops.end(),
                                  [](const Focus& f) { return f.role == QStringLiteral("check box"); });
    ASSERT_NE(box, stops.end());
    const auto checkBox = tabTo([&](const Focus& f) { return f.path == box->path; }, 250);
    ASSERT_TRUE(checkBox);
    shot(QStringLiteral("settings-check-box"), checkBox->box);
}

TEST_F(Keyboard, FirstRunReadsInOrderAndPreviewGoesToTheDashboard) {
    auto app = m_app.start({QStringLiteral("--preview")});
    const QString preview = QStringLiteral("Preview sample forecast");
    const auto nodes =
        treeWhen([&](const std::vector<Node>& n) { return has(n, QStringLiteral("push button"), preview); });
    ASSERT_TRUE(has(nodes, QStringLiteral("push button"), preview))
        << AtSpiSession::text(nodes).toStdString();

    const auto stops = tabRound();
    std::string order;
    for (const Focus& stop : stops)
        order += describe(stop) + "\n";
    SCOPED_TRACE(order);
    for (const char* name : {"Preview sample forecast", "Done"})
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const Focus& f) {
            return f.name == QString::fromLatin1(name);
        })) << name;

    const auto button = tabTo([&](const Focus& f) { return f.name == preview; });
    ASSERT_TRUE(button);
    shot(QStringLiteral("first-run-preview"), button->box);
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    const auto first = focusOn(QStringLiteral("push button"), QStringLiteral("Refresh"));
    ASSERT_TRUE(first) << "the dashboard's first control has no focus after the preview";
    shot(QStringLiteral("first-run-to-dashboard"), first->box);
}
