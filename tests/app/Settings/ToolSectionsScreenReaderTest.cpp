/*
 * Runs the whole program as a child process and drives its settings cards over the accessibility
 * bus, reading the tree of (role, name, states) nodes and pressing nodes by role and name. Each
 * test seeds files under the child's temporary HOME and PATH before starting it on the settings
 * screen. It then checks both the tree and what the program wrote to Claude Code's settings,
 * Codex's config and its own saved settings. Tree checks poll until the wanted nodes are present
 * and the unwanted ones are gone, because the child updates on its own schedule.
 */
#include "app/ChildApp.h"
#include "app/support/AtSpiSession.h"
#include "app/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;

namespace {

// Role names as the bus reports them, compared as plain strings against Node::role.
const QString kLabel = QStringLiteral("label");
// A line that tells how an action went: readers present it when it shows.
const QString kNotice = QStringLiteral("notification");
const QString kButton = QStringLiteral("push button");
const QString kCheckBox = QStringLiteral("check box");

using lumetra::testing::readFile;
using lumetra::testing::writeFile;

// The Activity, Claude bridge and Codex cards of the whole program under Xvfb, read and pressed through the
// accessibility bus as a screen reader does, over a temporary HOME and PATH.
class ToolSectionsScreenReader : public AtSpiTest {
protected:
    // When the base class skips the test, SetUp returns before touching the child's environment or
    // files.
    void SetUp() override {
        AtSpiTest::SetUp();
        if (IsSkipped())
            return;
        // A bare system PATH, so no codex is found unless a test puts one there.
        m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // The child's own saved settings start with only hasOnboarded. The activity test later
        // reads this file back.
        writeFile(m_app.home() + QStringLiteral("/.local/share/Lumetra/settings.json"),
                  R"({"hasOnboarded": true})");
    }

    // The caller keeps the returned process for the rest of the test.
    std::shared_ptr<QProcess> startSettings() {
        return m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    }
    // Claude Code's settings file under the temporary HOME. Tests seed it and read back what the
    // program wrote.
    QString claudeSettings() const { return m_app.home() + QStringLiteral("/.claude/settings.json"); }

    // The tree once every (role, name) pair is in it, and none of `absent`; the last read when never.
    std::vector<Node> treeWith(const std::vector<std::pair<QString, QString>>& present,
                               const std::vector<std::pair<QString, QString>>& absent = {}) {
        // Reads the tree again on each poll, with 60000 as the wait limit passed to waitFor. It
        // returns the last read even when the wait runs out, so the caller can print it.
        std::vector<Node> nodes;
        ChildApp::waitFor(
            [&] {
                nodes = m_session.tree();
                return std::all_of(present.begin(), present.end(),
                                   [&](const auto& p) { return has(nodes, p); }) &&
                       std::none_of(absent.begin(), absent.end(),
                                    [&](const auto& p) { return has(nodes, p); });
            },
            60000);
        return nodes;
    }
    // Matches role and name exactly. Any node in the flat list counts.
    static bool has(const std::vector<Node>& nodes, const std::pair<QString, QString>& wanted) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) {
            return node.role == wanted.first && node.name == wanted.second;
        });
    }
    // States arrive as one comma-separated string, and "checked" must be one of its items.
    static bool checked(const std::vector<Node>& nodes, const QString& name) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) {
            return node.role == kCheckBox && node.name == name &&
                   node.states.split(QLatin1Char(',')).contains(QStringLiteral("checked"));
        });
    }
    // Waits until the tree holds everything asked, and fails with the tree when it never does.
    std::vector<Node> expectTree(const std::vector<std::pair<QString, QString>>& present,
                                 const std::vector<std::pair<QString, QString>>& absent = {}) {
        // treeWith never fails a test on its own. These expectations report each missing or
        // unexpected node, along with the whole tree.
        auto nodes = treeWith(present, absent);
        for (const auto& p : present)
            EXPECT_TRUE(has(nodes, p)) << p.second.toStdString() << "\n"
                                       << AtSpiSession::text(nodes).toStdString();
        for (const auto& p : absent)
            EXPECT_FALSE(has(nodes, p)) << p.second.toStdString() << "\n"
                                        << AtSpiSession::text(nodes).toStdString();
        return nodes;
    }
};

