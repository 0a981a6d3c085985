#include "app/Platform/DBusNotificationSink.h"
#include "app/support/PrivateBus.h"
#include "core/App/NotificationManager.h"
#include "core/Platform/TimedNotificationCenter.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace lumetra;

// The whole path of an alert to a real notification server: a private bus started by dbus-run-session
// (from a configuration that can start no service on demand), an X server of its own, and dunst. The
// outer test builds that session and runs the DunstSession tests inside it, in this same executable.

namespace {

constexpr const char* kSessionFlag = "LUMETRA_DUNST_SESSION";

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<bool> authorised(DBusNotificationSink& sink) {
    std::optional<bool> answer;
    sink.requestAuthorization([&](bool ok) { answer = ok; });
    spinUntil([&] { return answer.has_value(); }, 5000);
    return answer;
}

// Each notification in dunst's history as (app name, summary, body).
std::vector<std::array<QString, 3>> dunstHistory() {
    std::vector<std::array<QString, 3>> out;
    const auto document = QJsonDocument::fromJson(run("dunstctl", {"history"}).toUtf8());
    for (const auto& group : document.object().value("data").toArray())
        for (const auto& entry : group.toArray()) {
            const auto field = [&](const char* key) {
                return entry.toObject().value(key).toObject().value("data").toString();
            };
            out.push_back({field("appname"), field("summary"), field("body")});
        }
    return out;
}

} // namespace

