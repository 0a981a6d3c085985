#include "ChildApp.h"
#include "app/support/AtSpiSession.h"
#include "app/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;

namespace {

// The whole program under Xvfb read through the accessibility bus, as a screen reader reads it.
class ScreenReader : public AtSpiTest {
protected:
    void SetUp() override {
        AtSpiTest::SetUp();
        if (IsSkipped())
            return;
        // No Codex on the path, so the first-run screen says nothing is connected.
        m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    }

    // Settings the copy starts with.
    void writeSettings(const QByteArray& json) {
        const QString folder = m_app.home() + QStringLiteral("/.local/share/Lumetra");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // The tree once `ready` holds for it; the last read when it never does.
    std::vector<Node> treeWhen(const std::function<bool(const std::vector<Node>&)>& ready) {
        std::vector<Node> nodes;
        ChildApp::waitFor(
            [&] {
                nodes = m_session.tree();
                return ready(nodes);
            },
            60000);
        return nodes;
    }
    std::vector<Node> treeWith(const QString& role, const QString& name) {
        return treeWhen([&](const std::vector<Node>& nodes) { return has(nodes, role, name); });
    }

    static bool has(const std::vector<Node>& nodes, const QString& role, const QString& name) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const Node& node) { return node.role == role && node.name == name; });
    }
    static std::vector<QString> names(const std::vector<Node>& nodes, const QString& pattern) {
        return AtSpiSession::names(nodes, pattern);
    }
    // The nodes from the first named `from` up to the next at its card's depth or above.
    static std::vector<Node> card(const std::vector<Node>& nodes, const QString& role, const QString& from) {
        auto start = std::find_if(nodes.begin(), nodes.end(),
                                  [&](const Node& node) { return node.role == role && node.name == from; });
        if (start == nodes.end())
            return {};
        auto end = std::find_if(std::next(start), nodes.end(),
                                [&](const Node& node) { return node.depth < start->depth; });
        return {start, end};
    }
    static bool demoDashboard(const std::vector<Node>& nodes) {
        return has(nodes, QStringLiteral("label"), QStringLiteral("Remembered accounts")) &&
               has(nodes, QStringLiteral("label"), QStringLiteral("Codex, 3 running")) &&
               names(nodes, QStringLiteral("(5h|7d), \\d+% left, .+")).size() >= 4;
    }

    std::shared_ptr<QProcess> startDemo() {
        // The agents card shows with the activity display on.
        writeSettings(R"({"activityOrbEnabled": true})");
        return m_app.start({QStringLiteral("--preview"), QStringLiteral("--demo")});
    }
};

} // namespace

TEST_F(ScreenReader, DemoDashboardKeepsItsNodesFromReadToRead) {
    auto app = startDemo();
    const auto first = treeWhen(demoDashboard);
    ASSERT_TRUE(demoDashboard(first)) << AtSpiSession::text(first).toStdString();

    // Ten reads, each after a refresh pressed as a screen reader user presses it: the same nodes each time,
    // in the same places. A changing value renames its node, so names may differ; roles, depths and
    // identities may not.
    const auto shape = [](const std::vector<Node>& nodes) {
        QString lines;
        for (const Node& node : nodes)
            lines += QString(node.depth * 2, QLatin1Char(' ')) + node.role + QLatin1Char(' ') + node.path +
                     QLatin1Char('\n');
        return lines.toStdString();
    };
    // A press or a read that finds the tree changing under it (the refresh is updating the cards) fails as a
    // whole; a user presses again, a reader reads again.
    const auto nonEmpty = [](const std::vector<Node>& nodes) { return !nodes.empty(); };
    for (int read = 0; read < 10; ++read) {
        const auto pressed = [&] {
            return m_session.press(QStringLiteral("push button"), QStringLiteral("Refresh"));
        };
        ASSERT_TRUE(ChildApp::waitFor(pressed)) << "read " << read;
        const auto again = treeWhen(nonEmpty);
        ASSERT_EQ(shape(again), shape(first)) << "read " << read;
    }
}