// Shared because the notice must appear after install and be gone after uninstall.
const QString kInstalledMessage = QStringLiteral("Installed Lumetra bridge as the Claude status line.");

} // namespace

// Installs the bridge into settings that hold only a model, then uninstalls it. Other keys survive
// both steps.
TEST_F(ToolSectionsScreenReader, InstallThenUninstallTheBridge) {
    // The "model" key must survive both writes.
    writeFile(claudeSettings(), R"({"model": "opus"})");
    auto app = startSettings();
    // The first tree: the bridge is not installed, codex is not found on the narrowed PATH, and
    // Cursor is listed as coming soon.
    expectTree({{QStringLiteral("heading"), QStringLiteral("CLAUDE BRIDGE")},
                {kLabel, QStringLiteral("Not installed")},
                {kButton, QStringLiteral("Install")},
                {kButton, QStringLiteral("Repair")},
                {kButton, QStringLiteral("Uninstall")},
                // No codex on this PATH.
                {kLabel, QStringLiteral("Not found")},
                {kLabel, QStringLiteral("Install the Codex CLI to enable live usage.")},
                {kLabel, QStringLiteral("Cursor")},
                {kLabel, QStringLiteral("coming soon")}});

    ASSERT_TRUE(m_session.press(kButton, QStringLiteral("Install")));
    expectTree({{kLabel, QStringLiteral("Installed")}, {kNotice, kInstalledMessage}},
               {{kLabel, QStringLiteral("Not installed")}});
    // The install keeps "model" and adds a statusLine whose command names the bridge script.
    const QJsonObject written = QJsonDocument::fromJson(readFile(claudeSettings())).object();
    EXPECT_EQ(written.value(QStringLiteral("model")).toString(), QStringLiteral("opus"));
    EXPECT_TRUE(written.value(QStringLiteral("statusLine"))
                    .toObject()
                    .value(QStringLiteral("command"))
                    .toString()
                    .contains(QStringLiteral("lumetra-claude-statusline-bridge")));

    ASSERT_TRUE(m_session.press(kButton, QStringLiteral("Uninstall")));
    expectTree({{kLabel, QStringLiteral("Not installed")},
                {kNotice, QStringLiteral("Removed the Lumetra status line.")}},
               {{kNotice, kInstalledMessage}});
    // Uninstall removes the statusLine key entirely.
    EXPECT_FALSE(
        QJsonDocument::fromJson(readFile(claudeSettings())).object().contains(QStringLiteral("statusLine")));
}

