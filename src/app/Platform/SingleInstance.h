#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace lumetra {

// One running copy per user: the first copy listens on a local socket named after the application id;
// a later launch hands its open request (with the desktop's activation token, if any) to it and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* applicationId = "app.lumetra.Lumetra";

    // `socketPath` defaults to the application id in the user's runtime folder.
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    static QString defaultSocketPath();

    // Asks a running copy to open. True when one was there and took the request.
    bool handOver(const QByteArray& activationToken, int timeoutMs = 2000) const;
    // Starts listening, replacing a socket that no copy answers on. False when that fails.
    bool listen();
    QString errorString() const { return m_server.errorString(); }

signals:
    void openRequested(const QByteArray& activationToken);

private:
    void accept();

    QString m_socketPath;
    QLocalServer m_server;
};

} // namespace lumetra
