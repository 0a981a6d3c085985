#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

namespace lumetra::testing {

// trayer, the XEmbed tray panel, on `display` with `arguments`; ended with the test. It is kept off the
// session bus.
class Trayer {
public:
    Trayer(const QString& display, QStringList arguments) : m_arguments(std::move(arguments)) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Trayer() {
        m_process.terminate();
        m_process.waitForFinished();
    }
    Trayer(const Trayer&) = delete;
    Trayer& operator=(const Trayer&) = delete;

    // Docked along the top edge at the right, `panel` pixels high and tinted `tint` ("0xd8d8d8").
    static QStringList topRightPanel(int panel, const char* tint) {
        return {QStringLiteral("--edge"),        QStringLiteral("top"),
                QStringLiteral("--align"),       QStringLiteral("right"),
                QStringLiteral("--widthtype"),   QStringLiteral("request"),
                QStringLiteral("--height"),      QString::number(panel),
                QStringLiteral("--tint"),        QString::fromLatin1(tint),
                QStringLiteral("--transparent"), QStringLiteral("true"),
                QStringLiteral("--alpha"),       QStringLiteral("0")};
    }

    bool start() {
        m_process.start(QStringLiteral("trayer"), m_arguments);
        return m_process.waitForStarted();
    }
    // The tray comes up as the application does (as panels do at login). A trayer that could not reach
    // the display (it says so and ends) is started again: without a tray the checks mean nothing.
    void restartIfEnded() {
        if (m_process.waitForFinished(0))
            start();
    }

private:
    QProcess m_process;
    QStringList m_arguments;
};

} // namespace lumetra::testing
