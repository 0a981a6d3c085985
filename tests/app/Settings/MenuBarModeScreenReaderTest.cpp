/*
 * Runs the whole program as a child process under an accessibility session and a StatusNotifier
 * tray. It chooses a menu bar mode the way a screen reader would, then checks that the tray
 * tooltip, the stored settings file and the preview's accessible name all follow. NotifierTray
 * starts a watcher and a standalone tray host in the child's environment and stops both when
 * destroyed. It reads the registered item's tooltip back through gdbus. Every check polls with
 * ChildApp::waitFor, because the child app and the tray change state on their own time.
 */
#include "app/ChildApp.h"
#include "app/support/AtSpiSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;

namespace {

// A StatusNotifier tray on the session's bus (the watcher and a host), read back with gdbus.
class NotifierTray {
public:
    // Both processes get the child's environment so they share its session bus; the watcher is
    // started before the host.
    explicit NotifierTray(const QProcessEnvironment& environment) : m_environment(environment) {
        start(m_watcher, QStringLiteral("status-notifier-watcher"), {});
        start(m_host, QStringLiteral("gtk-sni-tray-standalone"), {QStringLiteral("--top")});
    }
    // The host is stopped before the watcher, and each is waited for, so no tray process outlives
    // the test.
    ~NotifierTray() {
        for (QProcess* process : {&m_host, &m_watcher}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    // The text of a D-Bus property as gdbus prints it; empty when it cannot be read.
    QString property(const QString& service, const QString& path, const QString& interface,
                     const QString& name) const {
        // Calls the standard Properties.Get method. A call that takes over ten seconds or exits
        // nonzero gives an empty string, which the polling callers treat as not ready yet.
        QProcess gdbus;
        gdbus.setProcessEnvironment(m_environment);
        gdbus.start(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), service,
                     QStringLiteral("--object-path"), path, QStringLiteral("--method"),
                     QStringLiteral("org.freedesktop.DBus.Properties.Get"), interface, name});
        if (!gdbus.waitForFinished(10000) || gdbus.exitCode() != 0)
            return {};
        // gdbus's printed variant is returned as text, unparsed, so callers search it with
        // contains or a regular expression.
        return QString::fromUtf8(gdbus.readAllStandardOutput());
    }
    // The registered item's tooltip, as gdbus prints it; empty while there is no item.
    QString itemToolTip() const {
        const QString items = property(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisteredStatusNotifierItems"));
        // Takes the first quoted entry of the watcher's list. Group 1 is everything before the
        // first slash, the bus name; group 2 is the optional object path. For ':1.5/Item' that
        // gives ':1.5' and '/Item'.
        const auto match = QRegularExpression(QStringLiteral("'([^'/]+)(/[^']*)?'")).match(items);
        if (!match.hasMatch())
            return {};
        // An item registered by its bus name alone stands at the usual path.
        const QString path =
            match.captured(2).isEmpty() ? QStringLiteral("/StatusNotifierItem") : match.captured(2);
        return property(match.captured(1), path, QStringLiteral("org.kde.StatusNotifierItem"),
                        QStringLiteral("ToolTip"));
    }

private:
    // The tool's standard output is discarded and its error output forwarded to the test's, so
    // tray noise does not fill the log but failures still show.
    void start(QProcess& process, const QString& program, const QStringList& arguments) {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        process.waitForStarted();
    }

    QProcessEnvironment m_environment;
    QProcess m_watcher;
    QProcess m_host;
};

// Returns a copy of the first node that passes the test, or nullopt when none does.
std::optional<Node> nodeNamed(const std::vector<Node>& nodes, const std::function<bool(const Node&)>& test) {
    const auto found = std::find_if(nodes.begin(), nodes.end(), test);
    return found == nodes.end() ? std::nullopt : std::optional<Node>(*found);
}

} // namespace

using MenuBarModeScreenReader = AtSpiTest;

// The whole program with a real StatusNotifier tray: "Provider marks" chosen in the settings' Display card
// as a screen reader chooses it, and the tray item's tooltip follows with the providers' figures.
TEST_F(MenuBarModeScreenReader, ProviderMarksChosenInSettingsReachesTheTrayTooltip) {
    // A missing tool skips the test rather than failing it.
    for (const char* tool : {"status-notifier-watcher", "gtk-sni-tray-standalone", "gdbus"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup --tests installs it)";
    // The tray starts before the app, in the app's environment, so the app's item registers on the
    // same bus.
    NotifierTray tray(m_app.environment());

    // The settings file is written into the child's home before launch, so the app starts
    // onboarded in icon-only mode and its tooltip carries no percentage yet.
    const QString folder = m_app.home() + QStringLiteral("/.local/share/Lumetra");
    QDir().mkpath(folder);
    QFile settings(folder + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"hasOnboarded": true, "menuBarDisplayMode": "iconOnly"})");
    settings.close();

    auto running = m_app.start({QStringLiteral("--demo"), QStringLiteral("--start-settings")});
    QString toolTip;
    // Polls for up to a minute until a tooltip naming the app appears, since registration and the
    // first tooltip come asynchronously.
    ASSERT_TRUE(ChildApp::waitFor(
        [&] {
            toolTip = tray.itemToolTip();
            return toolTip.contains(QStringLiteral("Lumetra"));
        },
        60000))
        << "no tray item with a tooltip\n"
        << m_app.readLog().toStdString();
    EXPECT_FALSE(toolTip.contains(QStringLiteral("%"))) << "icon only: no figures yet\n"
                                                        << toolTip.toStdString();

    // A second launch opens the running one's popover, on the settings screen.
    auto second = m_app.start({});
    // The second launch is expected to hand off and exit; after it, the running instance's
    // settings screen is sought in the accessibility tree.
    second->waitForFinished(20000);
    // The header reads its title and then the current mode.
    const QString options = QStringLiteral("Menu bar options, Icon only");
    std::vector<Node> nodes;
    ASSERT_TRUE(ChildApp::waitFor(
        [&] {
            nodes = m_session.tree();
            return nodeNamed(nodes, [&](const Node& n) { return n.name == options; }).has_value();
        },
        60000))
        << AtSpiSession::text(nodes).toStdString() << m_app.readLog().toStdString();
    // Pressing the header opens the options group so the mode picker enters the tree.
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), options));

    // The picker reads as a combo box showing its choice; pressing it opens its menu.
    ASSERT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        return nodeNamed(nodes,
                         [](const Node& n) {
                             return n.role == QStringLiteral("combo box") &&
                                    n.name == QStringLiteral("Icon only");
                         })
            .has_value();
    })) << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(nodeNamed(nodes, [](const Node& n) { return n.name == QStringLiteral("Menu bar mode"); }))
        << "the picker's title is read";
    ASSERT_TRUE(m_session.press(QStringLiteral("combo box"), QStringLiteral("Icon only")));
    std::optional<Node> item;
    // Any role ending in "menu item" matches, so the check holds whichever menu item role the
    // accessibility bridge reports.
    ASSERT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        item = nodeNamed(nodes, [](const Node& n) {
            return n.role.endsWith(QStringLiteral("menu item")) && n.name == QStringLiteral("Provider marks");
        });
        return item.has_value();
    })) << AtSpiSession::text(nodes).toStdString();
    // Presses the node by the role and name it was found with.
    ASSERT_TRUE(m_session.press(item->role, item->name));
    // After the choice the picker's menu must close; the tree is polled until it shows no menu.
    EXPECT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        return !AtSpiSession::showsMenu(nodes);
    })) << "the picker's menu stayed open\n"
        << AtSpiSession::text(nodes).toStdString();

    // The tray's tooltip now carries the providers' figures, and the settings file the mode.
    EXPECT_TRUE(ChildApp::waitFor(
        [&] {
            toolTip = tray.itemToolTip();
            return toolTip.contains(QStringLiteral("%"));
        },
        30000))
        << toolTip.toStdString();
    // The stored file is matched as literal text, key and value with one space after the colon.
    EXPECT_TRUE(ChildApp::waitFor([&] {
        QFile stored(settings.fileName());
        return stored.open(QIODevice::ReadOnly) &&
               stored.readAll().contains(R"("menuBarDisplayMode": "providerMarks")");
    }));
    EXPECT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        // The preview's accessible name gains figures once the mode changes.
        return nodeNamed(nodes,
                         [](const Node& n) {
                             return n.name.startsWith(QStringLiteral("Menu bar preview, ")) &&
                                    n.name.contains(QStringLiteral("%"));
                         })
            .has_value();
    })) << "the preview follows\n"
        << AtSpiSession::text(nodes).toStdString();
}
