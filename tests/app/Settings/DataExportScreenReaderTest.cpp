#include "app/ChildApp.h"
#include "app/Platform/FileReveal.h"
#include "app/support/AtSpiSession.h"
#include "app/support/StandInFileManager.h"
#include "app/support/TestFiles.h"
#include "core/Platform/Clock.h"
#include "core/Platform/Crypto.h"
#include "core/Storage/SnapshotStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using lumetra::testing::readFile;
using lumetra::testing::StandInFileManager;
using Node = AtSpiSession::Node;
using namespace lumetra;

namespace {

const QString kExport = QStringLiteral("Export CSV");
const QString kFailure =
    QStringLiteral("Couldn\u2019t export a CSV. Check that the local data folder is writable and try again.");

// The whole program under Xvfb over a journal of readings in a temporary HOME, its Data card pressed
// through the accessibility bus. A stand-in file manager on the private session bus records what the
// program asks it to show.
class DataExport : public AtSpiTest {
protected:
    void SetUp() override {
        AtSpiTest::SetUp();
        if (IsSkipped())
            return;
        m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        m_data = m_app.home() + QStringLiteral("/.local/share/Lumetra");
        QDir().mkpath(m_data);
        QFile settings(m_data + QStringLiteral("/settings.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasOnboarded": true, "enabledProviders": ["claude"]})");
    }
    void TearDown() override {
        if (!m_fileManager)
            return;
        m_service.unregisterObject(FileReveal::kPath);
        QDBusConnection::disconnectFromBus(m_service.name());
    }

    // Readings of both kinds of window over the last day; one model name holds a comma.
    std::vector<UsageSnapshot> seedJournal() {
        const Date now = std::chrono::system_clock::now();
        std::vector<UsageSnapshot> readings;
        for (int step = 40; step >= 1; --step) {
            UsageSnapshot s;
            s.id = Crypto::randomUUID();
            s.provider = step % 2 ? Provider::claude : Provider::codex;
            s.windowKind = step % 3 ? WindowKind::sevenDay : WindowKind::fiveHour;
            s.timestamp = addSeconds(now, -1800.0 * step);
            s.usedPercent = 60 - step;
            s.remainingPercent = 100 - s.usedPercent;
            s.resetAt = addSeconds(now, 86400.0);
            s.windowDurationMins = s.windowKind == WindowKind::fiveHour ? 300 : 10080;
            if (step == 7)
                s.modelDisplayName = "Opus 4, extended";
            s.source = "test.journal";
            s.sourceConfidence = SourceConfidence::high;
            readings.push_back(std::move(s));
        }
        SnapshotStore(journal().toStdString()).append(readings);
        return readings;
    }
    QString journal() const { return m_data + QStringLiteral("/snapshots.ndjson"); }
    QString exported() const { return m_data + QStringLiteral("/lumetra-export.csv"); }

    // Puts the stand-in file manager on the program's session bus.
    void serveFileManager() {
        m_service =
            QDBusConnection::connectToBus(m_session.busAddress(), QStringLiteral("data-export-files"));
        ASSERT_TRUE(m_service.isConnected());
        m_fileManager = std::make_unique<StandInFileManager>();
        ASSERT_TRUE(m_service.registerVirtualObject(FileReveal::kPath, m_fileManager.get()));
        ASSERT_TRUE(m_service.registerService(FileReveal::kService));
    }

    // Opens the settings screen and presses "Export CSV" once the Data card shows it.
    void pressExport() {
        ASSERT_TRUE(ChildApp::waitFor(
            [&] { return m_session.find(QStringLiteral("push button"), kExport).has_value(); }, 60000))
            << AtSpiSession::text(m_session.tree()).toStdString();
        ASSERT_TRUE(m_session.press(QStringLiteral("push button"), kExport));
    }

    // Waits while this process answers on the bus.
    static bool serveUntil(const std::function<bool()>& done) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    static bool has(const std::vector<Node>& nodes, const QString& role, const QString& name) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const Node& node) { return node.role == role && node.name == name; });
    }
    static QString pathOf(const std::vector<Node>& nodes, const QString& role, const QString& name) {
        for (const Node& node : nodes)
            if (node.role == role && node.name == name)
                return node.path;
        return {};
    }

    // How often the reader heard a line starting with `heard` show, counted once a later mark has been
    // heard: pressing the button `press` shows `mark`, and a reader hears of things in the order they show.
    qsizetype heardBefore(AtSpiSession::Listener& listener, const QString& heard, const QString& press,
                          const QString& mark) {
        const qsizetype marksBefore = listener.heard().count(mark);
        if (!m_session.press(QStringLiteral("push button"), press)) {
            ADD_FAILURE() << "no " << press.toStdString() << " to press";
            return -1;
        }
        EXPECT_TRUE(ChildApp::waitFor([&] { return listener.heard().count(mark) > marksBefore; }))
            << listener.heard().join(QLatin1Char('\n')).toStdString();
        const QStringList all = listener.heard();
        return std::count_if(all.begin(), all.end(),
                             [&](const QString& line) { return line.startsWith(heard); });
    }

    QString m_data;
    QDBusConnection m_service{QString()};
    std::unique_ptr<StandInFileManager> m_fileManager;
};

