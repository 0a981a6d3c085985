#include "app/Platform/FileReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QString>
#include <QStringList>

#include <utility>

namespace lumetra {

FileReveal::FileReveal(QDBusConnection connection, OpenFolder openFolder, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_openFolder(std::move(openFolder)) {
    if (!m_openFolder)
        m_openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
}

void FileReveal::reveal(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
    if (!m_connection.isConnected()) {
        m_openFolder(folder);
        emit revealed();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (done->isError())
            m_openFolder(folder);
        emit revealed();
    });
}

} // namespace lumetra
