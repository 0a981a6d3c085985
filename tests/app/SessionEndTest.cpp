#include "ChildApp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

#include <csignal>

using lumetra::testing::ChildApp;

// The session ends the application with a signal (SIGTERM at logout): it ends as a quit does, and the
// Codex app-server it started does not live on without it.

namespace {

// Whether `pid` names a process that still runs (a zombie has ended).
bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

} // namespace

TEST(SessionEnd, ASignalEndsTheApplicationAsAQuitAndStopsItsCodexChild) {
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 runs the stand-in Codex app-server";
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        ChildApp app;
        const QString pids = app.home() + QStringLiteral("/codex.pids");
        app.environment().insert(QStringLiteral("PATH"),
                                 QStringLiteral(LUMETRA_SOURCE_DIR "/tests/fixtures/fake-codex:") +
                                     app.environment().value(QStringLiteral("PATH")));
        app.environment().insert(QStringLiteral("FAKE_CODEX_PIDS"), pids);
        auto process = app.start({});
        qint64 child = 0;
        ASSERT_TRUE(ChildApp::waitFor([&] {
            QFile file(pids);
            child = file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
            return child > 0 && app.readLog().contains("Launch finished");
        })) << app.readLog().toStdString();
        ASSERT_TRUE(running(child));

        ::kill(pid_t(process->processId()), signal);
        ASSERT_TRUE(process->waitForFinished(15000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        EXPECT_TRUE(ChildApp::waitFor([&] { return !running(child); }, 10000))
            << "the Codex app-server outlived the application";
        EXPECT_TRUE(app.readLog().contains(QByteArray("Ending on signal ") + QByteArray::number(signal)))
            << app.readLog().toStdString();
    }
}