// The journal's non-empty lines.
qsizetype lineCount(const QByteArray& text) {
    qsizetype count = 0;
    for (const QByteArray& line : text.split('\n'))
        count += line.isEmpty() ? 0 : 1;
    return count;
}

} // namespace

TEST_F(DataExport, ExportWritesEveryReadingAndShowsTheFileInTheFileManager) {
    const std::vector<UsageSnapshot> readings = seedJournal();
    serveFileManager();
    auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    pressExport();

    ASSERT_TRUE(serveUntil([&] { return m_fileManager->shown.has_value(); }))
        << AtSpiSession::text(m_session.tree()).toStdString();
    EXPECT_EQ(*m_fileManager->shown, QStringList{QUrl::fromLocalFile(exported()).toString()});

    const QByteArray csv = readFile(exported());
    const QList<QByteArray> rows = csv.split('\n');
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.front().startsWith("timestamp,provider,window,usedPercent,")) << csv.toStdString();
    // A header and one row a reading of the journal as it stands, the seeded ones oldest first.
    const qsizetype journalLines = lineCount(readFile(journal()));
    EXPECT_GE(journalLines, qsizetype(readings.size()));
    EXPECT_EQ(lineCount(csv), journalLines + 1) << csv.toStdString();
    qsizetype from = 0;
    for (const UsageSnapshot& reading : readings) {
        const qsizetype at =
            csv.indexOf(QByteArray::fromStdString("\n" + formatISO8601(reading.timestamp) + "," +
                                                  std::string(rawString(reading.provider))),
                        from);
        ASSERT_GE(at, 0) << formatISO8601(reading.timestamp) << "\n" << csv.toStdString();
        from = at + 1;
    }
    EXPECT_TRUE(csv.contains(",\"Opus 4, extended\",")) << csv.toStdString();
    EXPECT_FALSE(has(m_session.tree(), QStringLiteral("notification"), kFailure));
}

// Root writes through any mode bits, so the export is stopped by a folder standing where the file goes:
// nothing can replace a folder with a file.
TEST_F(DataExport, ExportIntoAnUnwritablePlaceShowsTheFailureAndKeepsTheJournal) {
    seedJournal();
    const QByteArray before = readFile(journal());
    const QString blocker = exported() + QStringLiteral("/kept.txt");
    QDir().mkpath(exported());
    lumetra::testing::writeFile(blocker, "mine");
    serveFileManager();
    auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    pressExport();

    std::vector<Node> nodes;
    ASSERT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        return has(nodes, QStringLiteral("notification"), kFailure);
    })) << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(has(nodes, QStringLiteral("push button"), kExport));

    // Nothing shown, nothing lost, nothing left behind.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_fileManager->shown.has_value());
    EXPECT_TRUE(readFile(journal()).startsWith(before));
    EXPECT_TRUE(QFileInfo(exported()).isDir());
    EXPECT_EQ(readFile(blocker), QByteArray("mine"));
    const QStringList left = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_FALSE(name.contains(QStringLiteral("lumetra-export"))) << name.toStdString();

    // Once the place is free again, the next press writes the file and the failure line goes.
    ASSERT_TRUE(QDir(exported()).removeRecursively());
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), kExport));
    ASSERT_TRUE(serveUntil([&] { return m_fileManager->shown.has_value(); }));
    EXPECT_TRUE(QFileInfo(exported()).isFile());
    ASSERT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        return !has(nodes, QStringLiteral("notification"), kFailure);
    })) << AtSpiSession::text(nodes).toStdString();
}

// No file manager on the session bus, and the desktop's opener finds nothing to open the folder with: the
// Data card still says where the file went, that it could not be shown, and hands its path on.
TEST_F(DataExport, WithoutAFileManagerTheDataCardNamesTheFileAndItsPathCanBeCopied) {
    seedJournal();
    AtSpiSession::Listener listener(m_session);
    ASSERT_TRUE(listener.listening()) << listener.heard().join(QLatin1Char('\n')).toStdString();
    auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    pressExport();

    const QString line = QStringLiteral(
        "Exported to ~/.local/share/Lumetra/lumetra-export.csv. Couldn\u2019t show it in a file manager.");
    std::vector<Node> nodes;
    ASSERT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        return has(nodes, QStringLiteral("notification"), line);
    })) << AtSpiSession::text(nodes).toStdString();
    EXPECT_TRUE(QFileInfo(exported()).isFile());
    EXPECT_FALSE(has(nodes, QStringLiteral("notification"), kFailure));
    ASSERT_TRUE(ChildApp::waitFor([&] {
        return listener.heard().contains(QStringLiteral("notification | ") + line);
    })) << listener.heard().join(QLatin1Char('\n')).toStdString();

    // In view within the scrolled settings, with the button that comes with it.
    const QString at = pathOf(nodes, QStringLiteral("notification"), line);
    const QString copy = pathOf(nodes, QStringLiteral("push button"), QStringLiteral("Copy path"));
    EXPECT_TRUE(ChildApp::waitFor([&] { return m_session.inView(at); })) << "the line is out of sight";
    EXPECT_TRUE(m_session.inView(copy))
        << "\"Copy path\" is out of sight: " << m_session.node(copy).value_or(AtSpiSession::Placed{}).box.y();
    m_session.grab().save(QStringLiteral(LUMETRA_BUILD_DIR "/renders/data-export-not-shown.png"));

    // Told once, its whole sentence: the file manager's answer is part of it, not a second telling. The
    // log says when that answer came; a later mark then shows that nothing more was told.
    ASSERT_TRUE(ChildApp::waitFor([&] { return m_app.readLog().contains("in a file manager"); }))
        << m_app.readLog().toStdString();
    EXPECT_EQ(heardBefore(listener, QStringLiteral("notification | Exported to "), QStringLiteral("Advanced"),
                          QStringLiteral("label | Readings older than 30 days are automatically removed.")),
              1)
        << listener.heard().join(QLatin1Char('\n')).toStdString();

    // "Copy path" puts the whole path on the clipboard, as another program reads it.
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Copy path")));
    QString copied;
    EXPECT_TRUE(ChildApp::waitFor([&] {
        copied = m_session.clipboard().value_or(QString());
        return copied == exported();
    })) << copied.toStdString();
}