TEST_F(ScreenReader, DemoDashboardReadsEveryCard) {
    auto app = startDemo();
    const auto nodes = treeWhen(demoDashboard);
    const std::string tree = AtSpiSession::text(nodes).toStdString();

    // The header: the heading and the named buttons; the app's mark is not read.
    EXPECT_TRUE(has(nodes, QStringLiteral("heading"), QStringLiteral("Lumetra"))) << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Refresh"))) << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Settings"))) << tree;

    // The agents card: one node a row, its provider and what it does.
    const auto agents = card(nodes, QStringLiteral("label"), QStringLiteral("Agents"));
    EXPECT_TRUE(has(agents, QStringLiteral("label"), QStringLiteral("Codex, 3 running"))) << tree;
    EXPECT_TRUE(has(agents, QStringLiteral("label"), QStringLiteral("Claude Code, Finished"))) << tree;

    // Each quota card: its provider's name, its status word, and every window as one node with its
    // reading and reset; the card's marks and bars are not read.
    for (const QString& provider : {QStringLiteral("Codex"), QStringLiteral("Claude Code")}) {
        std::vector<Node> quota;
        for (auto at = nodes.begin(); at != nodes.end(); ++at)
            if (at->role == QStringLiteral("label") && at->name == provider && at->depth > 0) {
                quota.assign(at, std::find_if(std::next(at), nodes.end(),
                                              [&](const Node& node) { return node.depth < at->depth; }));
                break;
            }
        ASSERT_FALSE(quota.empty()) << provider.toStdString() << "\n" << tree;
        EXPECT_TRUE(has(quota, QStringLiteral("label"), QStringLiteral("On track"))) << tree;
        const auto windows = names(quota, QStringLiteral("(5h|7d), \\d+% (left|used), Resets .+"));
        EXPECT_EQ(windows.size(), 2u) << provider.toStdString() << "\n" << tree;
        EXPECT_FALSE(std::any_of(quota.begin(), quota.end(), [](const Node& node) {
            return node.role == QStringLiteral("image");
        })) << tree;
    }

    // The remembered accounts: the account and each of its windows as one node.
    const auto remembered = card(nodes, QStringLiteral("label"), QStringLiteral("Remembered accounts"));
    EXPECT_TRUE(has(remembered, QStringLiteral("label"), QStringLiteral("Claude Code"))) << tree;
    EXPECT_EQ(names(remembered, QStringLiteral("(5h|7d), \\d+% used, .+")).size(), 2u) << tree;
}

TEST_F(ScreenReader, FirstRunEmptyStateActsThroughItsButtons) {
    auto app = m_app.start({QStringLiteral("--preview")});
    // The first-run screen, left with its button.
    treeWith(QStringLiteral("push button"), QStringLiteral("Done"));
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Done")));

    auto nodes = treeWith(QStringLiteral("label"), QStringLiteral("Nothing connected yet"));
    ASSERT_TRUE(has(nodes, QStringLiteral("label"), QStringLiteral("Nothing connected yet")))
        << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Connect Claude")));
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Demo mode")));

    // "Connect Claude" installs the status-line bridge and the empty state reads the installer's answer.
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Connect Claude")));
    const QString installed = QStringLiteral("Installed Lumetra bridge as the Claude status line.");
    nodes = treeWith(QStringLiteral("label"), installed);
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), installed)) << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), QStringLiteral("Nothing connected yet")));

    // "Demo mode" turns demo mode on and the demo dashboard replaces the empty state at once.
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Demo mode")));
    nodes = treeWhen([](const std::vector<Node>& read) {
        return has(read, QStringLiteral("label"), QStringLiteral("Demo data")) &&
               has(read, QStringLiteral("label"), QStringLiteral("On track"));
    });
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), QStringLiteral("Demo data")))
        << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), QStringLiteral("On track")))
        << AtSpiSession::text(nodes).toStdString();
    EXPECT_FALSE(has(nodes, QStringLiteral("label"), QStringLiteral("Nothing connected yet")));
}

TEST_F(ScreenReader, SettingsOpensAndBackReturns) {
    auto app = startDemo();
    treeWith(QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Settings")));

    auto nodes = treeWith(QStringLiteral("push button"), QStringLiteral("Back"));
    ASSERT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Back")))
        << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(has(nodes, QStringLiteral("heading"), QStringLiteral("Settings")));

    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Back")));
    nodes = treeWith(QStringLiteral("push button"), QStringLiteral("Refresh"));
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Refresh")))
        << AtSpiSession::text(nodes).toStdString();
    EXPECT_FALSE(has(nodes, QStringLiteral("push button"), QStringLiteral("Back")));
}

namespace {

// The nodes whose name begins with `prefix`.
bool hasNamed(const std::vector<Node>& nodes, const QString& prefix) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& node) { return node.name.startsWith(prefix); });
}

