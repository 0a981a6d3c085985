#include "app/ChildApp.h"
#include "app/support/AtSpiSession.h"
#include "app/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Focus = AtSpiSession::Focus;
using Node = AtSpiSession::Node;

namespace {

const QString kButton = QStringLiteral("push button");
const QString kOtherLine = QStringLiteral("another status line is installed");
const QString kInstalled = QStringLiteral("Installed Lumetra bridge wrapping your existing status line.");

// The whole program under Xvfb, its settings used by keyboard alone (xdotool types the keys) and read as a
// screen reader reads them, over a Claude Code whose settings (in CLAUDE_CONFIG_DIR) already run another
// status line.
class BridgeResult : public AtSpiTest {
protected:
    void SetUp() override {
        AtSpiTest::SetUp();
        if (IsSkipped())
            return;
        m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        const QString claude = m_app.home() + QStringLiteral("/claude-config");
        QDir().mkpath(claude);
        lumetra::testing::writeFile(claude + QStringLiteral("/settings.json"),
                                    R"({"statusLine": {"type": "command", "command": "my-line"}})");
        m_app.environment().insert(QStringLiteral("CLAUDE_CONFIG_DIR"), claude);
        ASSERT_TRUE(m_app.writeSettings(R"({"hasOnboarded": true, "enabledProviders": ["claude"]})"));
    }

    // The nodes whose name holds `text`.
    static std::vector<Node> holding(const std::vector<Node>& nodes, const QString& text) {
        std::vector<Node> found;
        for (const Node& node : nodes)
            if (node.name.contains(text))
                found.push_back(node);
        return found;
    }

    // Tabs until the push button `name` has the focus.
    std::optional<Focus> tabTo(const QString& name) {
        return m_session.tabUntil([&](const Focus& f) { return f.role == kButton && f.name == name; },
                                  "the button \"" + name.toStdString() + "\"");
    }

    void shot(const QString& name) { m_session.shot(QStringLiteral("bridge-result"), name); }
};

} // namespace

TEST_F(BridgeResult, InstallOverAnotherStatusLineUpdatesEveryTextAtOnceAndTellsItsResultInView) {
    AtSpiSession::Listener listener(m_session);
    ASSERT_TRUE(listener.listening()) << listener.heard().join(QLatin1Char('\n')).toStdString();
    auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});

    // "How to connect" and the Diagnostics line both tell of the other status line.
    auto nodes = m_session.treeWhen([](const std::vector<Node>& n) {
        return AtSpiSession::has(n, QStringLiteral("push button"), QStringLiteral("Install")) &&
               holding(n, kOtherLine).size() == 2;
    });
    ASSERT_EQ(holding(nodes, kOtherLine).size(), 2u) << AtSpiSession::text(nodes).toStdString();
    ASSERT_TRUE(tabTo(QStringLiteral("Install")));
    shot(QStringLiteral("install-focused"));

    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    nodes = m_session.treeWhen([](const std::vector<Node>& n) {
        return AtSpiSession::has(n, QStringLiteral("notification"), kInstalled) &&
               holding(n, kOtherLine).empty();
    });
    shot(QStringLiteral("install-result"));
    const std::string tree = AtSpiSession::text(nodes).toStdString();
    ASSERT_TRUE(AtSpiSession::has(nodes, QStringLiteral("notification"), kInstalled)) << tree;
    // Both read as on a freshly opened screen, without leaving settings.
    EXPECT_TRUE(holding(nodes, kOtherLine).empty()) << tree;
    EXPECT_EQ(holding(nodes, QStringLiteral("Claude connected \u00b7 waiting for limits")).size(), 1u)
        << tree;
    EXPECT_EQ(holding(nodes, QStringLiteral("bridge installed, awaiting first response")).size(), 1u) << tree;

    // The result line lies within the scrolled view, and a reader heard it show.
    QString line;
    for (const Node& node : nodes)
        if (node.role == QStringLiteral("notification") && node.name == kInstalled)
            line = node.path;
    EXPECT_TRUE(ChildApp::waitFor([&] { return m_session.inView(line); })) << "the line is out of sight";
    ASSERT_TRUE(ChildApp::waitFor([&] {
        return listener.heard().contains(QStringLiteral("notification | ") + kInstalled);
    })) << listener.heard().join(QLatin1Char('\n')).toStdString();
}
