#include "app/Platform/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace lumetra {

namespace {

constexpr QByteArrayView openVerb = "open";
constexpr QByteArrayView answer = "ok\n";
// A request is one short line; anything longer is not one of ours.
constexpr qint64 maxRequest = 4096;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {
    // No socket options: with them Qt renames its socket over an existing one, which would take the name
    // from a running copy. The runtime folder is the user's own (mode 0700), so others cannot connect.
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultSocketPath() {
    // $XDG_RUNTIME_DIR, or a private folder Qt makes when it is missing or unsafe.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QString::fromLatin1(applicationId));
}

bool SingleInstance::handOver(const QByteArray& activationToken, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray request = openVerb.toByteArray();
    if (!activationToken.isEmpty())
        request += ' ' + activationToken.left(maxRequest / 2).replace('\n', ' ');
    socket.write(request + '\n');
    socket.waitForBytesWritten(timeoutMs);
    // The answer only tells that the request arrived; the copy that answered the connection is there
    // either way, so this launch ends whatever comes back.
    socket.waitForReadyRead(timeoutMs);
    return true;
}

bool SingleInstance::listen() {
    if (m_server.listen(m_socketPath))
        return true;
    if (m_server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A socket file nobody answers on is left from a copy that crashed.
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequest)
                    socket->abort();
                return;
            }
            QByteArray line = socket->readLine(maxRequest).trimmed();
            socket->write(answer.data(), answer.size());
            socket->disconnectFromServer();
            if (line == openVerb)
                emit openRequested({});
            else if (line.startsWith(openVerb.toByteArray() + ' '))
                emit openRequested(line.mid(openVerb.size() + 1));
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        // The request may have arrived with the connection.
        handle();
    }
}

} // namespace lumetra