// A reset that fails (a folder stands where the forecast ledger is rewritten, which stops root too) says so
// in red under "Reset history", which keeps the keyboard: the line shows within the scrolled view, with the
// button, and a reader hears it once.
TEST_F(DataExport, AFailedResetIsToldOnceInViewUnderResetHistory) {
    seedJournal();
    const QString ledger = m_data + QStringLiteral("/forecast-ledger.json");
    ASSERT_TRUE(QDir().mkpath(ledger));
    lumetra::testing::writeFile(ledger + QStringLiteral("/kept.txt"), "mine");
    AtSpiSession::Listener listener(m_session);
    ASSERT_TRUE(listener.listening()) << listener.heard().join(QLatin1Char('\n')).toStdString();
    auto app = m_app.start({QStringLiteral("--preview"), QStringLiteral("--start-settings")});
    const QString button = QStringLiteral("push button");
    const QString reset = QStringLiteral("Reset history");
    const QString failure = QStringLiteral(
        "Couldn\u2019t clear history. Check that the local data folder is writable and try again.");

    ASSERT_TRUE(ChildApp::waitFor(
        [&] { return m_session.find(button, QStringLiteral("Advanced")).has_value(); }, 60000))
        << AtSpiSession::text(m_session.tree()).toStdString();
    ASSERT_TRUE(m_session.press(button, QStringLiteral("Advanced")));
    // By keyboard, as the user would: to "Reset history", then the alert's own "Reset history".
    ASSERT_TRUE(
        m_session.tabUntil([&](const AtSpiSession::Focus& f) { return f.name == reset; }, "Reset history"));
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));
    ASSERT_TRUE(ChildApp::waitFor([&] {
        return m_session.find(QStringLiteral("heading"), QStringLiteral("Reset history?")).has_value();
    })) << AtSpiSession::text(m_session.tree()).toStdString();
    ASSERT_TRUE(m_session.tabUntil([&](const AtSpiSession::Focus& f) { return f.name == reset; },
                                   "the alert's Reset history"));
    ASSERT_TRUE(m_session.key(QStringLiteral("Return")));

    std::vector<Node> nodes;
    ASSERT_TRUE(ChildApp::waitFor([&] {
        nodes = m_session.tree();
        return has(nodes, QStringLiteral("notification"), failure);
    })) << AtSpiSession::text(nodes).toStdString();
    const auto focus =
        m_session.focusWhen([&](const AtSpiSession::Focus& f) { return f.name == reset && f.role == button; },
                            "the focus back on Reset history");
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus->inside) << AtSpiSession::describe(focus);
    const QString line = pathOf(nodes, QStringLiteral("notification"), failure);
    EXPECT_TRUE(ChildApp::waitFor([&] { return m_session.inView(line); }))
        << "the red line is out of sight at "
        << m_session.node(line).value_or(AtSpiSession::Placed{}).box.y();
    const auto placed = m_session.node(line);
    ASSERT_TRUE(placed);
    // Its red text shows on the screen, in the line's box.
    const QImage screen = m_session.grab();
    screen.save(QStringLiteral(LUMETRA_BUILD_DIR "/renders/data-reset-failed.png"));
    int red = 0;
    const QRect box = placed->box & screen.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            red += c.red() > 150 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
        }
    EXPECT_GT(red, 20) << "no red text shows where the line is";
    EXPECT_EQ(QFileInfo(ledger + QStringLiteral("/kept.txt")).size(), 4);

    // Heard once, before an export told after it.
    EXPECT_EQ(
        heardBefore(listener, QStringLiteral("notification | ") + failure, kExport,
                    QStringLiteral("notification | Exported to ~/.local/share/Lumetra/lumetra-export.csv. "
                                   "Couldn\u2019t show it in a file manager.")),
        1)
        << listener.heard().join(QLatin1Char('\n')).toStdString();
}
