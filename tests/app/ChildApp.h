#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace lumetra::testing {

// Runs the real `lumetra` as a child with its own HOME and runtime folder, so copies started by one test
// find each other and nothing else.
class ChildApp {
public:
    explicit ChildApp(const QString& platform = QStringLiteral("offscreen")) {
        QDir(m_root.path()).mkpath(QStringLiteral("home"));
        QDir(m_root.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(runtimeFolder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), home());
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // No copy started by a test reaches the network: every provider host is a closed local port.
        for (const char* host : {"LUMETRA_CLAUDE_API_BASE", "LUMETRA_CHATGPT_API_BASE",
                                 "LUMETRA_GITHUB_API_BASE", "LUMETRA_GROK_API_BASE", "LUMETRA_SITE_BASE"})
            m_environment.insert(QString::fromLatin1(host), QStringLiteral("http://127.0.0.1:9"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
            m_environment.remove(QString::fromLatin1(name));
    }

    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString runtimeFolder() const { return m_root.filePath(QStringLiteral("run")); }
    QString socket() const { return runtimeFolder() + QStringLiteral("/app.lumetra.Lumetra"); }
    QString log() const { return home() + QStringLiteral("/.local/share/Lumetra/logs/app.log"); }
    QProcessEnvironment& environment() { return m_environment; }

    // How a copy is started, beyond its arguments.
    struct StartOptions {
        // Where its standard error goes; empty: to the test's.
        QString errorFile;
        // A command that runs it, such as a switch to another user; empty: none.
        QStringList prefix;
        // The program to start; empty: the one built.
        QString program;
    };

    // Starts a copy; it is ended when the last holder lets go.
    std::shared_ptr<QProcess> start(const QStringList& arguments, const StartOptions& options = {}) const {
        std::shared_ptr<QProcess> process(new QProcess, [](QProcess* p) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        });
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!options.errorFile.isEmpty()) {
            process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
            process->setStandardErrorFile(options.errorFile);
        }
        QStringList command = options.prefix;
        command << (options.program.isEmpty() ? QStringLiteral(LUMETRA_BINARY) : options.program)
                << arguments;
        process->start(command.takeFirst(), command);
        process->waitForStarted();
        return process;
    }

    // Generous: a child app on a loaded machine can take seconds to start and paint; success returns at once.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > timeoutMs)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Settings the copies start with.
    bool writeSettings(const QByteArray& json) const {
        const QString folder = home() + QStringLiteral("/.local/share/Lumetra");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/settings.json"));
        return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
    }

    QByteArray readLog() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
};

} // namespace lumetra::testing