TEST(NotificationDesktop, AlertsReachDunstOnAPrivateSession) {
    for (const char* tool : {"Xvfb", "dbus-run-session", "dunst", "dunstctl", "dbus-send"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = lumetra::testing::writePrivateBusConfig(dir.path());
    ASSERT_FALSE(config.isEmpty());

    QProcess xvfb;
    // No key repeat (-r), as on every server the tests start: a late key release must not type again.
    xvfb.start("Xvfb",
               {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-r", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    QString display;
    QElapsedTimer started;
    started.start();
    while (display.isEmpty() && started.elapsed() < 10000 && xvfb.state() == QProcess::Running) {
        xvfb.waitForReadyRead(200);
        display = QString::fromUtf8(xvfb.readAllStandardOutput()).trimmed();
    }
    auto stopXvfb = [&] {
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000)) {
            xvfb.kill();
            xvfb.waitForFinished();
        }
    };
    if (display.isEmpty()) {
        stopXvfb();
        FAIL() << "Xvfb did not report its display: " << xvfb.readAllStandardError().toStdString();
    }

    QDir(dir.path()).mkpath("home");
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + display);
    env.insert(kSessionFlag, "1");
    env.insert("HOME", dir.filePath("home"));
    env.remove("XDG_CONFIG_HOME");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess session;
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.start("dbus-run-session",
                  {"--config-file=" + config, "--", QCoreApplication::applicationFilePath(),
                   "--gtest_filter=DunstSession.*"});
    const bool finished = session.waitForFinished(120000);
    if (!finished) {
        session.terminate();
        if (!session.waitForFinished(5000))
            session.kill();
        session.waitForFinished();
    }
    stopXvfb();

    const QString output = QString::fromUtf8(session.readAll());
    ASSERT_TRUE(finished) << "the session did not end in time:\n" << output.toStdString();
    EXPECT_EQ(session.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests.")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

// Inside the private session, before any server is there.
TEST(DunstSession, WithoutAServerNothingBlocksAndTheFailureIsLoggedOnce) {
    if (qEnvironmentVariableIsEmpty(kSessionFlag))
        GTEST_SKIP() << "runs inside the private session that NotificationDesktop starts";
    std::vector<std::string> log;
    DBusNotificationSink sink(QDBusConnection::sessionBus(),
                              [&](const std::string& line) { log.push_back(line); });

    for (int i = 0; i < 3; ++i)
        sink.deliver("Codex 5h usage high", "5h usage is above 70% (now 72%).");
    // Had a delivery waited for the bus, the bus's refusal would be logged by now.
    EXPECT_TRUE(log.empty()) << "delivery must not wait for the bus";

    ASSERT_TRUE(spinUntil([&] { return !log.empty(); }, 5000));
    sink.deliver("Claude finished", "Your task is done, jump back in.");
    // The bus answers in order: once it answered the question asked after the last delivery, it has
    // answered that delivery too.
    EXPECT_EQ(authorised(sink), false);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos) << log[0];
}

// Inside the private session: a usage alert raised by a refresh of the journal reaches dunst.
TEST(DunstSession, UsageAlertFromTheJournalReachesDunst) {
    if (qEnvironmentVariableIsEmpty(kSessionFlag))
        GTEST_SKIP() << "runs inside the private session that NotificationDesktop starts";
    QProcess dunst;
    dunst.setProcessChannelMode(QProcess::ForwardedChannels);
    dunst.start("dunst", {});
    ASSERT_TRUE(dunst.waitForStarted(5000));
    auto* bus = QDBusConnection::sessionBus().interface();
    const bool serving =
        spinUntil([&] { return bus->isServiceRegistered(DBusNotificationSink::kService).value(); }, 10000);

    if (serving) {
        std::vector<std::string> log;
        DBusNotificationSink sink(QDBusConnection::sessionBus(),
                                  [&](const std::string& line) { log.push_back(line); });
        EXPECT_EQ(authorised(sink), true);
        // The application state on virtual time, 5 minutes after the journal's last reading, refreshing
        // as it does at launch: journal, forecasts, apply, notification service, centre, dunst.
        const Date now = fromUnixSeconds(1'748'855'100); // 2025-06-02 09:05 UTC
        lumetra::testing::AppStateHarness h(now);
        std::filesystem::create_directories(h.home.dataFolder());
        std::filesystem::copy_file(LUMETRA_FIXTURES "/notify/snapshots.ndjson",
                                   h.home.dataFolder() / "snapshots.ndjson");
        TimedNotificationCenter center(h.loop, sink);
        NotificationManager manager(center, h.loop, "UTC");
        h.shape = [&](lumetra::testing::FakeProvider& provider) { provider.healthValue.lastUpdate = now; };
        auto options = h.options();
        options.notifications = &manager;
        auto& state = h.make(std::move(options));
        state.updateSettings([](AppSettings& s) {
            s.enabledProviders = {Provider::codex};
            s.notificationsEnabled = true;
        });
        h.settleIdle();
        ASSERT_TRUE(state.forecast(Provider::codex, WindowKind::fiveHour));
        EXPECT_EQ(state.forecast(Provider::codex, WindowKind::fiveHour)->currentUsedPercent, 72);
        // dunst reads markup, so text that looks like markup is sent escaped and shows as written.
        sink.deliver("Markup", "<b>£50</b> & more");

        std::vector<std::array<QString, 3>> history;
        auto arrives = [&](const std::array<QString, 3>& entry) {
            spinUntil(
                [&] {
                    run("dunstctl", {"close-all"}); // shown notifications enter the history once closed
                    history = dunstHistory();
                    return std::find(history.begin(), history.end(), entry) != history.end();
                },
                10000);
            return std::find(history.begin(), history.end(), entry) != history.end();
        };
        EXPECT_TRUE(arrives({"Lumetra", "Codex 5h usage high", "5h usage is above 70% (now 72%)."}))
            << history.size() << " notifications in the history";
        EXPECT_TRUE(arrives({"Lumetra", "Markup", "&lt;b&gt;£50&lt;/b&gt; &amp; more"}));
        EXPECT_TRUE(log.empty()) << log.front();
    }

    dunst.terminate();
    if (!dunst.waitForFinished(5000)) {
        dunst.kill();
        dunst.waitForFinished();
    }
    ASSERT_TRUE(serving) << "dunst did not take the notification service name";
}