using lumetra::testing::readFile;
using lumetra::testing::writeFile;

} // namespace

TEST_F(ScreenReader, FirstRunPreviewOpensTheSampleForecast) {
    auto app = m_app.start({QStringLiteral("--preview")});
    auto nodes = treeWith(QStringLiteral("push button"), QStringLiteral("Preview sample forecast"));
    const std::string tree = AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(has(nodes, QStringLiteral("heading"), QStringLiteral("Connect coding tools"))) << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Connect Claude"))) << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Done"))) << tree;
    EXPECT_TRUE(hasNamed(nodes, QStringLiteral("The app contacts providers for current limits and records")))
        << tree;
    for (const QString& provider :
         {QStringLiteral("Codex"), QStringLiteral("Claude Code"), QStringLiteral("Grok")})
        EXPECT_TRUE(has(nodes, QStringLiteral("label"), provider)) << tree;

    // Demo mode on and onboarding done: the dashboard opens on sample data with its forecast chart, from
    // the refresh the press starts (the next timed refresh is a minute away).
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Preview sample forecast")));
    nodes = treeWhen([](const std::vector<Node>& read) {
        return has(read, QStringLiteral("label"), QStringLiteral("Demo data")) &&
               hasNamed(read, QStringLiteral("Usage and forecast chart. "));
    });
    EXPECT_TRUE(hasNamed(nodes, QStringLiteral("Usage and forecast chart. ")))
        << AtSpiSession::text(nodes).toStdString();
    // The chart is one image whose name goes on with its spoken summary.
    const QString chart = QStringLiteral("Usage and forecast chart. ");
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) {
        return node.role == QStringLiteral("image") && node.name.startsWith(chart) &&
               node.name.size() > chart.size();
    })) << AtSpiSession::text(nodes).toStdString();
    EXPECT_FALSE(has(nodes, QStringLiteral("push button"), QStringLiteral("Preview sample forecast")));
    const QString settings = m_app.home() + QStringLiteral("/.local/share/Lumetra/settings.json");
    EXPECT_TRUE(ChildApp::waitFor([&] {
        const QByteArray saved = readFile(settings);
        return saved.contains("\"demoMode\": true") && saved.contains("\"hasOnboarded\": true");
    })) << readFile(settings).toStdString();
}

TEST_F(ScreenReader, FirstRunConnectClaudeTwiceShowsEachMessage) {
    // A status line of a form the installer does not take: the first press says so and changes nothing.
    const QString claudeSettings = m_app.home() + QStringLiteral("/.claude/settings.json");
    writeFile(claudeSettings, R"({"model": "opus", "statusLine": "plain text"})");
    auto app = m_app.start({QStringLiteral("--preview")});
    treeWith(QStringLiteral("push button"), QStringLiteral("Connect Claude"));
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Connect Claude")));
    const QString refused =
        QStringLiteral("This Claude status-line format is not supported. No settings were changed.");
    auto nodes = treeWith(QStringLiteral("label"), refused);
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), refused)) << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(readFile(claudeSettings).contains("plain text"));

    // Without it the second press installs the bridge, and its message replaces the first.
    writeFile(claudeSettings, R"({"model": "opus"})");
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Connect Claude")));
    const QString installed = QStringLiteral("Installed Lumetra bridge as the Claude status line.");
    nodes = treeWith(QStringLiteral("label"), installed);
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), installed)) << AtSpiSession::text(nodes).toStdString();
    EXPECT_FALSE(has(nodes, QStringLiteral("label"), refused));
    const QJsonObject written = QJsonDocument::fromJson(readFile(claudeSettings)).object();
    EXPECT_EQ(written.value(QStringLiteral("model")).toString(), QStringLiteral("opus"));
    const QJsonObject statusLine = written.value(QStringLiteral("statusLine")).toObject();
    EXPECT_EQ(statusLine.value(QStringLiteral("type")).toString(), QStringLiteral("command"));
    EXPECT_FALSE(statusLine.value(QStringLiteral("command")).toString().isEmpty());
    // Still the first-run screen.
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), QStringLiteral("Done")));
}

