#include "ChildApp.h"
#include "app/support/AtSpiSession.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>

#include <functional>

using namespace lumetra::testing;
using Focus = AtSpiSession::Focus;
using Node = AtSpiSession::Node;

namespace {

const QString kButton = QStringLiteral("push button");

// The whole program under Xvfb, used by keyboard alone (xdotool types the keys) and read as a screen
// reader reads it, where the control that has the focus goes away under the user: the focus must land on
// the control that takes its place, never on nothing.
class FocusKept : public AtSpiTest {
protected:
    std::shared_ptr<QProcess> start(const QByteArray& settings, const QStringList& arguments) {
        EXPECT_TRUE(m_app.writeSettings(settings));
        // No Codex on the path: nothing is connected, and the dashboard without demo data is empty.
        m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        return m_app.start(arguments);
    }

    std::optional<Focus> focusWhen(const std::function<bool(const Focus&)>& ready,
                                   const std::string& wanted) {
        return m_session.focusWhen(ready, wanted);
    }
    std::optional<Focus> focusOn(const QString& name) {
        return focusWhen([&](const Focus& f) { return f.role == kButton && f.name == name; },
                         "the focus on \"" + name.toStdString() + "\"");
    }

    std::vector<Node> treeWith(const QString& role, const QString& name) {
        const auto nodes =
            m_session.treeWhen([&](const std::vector<Node>& n) { return AtSpiSession::has(n, role, name); });
        EXPECT_TRUE(AtSpiSession::has(nodes, role, name))
            << "no " << role.toStdString() << " \"" << name.toStdString() << "\" showed:\n"
            << AtSpiSession::text(nodes).toStdString();
        return nodes;
    }

    // Tabs until the control named `name` has the focus.
    std::optional<Focus> tabTo(const QString& name) {
        return m_session.tabUntil([&](const Focus& f) { return f.name == name; },
                                  "\"" + name.toStdString() + "\"");
    }

    void shot(const QString& name) { m_session.shot(QStringLiteral("keyboard-focus-kept"), name); }

    // Whether the screen shows the accent ring at the middle of each edge of `box`: a band a few pixels
    // across the edge, outside a control's edge or inside a view's.
    static bool ringShows(const QImage& screen, const QRect& box, std::string& missing) {
        const QColor accent =
            QColor::fromRgbF(float(lumetra::Palette::accent.red), float(lumetra::Palette::accent.green),
                             float(lumetra::Palette::accent.blue));
        const auto near = [&](QPoint at) {
            if (!screen.rect().contains(at))
                return false;
            const QColor c = screen.pixelColor(at);
            return std::abs(c.red() - accent.red()) <= 40 && std::abs(c.green() - accent.green()) <= 40 &&
                   std::abs(c.blue() - accent.blue()) <= 40;
        };
        const auto across = [&](QPoint edge, QPoint step) {
            for (int d = -3; d <= 3; ++d)
                if (near(edge + d * step))
                    return true;
            return false;
        };
        const QPoint middle = box.center();
        const struct {
            const char* name;
            QPoint edge;
            QPoint step;
        } edges[] = {{"left", {box.left(), middle.y()}, {1, 0}},
                     {"right", {box.right(), middle.y()}, {1, 0}},
                     {"top", {middle.x(), box.top()}, {0, 1}},
                     {"bottom", {middle.x(), box.bottom()}, {0, 1}}};
        missing.clear();
        for (const auto& edge : edges)
            if (!across(edge.edge, edge.step))
                missing += std::string(missing.empty() ? "" : ", ") + edge.name;
        return missing.empty();
    }
};

} // namespace

TEST_F(FocusKept, DemoModeOnTheEmptyDashboardHandsTheFocusToTheDemoDashboard) {
    const auto app = start(R"({"hasOnboarded": true})", {QStringLiteral("--preview")});
    treeWith(QStringLiteral("push button"), QStringLiteral("Demo mode"));
    const auto demo = tabTo(QStringLiteral("Demo mode"));
    ASSERT_TRUE(demo);
    shot(QStringLiteral("empty-dashboard-demo-mode"));

    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    treeWith(QStringLiteral("radio button"), QStringLiteral("Smart"));
    // The button went with the empty dashboard; the demo dashboard's first control has the focus.
    const auto first = focusOn(QStringLiteral("Refresh"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->inside) << AtSpiSession::describe(first);
    shot(QStringLiteral("demo-dashboard-refresh"));

    // And Tab goes on from there.
    ASSERT_TRUE(m_session.key(QStringLiteral("Tab")));
    const auto next = focusWhen([&](const Focus& f) { return f.path != first->path; }, "Tab to move on");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name, QStringLiteral("Settings")) << AtSpiSession::describe(next);
}

