/*
 * Starts the whole program in demo preview, polls the accessibility tree until the forecast card's
 * basis radio buttons show Smart checked, and checks the other basis choices and the provider
 * tabs. It then presses 1h and waits twice: once for settings.json to hold the stored basis, once
 * for the tree to show 1h checked. The local has helper compares role and name exactly and, when
 * asked, requires one state among a node's states.
 */
#include "ChildApp.h"
#include "app/support/AtSpiSession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;

namespace {

bool has(const std::vector<Node>& nodes, const QString& role, const QString& name,
         const QString& state = {}) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) {
        // An empty state matches a node whatever its states; names are compared whole, never as
        // patterns.
        return node.role == role && node.name == name && (state.isEmpty() || node.states.contains(state));
    });
}

} // namespace

using ForecastBasisScreenReader = AtSpiTest;

// The whole program under Xvfb, its forecast card's basis control pressed as a screen reader presses it.
TEST_F(ForecastBasisScreenReader, PressingOneHourStoresTheBasis) {
    auto running = m_app.start({QStringLiteral("--preview"), QStringLiteral("--demo")});

    const QString radio = QStringLiteral("radio button");
    std::vector<Node> nodes;
    // The wait's result is not checked here: when it runs out, the assertion below fails and
    // prints the last tree read.
    ChildApp::waitFor(
        [&] {
            nodes = m_session.tree();
            return has(nodes, radio, QStringLiteral("Smart"), QStringLiteral("checked"));
        },
        60000);
    const std::string tree = AtSpiSession::text(nodes).toStdString();
    ASSERT_TRUE(has(nodes, radio, QStringLiteral("Smart"), QStringLiteral("checked"))) << tree;
    for (const char* label : {"30m", "1h", "3h", "6h", "24h", "Start"})
        EXPECT_TRUE(has(nodes, radio, QString::fromLatin1(label))) << label << "\n" << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("page tab"), QStringLiteral("Codex"))) << tree;
    EXPECT_TRUE(
        has(nodes, QStringLiteral("page tab"), QStringLiteral("Claude Code"), QStringLiteral("selected")))
        << tree;

    ASSERT_TRUE(m_session.press(radio, QStringLiteral("1h")));
    // The control follows the stored basis, and the debounced save writes it.
    const QString settings = m_app.home() + QStringLiteral("/.local/share/Lumetra/settings.json");
    // Returns an empty string while the file is missing or unreadable, so the poll below simply
    // tries again until the save lands.
    const auto basis = [&] {
        QFile file(settings);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("forecastBasis"))
            .toString();
    };
    EXPECT_TRUE(ChildApp::waitFor([&] { return basis() == QStringLiteral("last1h"); }, 60000))
        << basis().toStdString();
    EXPECT_TRUE(ChildApp::waitFor(
        [&] { return has(m_session.tree(), radio, QStringLiteral("1h"), QStringLiteral("checked")); },
        60000));
    // Read after 1h shows checked, so it confirms the group keeps a single checked choice.
    EXPECT_FALSE(has(m_session.tree(), radio, QStringLiteral("Smart"), QStringLiteral("checked")));
}