TEST_F(ScreenReader, SettingsGrokSwitchAddsGrokAndKeepsTheOthers) {
    writeSettings(R"({"hasOnboarded": true, "enabledProviders": ["codex", "claude"]})");
    auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    auto nodes = treeWith(QStringLiteral("check box"), QStringLiteral("Grok"));
    const std::string tree = AtSpiSession::text(nodes).toStdString();
    for (const QString& title :
         {QStringLiteral("PROVIDERS"), QStringLiteral("DISPLAY"), QStringLiteral("DIAGNOSTICS")})
        EXPECT_TRUE(has(nodes, QStringLiteral("heading"), title)) << tree;
    for (const QString& label : {QStringLiteral("Codex"), QStringLiteral("Claude Code"),
                                 QStringLiteral("Grok"), QStringLiteral("Google Antigravity")})
        EXPECT_TRUE(has(nodes, QStringLiteral("check box"), label)) << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), QStringLiteral("How to connect"))) << tree;
    const auto checked = [](const std::vector<Node>& read, const QString& name) {
        return std::any_of(read.begin(), read.end(), [&](const Node& node) {
            return node.role == QStringLiteral("check box") && node.name == name &&
                   node.states.split(QLatin1Char(',')).contains(QStringLiteral("checked"));
        });
    };
    EXPECT_TRUE(checked(nodes, QStringLiteral("Codex"))) << tree;
    EXPECT_FALSE(checked(nodes, QStringLiteral("Grok"))) << tree;

    ASSERT_TRUE(m_session.press(QStringLiteral("check box"), QStringLiteral("Grok")));
    nodes = treeWhen([&](const std::vector<Node>& read) { return checked(read, QStringLiteral("Grok")); });
    EXPECT_TRUE(checked(nodes, QStringLiteral("Grok"))) << AtSpiSession::text(nodes).toStdString();
    const QString settings = m_app.home() + QStringLiteral("/.local/share/Lumetra/settings.json");
    QJsonArray enabled;
    EXPECT_TRUE(ChildApp::waitFor([&] {
        enabled = QJsonDocument::fromJson(readFile(settings))
                      .object()
                      .value(QStringLiteral("enabledProviders"))
                      .toArray();
        return enabled.contains(QStringLiteral("grok"));
    })) << readFile(settings).toStdString();
    for (const QString& provider : {QStringLiteral("codex"), QStringLiteral("claude")})
        EXPECT_TRUE(enabled.contains(provider)) << provider.toStdString() << readFile(settings).toStdString();
}

TEST_F(ScreenReader, DemoDashboardReadsTheWhatIfsAndTheAdvice) {
    auto app = startDemo();
    const auto whatIfs = [](const std::vector<Node>& read) {
        return !names(read, QStringLiteral("What-ifs \u00B7 (5h|this week|this month)(, .+)?")).empty();
    };
    const auto nodes = treeWhen(whatIfs);
    const std::string tree = AtSpiSession::text(nodes).toStdString();
    ASSERT_TRUE(whatIfs(nodes)) << tree;
    // Each tile is one node: its title, its outcome or run-out time, and its evidence.
    EXPECT_GE(names(nodes, QStringLiteral("(Low|Medium|High|Max|Extra-high) effort, .+")).size(), 2u) << tree;
    // The advice: each entry one node.
    EXPECT_FALSE(names(nodes, QStringLiteral("(Codex|Claude Code) is on track: .+")).empty()) << tree;
}

TEST_F(ScreenReader, ReportABugOpensTheEncodedMailLink) {
    // A stand-in for the desktop's opener, first on the path: it writes down what it was asked to open.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opened = bin.filePath(QStringLiteral("opened"));
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(opened).toUtf8());
    }
    QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_app.environment().insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
    m_app.environment().insert(QStringLiteral("LUMETRA_FEEDBACK_ADDRESS"),
                               QStringLiteral("feedback@example.org"));
    auto app = startDemo();
    treeWith(QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Settings")));
    const auto pressed = [&] {
        return m_session.press(QStringLiteral("push button"), QStringLiteral("Report a bug or suggestion"));
    };
    ASSERT_TRUE(ChildApp::waitFor(pressed)) << AtSpiSession::text(m_session.tree()).toStdString();
    ASSERT_TRUE(ChildApp::waitFor([&] { return QFile::exists(opened) && QFileInfo(opened).size() > 0; }));
    QFile file(opened);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString link = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        link.startsWith(QStringLiteral("mailto:feedback@example.org?subject=Lumetra%20feedback%20(v")))
        << link.toStdString();
    EXPECT_TRUE(link.contains(
        QStringLiteral("&body=What%20happened,%20or%20what%20you'd%20like%20next:%0A%0A%0A---%0AApp%20v")))
        << link.toStdString();
    EXPECT_EQ(link.count(QLatin1Char('&')), 1) << link.toStdString();
}