// Installing over another tool's status line wraps it, and uninstalling restores it unchanged. A
// fake codex on PATH also flips the Codex card to "Found in PATH".
TEST_F(ToolSectionsScreenReader, InstallOverAnotherStatusLineWrapsIt) {
    const QByteArray foreign = R"({"statusLine": {"type": "command", "command": "other-tool --line"}})";
    writeFile(claudeSettings(), foreign);
    // A codex on this PATH.
    const QString bin = m_app.home() + QStringLiteral("/bin");
    // The script only exits 1. Being present and executable on PATH is enough for the card to
    // report it found.
    writeFile(bin + QStringLiteral("/codex"), "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(bin + QStringLiteral("/codex"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set before startSettings, so the child inherits the PATH with the fake codex first.
    m_app.environment().insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
    auto app = startSettings();
    expectTree({{kLabel, QStringLiteral("Other status line")},
                {kLabel, QStringLiteral("Found in PATH")},
                {kLabel, QStringLiteral("Codex usage appears live when demo mode is off.")}});

    ASSERT_TRUE(m_session.press(kButton, QStringLiteral("Install")));
    expectTree({{kLabel, QStringLiteral("Wrapping existing")},
                {kNotice, QStringLiteral("Installed Lumetra bridge wrapping your existing status line.")}});

    ASSERT_TRUE(m_session.press(kButton, QStringLiteral("Uninstall")));
    expectTree({{kLabel, QStringLiteral("Other status line")},
                {kNotice, QStringLiteral("Removed bridge and restored your previous status line.")}});
    // Compared as parsed JSON, so only content counts, not whitespace.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(claudeSettings())), QJsonDocument::fromJson(foreign));
}

// A settings file that is not valid JSON makes Install report the problem and leaves the file byte
// for byte as it was.
TEST_F(ToolSectionsScreenReader, BrokenClaudeSettingsAreReportedAndLeftAlone) {
    const QByteArray broken = R"({"statusLine": )";
    writeFile(claudeSettings(), broken);
    auto app = startSettings();
    expectTree({{kLabel, QStringLiteral("Not installed")}, {kButton, QStringLiteral("Install")}});
    ASSERT_TRUE(m_session.press(kButton, QStringLiteral("Install")));
    expectTree(
        {{kNotice, QStringLiteral("Claude settings could not be read as a JSON object. No settings were "
                                  "changed.")},
         {kLabel, QStringLiteral("Not installed")}});
    EXPECT_EQ(readFile(claudeSettings()), broken);
}

// The activity switch adds hooks to Claude Code and Codex when turned on and removes them when
// turned off. A hook that fails is reported on a notice line without stopping the other.
TEST_F(ToolSectionsScreenReader, ActivitySwitchInstallsAndRemovesTheHooks) {
    const QString activity = QStringLiteral("Show activity in the menu bar");
    const QString agents = QStringLiteral("Show running agents in the app");
    const QString hooksCaption = QStringLiteral(
        "Turning this on adds lightweight hooks to Claude Code and Codex so the app can tell when they start "
        "and finish. Turning it off removes them again.");
    // Claude Code's settings are broken, so only the Codex hook goes in.
    const QByteArray broken = R"({"hooks": )";
    writeFile(claudeSettings(), broken);
    auto app = startSettings();
    // While the switch is off, neither the agents switch nor the hooks caption is in the tree.
    auto nodes = expectTree({{kCheckBox, activity}}, {{kCheckBox, agents}, {kLabel, hooksCaption}});
    EXPECT_FALSE(checked(nodes, activity));

    ASSERT_TRUE(m_session.press(kCheckBox, activity));
    const QString claudeFailed = QStringLiteral(
        "Couldn\u2019t update activity for Claude Code. Check the provider configuration and try again.");
    // On with Claude Code's file broken: the failure notice, the agents switch and the caption all
    // appear.
    nodes = expectTree({{kNotice, claudeFailed}, {kCheckBox, agents}, {kLabel, hooksCaption}});
    EXPECT_TRUE(checked(nodes, activity)) << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(checked(nodes, agents));
    // The broken file is left untouched, while Codex's config gains its notify hook.
    EXPECT_EQ(readFile(claudeSettings()), broken);
    const QString codexConfig = m_app.home() + QStringLiteral("/.codex/config.toml");
    EXPECT_TRUE(readFile(codexConfig).contains("notify")) << readFile(codexConfig).toStdString();

    // With Claude Code's settings mended, off removes both hooks and clears the line.
    writeFile(claudeSettings(), "{}");
    ASSERT_TRUE(m_session.press(kCheckBox, activity));
    // Off clears the failure notice and hides the agents switch again.
    nodes = expectTree({{kCheckBox, activity}}, {{kNotice, claudeFailed}, {kCheckBox, agents}});
    EXPECT_FALSE(checked(nodes, activity)) << AtSpiSession::text(nodes).toStdString();
    EXPECT_FALSE(readFile(codexConfig).contains("notify")) << readFile(codexConfig).toStdString();

    // On again: both hooks, no error line, the agents switch back as it was.
    ASSERT_TRUE(m_session.press(kCheckBox, activity));
    // On again with both files writable: no failure notice.
    nodes = expectTree({{kCheckBox, agents}, {kLabel, hooksCaption}}, {{kNotice, claudeFailed}});
    EXPECT_TRUE(checked(nodes, activity)) << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(readFile(claudeSettings()).contains("hooks")) << readFile(claudeSettings()).toStdString();
    const QString saved = m_app.home() + QStringLiteral("/.local/share/Lumetra/settings.json");
    // Polls the saved settings, because the write to disk may come after the tree already shows
    // the switch on.
    EXPECT_TRUE(ChildApp::waitFor([&] { return readFile(saved).contains("\"activityOrbEnabled\": true"); }))
        << readFile(saved).toStdString();
}