TEST_F(FocusKept, SnoozePickHandsTheFocusToResumeAndResumeBackToSnooze) {
    const auto app = start(R"({"hasOnboarded": true, "notificationsEnabled": true})",
                           {QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    treeWith(kButton, QStringLiteral("Snooze"));
    const auto snooze = tabTo(QStringLiteral("Snooze"));
    ASSERT_TRUE(snooze);

    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    treeWith(QStringLiteral("menu item"), QStringLiteral("For 1 hour"));
    ASSERT_TRUE(m_session.key(QStringLiteral("Down")));
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    // Snooze hides and Resume shows at its place: Resume has the focus, not a control of another card.
    const auto resume = focusOn(QStringLiteral("Resume"));
    ASSERT_TRUE(resume);
    EXPECT_TRUE(resume->inside) << AtSpiSession::describe(resume);
    EXPECT_NEAR(resume->box.center().y(), snooze->box.center().y(), snooze->box.height())
        << "Resume is not where Snooze was";
    shot(QStringLiteral("settings-resume-after-snooze"));

    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    const auto back = focusOn(QStringLiteral("Snooze"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->inside) << AtSpiSession::describe(back);
    shot(QStringLiteral("settings-snooze-after-resume"));
}

// Page Up on the focused budget stepper is its own larger step, so the view does not scroll away under it,
// and Down then changes a value the user sees. Whatever the keys do, the value never changes while the
// stepper is out of sight.
TEST_F(FocusKept, BudgetStepperTakesPageKeysAndNeverChangesOutOfSight) {
    const auto app = start(R"({"hasOnboarded": true, "extraUsageBudgetGBP": 1000})",
                           {QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    const QString spin = QStringLiteral("spin button");
    treeWith(spin, QStringLiteral("Overage budget: £1000"));
    const auto budget = tabTo(QStringLiteral("Overage budget: £1000"));
    ASSERT_TRUE(budget);
    ASSERT_EQ(budget->role, spin) << AtSpiSession::describe(budget);

    ASSERT_TRUE(m_session.key(QStringLiteral("Page_Up")));
    ASSERT_TRUE(m_session.key(QStringLiteral("Down")));
    // Down is handled once the value has moved or the focus has gone elsewhere (in view).
    std::optional<AtSpiSession::Placed> stepper;
    std::optional<Focus> focus;
    ASSERT_TRUE(ChildApp::waitFor([&] {
        stepper = m_session.node(budget->path);
        focus = m_session.focus();
        return stepper && stepper->value &&
               (*stepper->value != 1000 || (focus && focus->path != budget->path));
    })) << "Down did nothing";
    shot(QStringLiteral("settings-budget-page-up-down"));
    if (*stepper->value != 1000) {
        EXPECT_TRUE(stepper->inside) << "the budget changed to " << *stepper->value << " out of sight, at "
                                     << stepper->box.y() << " (focus: " << AtSpiSession::describe(focus)
                                     << ")";
    }
    EXPECT_TRUE(focus && focus->inside) << AtSpiSession::describe(focus);
    EXPECT_EQ(*stepper->value, 995) << "Page Up at the top is no step, and Down is one";
    EXPECT_EQ(stepper->name.toStdString(), "Overage budget: £995");

    // The larger step and the ends, each read back as a screen reader hears it.
    const struct {
        const char* key;
        double value;
        const char* name;
    } steps[] = {
        {"Page_Down", 945, "Overage budget: £945"},
        {"Page_Up", 995, "Overage budget: £995"},
        {"Home", 0, "Overage budget: off"},
        {"End", 1000, "Overage budget: £1000"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(m_session.key(QString::fromLatin1(step.key)));
        EXPECT_TRUE(ChildApp::waitFor([&] {
            stepper = m_session.node(budget->path);
            return stepper && stepper->value == step.value;
        })) << step.key
            << " did not take the budget to " << step.value;
        ASSERT_TRUE(stepper);
        EXPECT_EQ(stepper->name.toStdString(), step.name) << step.key;
        EXPECT_TRUE(stepper->inside) << step.key << " left the stepper out of sight";
    }
}

// A key the focused control does not take (Page Up on a switch) scrolls the view; the focus goes with the
// view to a control in it, so that the next key acts on something the user sees.
TEST_F(FocusKept, PageUpPastTheFocusedSwitchHandsTheFocusToAControlInView) {
    const auto app =
        start(R"({"hasOnboarded": true})", {QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    const QString name = QStringLiteral("Start at login");
    treeWith(QStringLiteral("check box"), name);
    const auto login = tabTo(name);
    ASSERT_TRUE(login);
    ASSERT_TRUE(login->inside) << AtSpiSession::describe(login);

    ASSERT_TRUE(m_session.key(QStringLiteral("Page_Up")));
    std::optional<AtSpiSession::Placed> was;
    ASSERT_TRUE(ChildApp::waitFor([&] {
        was = m_session.node(login->path);
        return was && was->box.y() > login->box.y();
    })) << "Page Up did not scroll the view";
    const auto focus = m_session.focus();
    shot(QStringLiteral("settings-page-up-past-start-at-login"));
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus->inside) << "the focus was left out of sight: " << AtSpiSession::describe(focus);
    EXPECT_NE(focus->name.toStdString(), name.toStdString()) << "the switch kept the focus out of sight";
}

// The same on the dashboard: Tab down until the view has scrolled, then Page Up, which no dashboard control
// takes: the view goes back up and the focus with it, to a control the user sees.
TEST_F(FocusKept, PageUpOnTheDashboardTakesTheFocusAlongToAControlInView) {
    const auto app =
        start(R"({"hasOnboarded": true})", {QStringLiteral("--preview"), QStringLiteral("--demo")});
    treeWith(QStringLiteral("radio button"), QStringLiteral("Smart"));
    // The header's Refresh and Settings, then the dashboard's first control, which moves when the view
    // scrolls.
    ASSERT_TRUE(tabTo(QStringLiteral("Settings")));
    ASSERT_TRUE(m_session.key(QStringLiteral("Tab")));
    const auto first = focusWhen([](const Focus& f) { return f.name != QStringLiteral("Settings"); },
                                 "Tab to the dashboard's first control");
    ASSERT_TRUE(first);
    std::optional<Focus> focus = first;
    bool scrolled = false;
    for (int i = 0; i < 80 && !scrolled; ++i) {
        const QString from = focus->path;
        ASSERT_TRUE(m_session.key(QStringLiteral("Tab")));
        focus = focusWhen([&](const Focus& f) { return f.path != from; }, "Tab to move the focus");
        ASSERT_TRUE(focus);
        ASSERT_TRUE(focus->inside) << "Tab left the focus out of sight: " << AtSpiSession::describe(focus);
        focus = m_session.focus({first->path});
        ASSERT_TRUE(focus);
        scrolled = focus->others.count(first->path) && focus->others[first->path].y() < first->box.y();
    }
    ASSERT_TRUE(scrolled) << "Tab never scrolled the dashboard";
    const Focus below = *focus;

    ASSERT_TRUE(m_session.key(QStringLiteral("Page_Up")));
    ASSERT_TRUE(ChildApp::waitFor([&] {
        focus = m_session.focus({first->path});
        return focus && focus->others.count(first->path) &&
               focus->others[first->path].y() > below.others.at(first->path).y();
    })) << "Page Up did not scroll the dashboard";
    shot(QStringLiteral("dashboard-page-up"));
    // The top of the dashboard has cards of text and no control: the focus rests on the view.
    EXPECT_TRUE(focus->inside) << "the focus was left out of sight: " << AtSpiSession::describe(focus);
    // Not a control: nothing Tab stops at, so no key acts on anything there.
    EXPECT_FALSE(focus->states.contains(QStringLiteral("focusable"))) << AtSpiSession::describe(focus);
    // A screen reader says where the focus went.
    EXPECT_EQ(focus->name, QStringLiteral("Dashboard")) << AtSpiSession::describe(focus);
    // Tab goes on from what shows: to the first control below it, brought into view.
    const QString from = focus->path;
    ASSERT_TRUE(m_session.key(QStringLiteral("Tab")));
    const auto next = focusWhen([&](const Focus& f) { return f.path != from && f.inside; },
                                "Tab from the view to a control in view");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->path, first->path) << AtSpiSession::describe(next);
}

// Page Up from each of the dashboard's groups and the focus menu: wherever the focus goes (a control the
// view shows, or the view itself when it shows none), the screen shows where it is with the accent ring.
TEST_F(FocusKept, PageUpFromTheDashboardsControlsLeavesTheFocusWhereARingShowsIt) {
    const auto app =
        start(R"({"hasOnboarded": true})", {QStringLiteral("--preview"), QStringLiteral("--demo")});
    treeWith(QStringLiteral("radio button"), QStringLiteral("Smart"));
    const struct {
        const char* name;
        std::function<bool(const Focus&)> is;
    } controls[] = {
        {"provider tabs", [](const Focus& f) { return f.role == QStringLiteral("page tab"); }},
        {"basis row", [](const Focus& f) { return f.role == QStringLiteral("radio button"); }},
        {"focus menu",
         [](const Focus& f) {
             return f.role == kButton &&
                    (f.name.startsWith(QStringLiteral("Auto")) || f.name.startsWith(QStringLiteral("Focus")));
         }},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        const auto at = m_session.tabUntil(control.is, control.name);
        ASSERT_TRUE(at);
        ASSERT_TRUE(m_session.key(QStringLiteral("Page_Up")));
        // Page Up is handled once the view has scrolled away from the control or the focus has moved.
        std::optional<Focus> focus;
        ASSERT_TRUE(ChildApp::waitFor([&] {
            focus = m_session.focus({at->path});
            return focus && (focus->path != at->path || focus->others[at->path] != at->box);
        })) << "Page Up did nothing: "
            << AtSpiSession::describe(focus);
        // The ring follows once the view has settled on its new place.
        std::string missing;
        QImage screen;
        const bool shows = ChildApp::waitFor(
            [&] {
                focus = m_session.focus();
                screen = m_session.grab();
                return focus && focus->inside && ringShows(screen, focus->box, missing);
            },
            10000);
        shot(QStringLiteral("dashboard-page-up-from-") + QString::fromLatin1(control.name).replace(' ', '-'));
        EXPECT_TRUE(shows) << "no ring at the " << missing << " edge of " << AtSpiSession::describe(focus);
    }
}

// The arrow keys move within a group; on a control of its own, such as the focus menu, they do nothing:
// the focus never jumps to another part of the screen.
TEST_F(FocusKept, ArrowKeysOnTheFocusMenuLeaveTheFocusOnIt) {
    const auto app =
        start(R"({"hasOnboarded": true})", {QStringLiteral("--preview"), QStringLiteral("--demo")});
    treeWith(QStringLiteral("radio button"), QStringLiteral("Smart"));
    const auto menu = m_session.tabUntil(
        [](const Focus& f) {
            return f.role == kButton &&
                   (f.name.startsWith(QStringLiteral("Auto")) || f.name.startsWith(QStringLiteral("Focus")));
        },
        "the focus menu");
    ASSERT_TRUE(menu);
    for (const char* key : {"Down", "Right", "Up", "Left"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(m_session.key(QString::fromLatin1(key)));
        // Return after the arrow opens the menu only where the focus still is on its button.
        ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
        const auto opened = m_session.treeWhen(AtSpiSession::showsMenu, 10000);
        ASSERT_TRUE(AtSpiSession::showsMenu(opened))
            << key << " took the focus off the focus menu: " << AtSpiSession::describe(m_session.focus());
        ASSERT_TRUE(m_session.key(QStringLiteral("Escape")));
        const auto back = focusWhen([&](const Focus& f) { return f.path == menu->path; },
                                    "the focus back on the focus menu");
        ASSERT_TRUE(back);
    }
}