TEST_F(ScreenReader, CopyRedactedDiagnosticsFillsTheClipboard) {
    auto app = startDemo();
    treeWith(QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Settings")));
    const auto pressed = [&] {
        return m_session.press(QStringLiteral("push button"), QStringLiteral("Copy redacted diagnostics"));
    };
    ASSERT_TRUE(ChildApp::waitFor(pressed)) << AtSpiSession::text(m_session.tree()).toStdString();
    // Read back as another program does.
    QString copied;
    const auto read = [&] {
        copied = m_session.clipboard().value_or(QString());
        return copied.startsWith(QStringLiteral("Lumetra diagnostics"));
    };
    ASSERT_TRUE(ChildApp::waitFor(read)) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("mode: demo"))) << copied.toStdString();
}

TEST_F(ScreenReader, SettingsStartAtLoginAndTheBudgetStepperActThroughTheReader) {
    // The autostart entry goes under the copy's own HOME, never the user's configuration.
    m_app.environment().remove(QStringLiteral("XDG_CONFIG_HOME"));
    writeSettings(R"({"hasOnboarded": true})");
    auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    const QString box = QStringLiteral("check box"), spin = QStringLiteral("spin button");
    auto nodes = treeWith(box, QStringLiteral("Start at login"));
    const std::string tree = AtSpiSession::text(nodes).toStdString();
    const auto checked = [&](const std::vector<Node>& read, const QString& name) {
        return std::any_of(read.begin(), read.end(), [&](const Node& node) {
            return node.role == box && node.name == name &&
                   node.states.split(QLatin1Char(',')).contains(QStringLiteral("checked"));
        });
    };
    EXPECT_FALSE(checked(nodes, QStringLiteral("Start at login"))) << tree;
    EXPECT_TRUE(checked(nodes, QStringLiteral("Show spend in £ (GBP)"))) << tree;
    EXPECT_TRUE(has(nodes, spin, QStringLiteral("Overage budget: off"))) << tree;
    // Qt names a combo box on Linux by its choice; its label is tied to it as a relation.
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), QStringLiteral("Default basis"))) << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("combo box"), QStringLiteral("Smart"))) << tree;
    EXPECT_TRUE(has(nodes, box, QStringLiteral("Enable alerts"))) << tree;

    const QString entry = m_app.home() + QStringLiteral("/.config/autostart/lumetra.desktop");
    ASSERT_TRUE(m_session.press(box, QStringLiteral("Start at login")));
    EXPECT_TRUE(ChildApp::waitFor([&] { return QFileInfo::exists(entry); })) << entry.toStdString();
    EXPECT_TRUE(readFile(entry).contains("Exec=")) << readFile(entry).toStdString();
    nodes = treeWhen(
        [&](const std::vector<Node>& read) { return checked(read, QStringLiteral("Start at login")); });
    EXPECT_TRUE(checked(nodes, QStringLiteral("Start at login"))) << AtSpiSession::text(nodes).toStdString();

    ASSERT_TRUE(m_session.press(box, QStringLiteral("Start at login")));
    EXPECT_TRUE(ChildApp::waitFor([&] { return !QFileInfo::exists(entry); }));
    nodes = treeWhen(
        [&](const std::vector<Node>& read) { return !checked(read, QStringLiteral("Start at login")); });
    EXPECT_FALSE(checked(nodes, QStringLiteral("Start at login"))) << AtSpiSession::text(nodes).toStdString();

    // The stepper's first action steps the budget up, and its name follows.
    ASSERT_TRUE(m_session.press(spin, QStringLiteral("Overage budget: off")));
    nodes = treeWith(spin, QStringLiteral("Overage budget: £5"));
    EXPECT_TRUE(has(nodes, spin, QStringLiteral("Overage budget: £5")))
        << AtSpiSession::text(nodes).toStdString();
}
