#include "ChildApp.h"
#include "app/support/AtSpiSession.h"

#include <gtest/gtest.h>

#include <algorithm>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;

using DashboardControlsScreenReader = AtSpiTest;

// The whole program under Xvfb, its dashboard's small controls read as a screen reader reads them: each
// says what it is for, and the forecast's focus menu says what it shows now.
TEST_F(DashboardControlsScreenReader, IconAndOneWordControlsSayWhatTheyDo) {
    auto running = m_app.start({QStringLiteral("--preview"), QStringLiteral("--demo")});

    const QString button = QStringLiteral("push button");
    const QString focusPattern = QStringLiteral("Auto · most at risk: .+ · .+");
    std::vector<Node> nodes;
    ChildApp::waitFor(
        [&] {
            nodes = m_session.tree();
            return AtSpiSession::names(nodes, focusPattern).size() == 1;
        },
        60000);
    const std::string tree = AtSpiSession::text(nodes).toStdString();
    const auto focus = AtSpiSession::names(nodes, focusPattern);
    ASSERT_EQ(focus.size(), 1u) << "the focus menu names its current choice\n" << tree;
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) {
        return node.role == button && node.name == focus[0];
    })) << tree;
    EXPECT_EQ(m_session.description(button, focus[0]),
              QStringLiteral("Chooses which provider and window the forecast shows"));
    EXPECT_EQ(m_session.description(button, QStringLiteral("Refresh")),
              QStringLiteral("Reads every provider's quota again now"));
    EXPECT_EQ(m_session.description(button, QStringLiteral("Settings")),
              QStringLiteral("Opens the settings in place of the dashboard"));
}
