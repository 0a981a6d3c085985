#include "app/ChildApp.h"
#include "app/support/AtSpiSession.h"
#include "app/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <optional>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;

namespace {

const QString kButton = QStringLiteral("push button");
const QString kResetHistory = QStringLiteral("Reset history");
const QString kExport = QStringLiteral("Export CSV");

// The whole program under Xvfb on the settings screen, read and pressed through the accessibility bus as
// a screen reader does, over settings written before it starts.
class SettingsScreenReader : public AtSpiTest {
protected:
    void start(const QByteArray& settings) {
        m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        m_data = m_app.home() + QStringLiteral("/.local/share/Lumetra");
        lumetra::testing::writeFile(m_data + QStringLiteral("/settings.json"), settings);
        m_running = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    }

    // The first showing node that `match` accepts, waited for.
    std::optional<Node> waitForNode(const std::function<bool(const Node&)>& match, int timeoutMs = 60000) {
        std::optional<Node> found;
        ChildApp::waitFor(
            [&] {
                m_nodes = m_session.tree();
                const auto it = std::find_if(m_nodes.begin(), m_nodes.end(), match);
                if (it != m_nodes.end())
                    found = *it;
                return found.has_value();
            },
            timeoutMs);
        return found;
    }
    static std::function<bool(const Node&)> named(const QString& role, const QString& name) {
        return [=](const Node& node) { return node.role == role && node.name == name; };
    }
    bool shows(const QString& name) {
        m_nodes = m_session.tree();
        return std::any_of(m_nodes.begin(), m_nodes.end(),
                           [&](const Node& node) { return node.name == name; });
    }
    std::string tree() const { return AtSpiSession::text(m_nodes).toStdString(); }

    QString m_data;
    std::shared_ptr<QProcess> m_running;
    std::vector<Node> m_nodes;
};

} // namespace

TEST_F(SettingsScreenReader, ResetConfirmationLetsNothingBehindItBePressed) {
    start(R"({"hasOnboarded": true})");
    if (IsSkipped())
        return;
    const auto advanced =
        waitForNode([](const Node& node) { return node.name == QStringLiteral("Advanced"); });
    ASSERT_TRUE(advanced) << tree();
    ASSERT_TRUE(m_session.press(advanced->role, advanced->name));
    ASSERT_TRUE(waitForNode(named(kButton, kResetHistory))) << tree();
    ASSERT_TRUE(m_session.press(kButton, kResetHistory));
    ASSERT_TRUE(waitForNode([](const Node& node) { return node.name == QStringLiteral("Reset history?"); }))
        << tree();

    // The first "Export CSV" and "Codex" a reader meets are the Data card's and the Providers card's,
    // behind the alert: they offer no press.
    EXPECT_FALSE(m_session.press(kButton, kExport)) << tree();
    const auto codex = waitForNode(named(QStringLiteral("check box"), QStringLiteral("Codex")));
    ASSERT_TRUE(codex) << tree();
    EXPECT_FALSE(m_session.press(codex->role, codex->name));
    EXPECT_TRUE(codex->states.contains(QStringLiteral("checked")));

    // Its own "Cancel" answers it. A press that had landed behind it ran before this one (a reader's press
    // is a click on the next turn, in order), so what it did shows by the time the alert is gone.
    ASSERT_TRUE(m_session.press(kButton, QStringLiteral("Cancel")));
    EXPECT_TRUE(ChildApp::waitFor([&] { return !shows(QStringLiteral("Reset history?")); })) << tree();
    EXPECT_FALSE(QFileInfo::exists(m_data + QStringLiteral("/lumetra-export.csv")));
    EXPECT_FALSE(shows(QStringLiteral(
        "Couldn\u2019t export a CSV. Check that the local data folder is writable and try again.")))
        << tree();
    const auto codexAfter = waitForNode(named(QStringLiteral("check box"), QStringLiteral("Codex")));
    ASSERT_TRUE(codexAfter);
    EXPECT_TRUE(codexAfter->states.contains(QStringLiteral("checked")))
        << "Codex was turned off behind the alert";

    // The keyboard is back on "Reset history".
    const auto back = waitForNode([](const Node& node) {
        return node.role == kButton && node.name == kResetHistory &&
               node.states.contains(QStringLiteral("focused"));
    });
    EXPECT_TRUE(back) << tree();
    // And what was behind it takes presses again.
    EXPECT_TRUE(m_session.press(kButton, kExport));
}

TEST_F(SettingsScreenReader, SnoozeMenuClosesOnceAReaderPressesAnItem) {
    start(R"({"hasOnboarded": true, "notificationsEnabled": true})");
    if (IsSkipped())
        return;
    ASSERT_TRUE(waitForNode(named(kButton, QStringLiteral("Snooze")))) << tree();
    ASSERT_TRUE(m_session.press(kButton, QStringLiteral("Snooze")));
    const auto item = waitForNode([](const Node& node) {
        return node.role.endsWith(QStringLiteral("menu item")) && node.name == QStringLiteral("For 1 hour");
    });
    ASSERT_TRUE(item) << tree();
    ASSERT_TRUE(m_session.press(item->role, item->name));

    // The snooze is taken, and the menu is gone from the screen.
    EXPECT_TRUE(waitForNode([](const Node& node) {
        return node.name.startsWith(QStringLiteral("Snoozed until "));
    })) << tree();
    EXPECT_TRUE(ChildApp::waitFor([&] {
        m_nodes = m_session.tree();
        return !AtSpiSession::showsMenu(m_nodes);
    })) << "the menu stayed open\n"
        << tree();
}
