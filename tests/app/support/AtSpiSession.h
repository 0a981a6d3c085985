#pragma once

#include "app/ChildApp.h"
#include "app/support/PrivateBus.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace lumetra::testing {

// A desktop a screen reader can read: a private X server, a private session bus and the accessibility bus
// on it (at-spi-bus-launcher). Copies of the program started through `prepare` put their widget tree on
// that bus, and `tree` and `press` read and act on it with python3-pyatspi, as Orca does.
//
//     TEST_F(AtSpiTest, ...) {
//         auto running = m_app.start({"--preview", "--demo"});
//         ChildApp::waitFor([&] { return m_session.find("push button", "Settings").has_value(); });
//         m_session.press("push button", "Settings");
//     }
class AtSpiSession {
public:
    // One node as `tree` gives it.
    struct Node {
        int depth = 0;
        QString role;
        QString name;
        QString states; // comma-separated: "focusable,focused"
        QString path;   // the node's identity on the bus; stays while the widget does
    };

    AtSpiSession() {
        const QString launcher = QStandardPaths::findExecutable(
            QStringLiteral("at-spi-bus-launcher"),
            {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")});
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            m_skipReason = QStringLiteral("Xvfb is not installed");
            return;
        }
        if (launcher.isEmpty()) {
            m_skipReason = QStringLiteral("at-spi-bus-launcher is not installed (at-spi2-core)");
            return;
        }
        if (QProcess::execute(QString::fromLatin1(kPython),
                              {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0) {
            m_skipReason = QStringLiteral("python3-pyatspi is not installed");
            return;
        }
        m_server.emplace(1280, 1024);
        m_bus.emplace();
        if (m_server->display().isEmpty() || m_bus->address().isEmpty()) {
            m_skipReason = QStringLiteral("Xvfb or the private bus did not start");
            return;
        }
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), m_server->display());
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        m_environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        m_launcher.setProcessEnvironment(m_environment);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.setStandardOutputFile(QProcess::nullDevice());
        m_launcher.start(launcher, {QStringLiteral("--launch-immediately")});
        if (!m_launcher.waitForStarted())
            m_skipReason = QStringLiteral("at-spi-bus-launcher did not start");
    }
    ~AtSpiSession() {
        m_launcher.terminate();
        m_launcher.waitForFinished();
    }
    AtSpiSession(const AtSpiSession&) = delete;
    AtSpiSession& operator=(const AtSpiSession&) = delete;

    // Empty when the session runs; otherwise why the test cannot run here.
    const QString& skipReason() const { return m_skipReason; }

    // The private session bus the copies are given: a test's own stand-in services go on it.
    QString busAddress() const { return m_bus->address(); }

    // Points a copy of the program at this desktop, with Qt's accessibility on.
    void prepare(ChildApp& app) const {
        app.environment().insert(QStringLiteral("DISPLAY"), m_server->display());
        app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        app.environment().insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        app.environment().remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    }

    // Every showing node of the program's windows in reading order; empty while it is not on the bus.
    std::vector<Node> tree() const {
        std::vector<Node> nodes;
        const auto output = run({QStringLiteral("dump"), m_appName, QStringLiteral("--paths")});
        if (!output)
            return nodes;
        for (const QString& line : QString::fromUtf8(*output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QStringLiteral(" | "));
            if (fields.size() != 4)
                continue;
            const QString role = fields[0].trimmed();
            const int depth = int(fields[0].indexOf(role)) / 2;
            nodes.push_back({depth, role, fields[1], fields[2], fields[3]});
        }
        return nodes;
    }

    // The tree as "role | name" lines, indented two spaces a level: for failure messages and reports.
    static QString text(const std::vector<Node>& nodes) {
        QString result;
        for (const Node& node : nodes)
            result += QString(node.depth * 2, QLatin1Char(' ')) + node.role + QStringLiteral(" | ") +
                      node.name + QLatin1Char('\n');
        return result;
    }

    // The names of the nodes whose whole name matches the regular expression `pattern`, in reading order.
    static std::vector<QString> names(const std::vector<Node>& nodes, const QString& pattern) {
        const QRegularExpression expression(QStringLiteral("^(?:") + pattern + QStringLiteral(")$"));
        std::vector<QString> found;
        for (const Node& node : nodes)
            if (expression.match(node.name).hasMatch())
                found.push_back(node.name);
        return found;
    }

    // The tree once `ready` holds for it; the last read when it never does (a minute on, by default).
    std::vector<Node> treeWhen(const std::function<bool(const std::vector<Node>&)>& ready,
                               int timeoutMs = 60000) const {
        std::vector<Node> nodes;
        ChildApp::waitFor(
            [&] {
                nodes = tree();
                return ready(nodes);
            },
            timeoutMs);
        return nodes;
    }

    // Whether a node has this role and name.
    static bool has(const std::vector<Node>& nodes, const QString& role, const QString& name) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const Node& node) { return node.role == role && node.name == name; });
    }

    // Whether a menu shows: any of its items (plain, check or radio) is in the tree.
    static bool showsMenu(const std::vector<Node>& nodes) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [](const Node& node) { return node.role.endsWith(QStringLiteral("menu item")); });
    }

    // The first node with this role and name now.
    std::optional<Node> find(const QString& role, const QString& name) const {
        for (Node& node : tree())
            if (node.role == role && node.name == name)
                return node;
        return std::nullopt;
    }

    // The description (what a reader says after the name) of the first node with this role and name now.
    std::optional<QString> description(const QString& role, const QString& name) const {
        const auto output = run({QStringLiteral("describe"), m_appName, role, name});
        if (!output)
            return std::nullopt;
        return QString::fromUtf8(*output).trimmed();
    }

    // Runs the first action (press, toggle) of the first node with this role and name.
    bool press(const QString& role, const QString& name) const {
        return run({QStringLiteral("press"), m_appName, role, name}).has_value();
    }

    // The node with the keyboard focus as a reader meets it, and where it is.
    struct Focus {
        QString role;
        QString name;
        QString states;
        QRect box;           // on the screen
        bool inside = false; // within every ancestor's box: not scrolled or clipped out of sight
        int index = 0;       // among its parent's children of its role, from 1
        int count = 0;
        QString path;
        std::map<QString, QRect> others; // the boxes now of the nodes asked about, by path
    };
    // The focused node; none while no node has the focus (or the program is not on the bus).
    std::optional<Focus> focus(const QStringList& alsoPaths = {}) const {
        const auto output = run(QStringList{QStringLiteral("focus"), m_appName} << alsoPaths);
        if (!output)
            return std::nullopt;
        const QStringList lines = QString::fromUtf8(*output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty() || lines.front() == QStringLiteral("none"))
            return std::nullopt;
        const auto rect = [](const QString& text) {
            const QStringList n = text.trimmed().split(QLatin1Char(','));
            return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
        };
        const QStringList fields = lines.front().split(QStringLiteral(" | "));
        if (fields.size() != 7)
            return std::nullopt;
        Focus focus{
            fields[0], fields[1],           fields[2], rect(fields[3]), fields[4] == QStringLiteral("1"), 0,
            0,         fields[6].trimmed(), {}};
        const QStringList place = fields[5].split(QLatin1Char('/'));
        if (place.size() == 2) {
            focus.index = place[0].toInt();
            focus.count = place[1].toInt();
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList other = lines[i].split(QStringLiteral(" | "));
            if (other.size() == 2)
                focus.others[other[0]] = rect(other[1]);
        }
        return focus;
    }

    // A node as it is now, found by its path whether it shows or not.
    struct Placed {
        QString role;
        QString name;
        QString states;
        QRect box;           // on the screen
        bool inside = false; // within every ancestor's box, as for the focus
        std::optional<double> value;
    };
    // The node at `path`; none when no node is there (or the program is not on the bus).
    std::optional<Placed> node(const QString& path) const {
        const auto output = run({QStringLiteral("node"), m_appName, path});
        if (!output)
            return std::nullopt;
        // Not trimmed: an empty value ends the line in " | ".
        QString line = QString::fromUtf8(*output);
        while (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        const QStringList fields = line.split(QStringLiteral(" | "));
        if (fields.size() != 6)
            return std::nullopt;
        const QStringList n = fields[3].split(QLatin1Char(','));
        Placed placed{fields[0], fields[1], fields[2], {}, fields[4] == QStringLiteral("1"), std::nullopt};
        if (n.size() == 4)
            placed.box = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        bool number = false;
        const double value = fields[5].toDouble(&number);
        if (number)
            placed.value = value;
        return placed;
    }

    // Whether the node at `path` shows within every ancestor's box now: not scrolled or clipped out of sight.
    bool inView(const QString& path) const {
        const auto output = run({QStringLiteral("inview"), m_appName, path});
        return output && output->trimmed() == "1";
    }

    // The focus once `ready` holds for it; none when it never does, failing with `wanted` and where the
    // focus was at the last read.
    std::optional<Focus> focusWhen(const std::function<bool(const Focus&)>& ready,
                                   const std::string& wanted = "the focus where awaited",
                                   int timeoutMs = 30000) const {
        std::optional<Focus> focus;
        if (ChildApp::waitFor(
                [&] {
                    focus = this->focus();
                    return focus && ready(*focus);
                },
                timeoutMs))
            return focus;
        ADD_FAILURE() << "waited for " << wanted << ", but " << describe(focus);
        return std::nullopt;
    }

    // A focus as a line of a failure: role, name, states and box.
    static std::string describe(const std::optional<Focus>& focus) {
        if (!focus)
            return "no control has the focus";
        return QStringLiteral("%1 \"%2\" [%3] at %4,%5 %6x%7")
            .arg(focus->role, focus->name, focus->states)
            .arg(focus->box.x())
            .arg(focus->box.y())
            .arg(focus->box.width())
            .arg(focus->box.height())
            .toStdString();
    }

    // What a reader hears of the program's nodes that start to show, from before the program starts: start
    // it first, as Qt tells only the listeners it knows of, and check `listening`. `heard` gives the
    // "role | name" lines so far.
    class Listener {
    public:
        explicit Listener(const AtSpiSession& session) {
            m_script.setProcessEnvironment(session.m_environment);
            m_script.setProcessChannelMode(QProcess::SeparateChannels);
            m_script.start(QString::fromLatin1(kPython),
                           {QStringLiteral(LUMETRA_SOURCE_DIR "/tests/app/support/atspi_tree.py"),
                            QStringLiteral("listen"), session.m_appName});
            m_listening =
                ChildApp::waitFor([&] { return heard().contains(QStringLiteral("listening")); }, 30000);
        }
        ~Listener() {
            m_script.kill();
            m_script.waitForFinished();
        }
        // Whether the listener said it was ready within 30 s.
        bool listening() const { return m_listening; }
        QStringList heard() {
            m_script.waitForReadyRead(50);
            m_output += QString::fromUtf8(m_script.readAllStandardOutput());
            return m_output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }

    private:
        QProcess m_script;
        QString m_output;
        bool m_listening = false;
    };

    // The clipboard as another program reads it (the clipboard selection, not the primary one); none when
    // it cannot be read. Through the python3 on the search path, which has tkinter.
    std::optional<QString> clipboard() const {
        QProcess reader;
        reader.setProcessEnvironment(m_environment);
        reader.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import tkinter\nroot = tkinter.Tk()\nroot.withdraw()\n"
                                                  "print(root.clipboard_get(), end='')")});
        if (!reader.waitForFinished(20000) || reader.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    // Types `keys` (xdotool's names: "Tab", "shift+Tab", "Return") into the window that has the focus.
    bool key(const QString& keys) const { return m_server->xdotool({QStringLiteral("key"), keys}); }

    // Holds `key` down past the server's repeat delay (Xvfb::holdKey).
    bool holdKey(const QString& key, uint32_t ms) const { return m_server->holdKey(key, ms); }

    // The whole screen as it shows now.
    QImage grab() const { return m_server->grab(); }

    // Saves the whole screen as renders/<group>/<name>.png in the build tree, for looking at.
    void shot(const QString& group, const QString& name) const {
        const QString folder = QStringLiteral(LUMETRA_RENDER_DIR "/") + group;
        QDir().mkpath(folder);
        grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Tabs until `matches` takes the focus, each Tab waiting for the focus to move; at most `limit` keys.
    // None, failing with `wanted`, when it never comes.
    std::optional<Focus> tabUntil(const std::function<bool(const Focus&)>& matches, const std::string& wanted,
                                  int limit = 150) const {
        std::optional<Focus> focus = this->focus();
        for (int i = 0; i < limit && !(focus && matches(*focus)); ++i) {
            const QString from = focus ? focus->path : QString();
            EXPECT_TRUE(key(QStringLiteral("Tab")));
            focus = focusWhen([&](const Focus& f) { return f.path != from; }, "Tab to move the focus");
            if (!focus)
                return std::nullopt;
        }
        EXPECT_TRUE(focus && matches(*focus)) << "Tab never came to " << wanted;
        return focus && matches(*focus) ? focus : std::nullopt;
    }

private:
    static constexpr const char* kPython = "/usr/bin/python3"; // where Debian's pyatspi is installed

    // The script's output when it succeeds.
    std::optional<QByteArray> run(const QStringList& arguments) const {
        QProcess script;
        script.setProcessEnvironment(m_environment);
        script.setProcessChannelMode(QProcess::SeparateChannels);
        script.start(QString::fromLatin1(kPython),
                     QStringList{QStringLiteral(LUMETRA_SOURCE_DIR "/tests/app/support/atspi_tree.py")}
                         << arguments);
        if (!script.waitForFinished(30000)) {
            script.kill();
            script.waitForFinished();
            return std::nullopt;
        }
        if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
            return std::nullopt;
        return script.readAllStandardOutput();
    }

    QString m_skipReason;
    std::optional<Xvfb> m_server;
    std::optional<PrivateBus> m_bus;
    QProcessEnvironment m_environment;
    QProcess m_launcher;
    // The application's name on the accessibility bus.
    QString m_appName = QStringLiteral("Lumetra");
};

// A test of a copy of the program on such a desktop; skipped where the desktop cannot be made. A fixture
// that sets up more calls this SetUp first and stops when IsSkipped().
class AtSpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_session.skipReason().isEmpty())
            GTEST_SKIP() << m_session.skipReason().toStdString();
        m_session.prepare(m_app);
    }

    AtSpiSession m_session;
    ChildApp m_app{QStringLiteral("xcb")};
};

} // namespace lumetra::testing
