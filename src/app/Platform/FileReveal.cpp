/*
 * Shows a file the application wrote by asking the file manager over D-Bus to select it. When that
 * fails, it opens the file's folder with an opener instead. reveal builds a finish callback that
 * logs a failure, calls the caller's done and emits revealed. That callback goes either to the
 * D-Bus answer handler or, without a bus connection, straight to the opener. By default the opener
 * is runOpener, which starts xdg-open and reports through whichever of its exit or start-failure
 * signals comes first.
 */
#include "app/Platform/FileReveal.h"

#include "core/Utilities/AppLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace lumetra {

namespace {

// Runs the desktop's opener on the folder. It exits 0 once a handler took the folder and non-zero when it
// found none; a handler that stays in the foreground keeps it running, which counts as shown.
void runOpener(const QUrl& folder, std::function<void(bool)> done) {
    auto* opener = new QProcess;
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Both handlers share this, so whichever fires first takes the callback with std::exchange and
    // the other finds it empty; done is answered once.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, answer](int code, QProcess::ExitStatus status) {
                         // deleteLater rather than delete, since the process is still emitting
                         // this signal.
                         opener->deleteLater();
                         if (*answer)
                             std::exchange(*answer, nullptr)(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, answer](QProcess::ProcessError error) {
                         // Other errors are left to finished; only a failed start ends without
                         // finished being emitted.
                         if (error != QProcess::FailedToStart)
                             return;
                         opener->deleteLater();
                         if (*answer)
                             std::exchange(*answer, nullptr)(false);
                     });
    // xdg-open gets the folder as a local path, not as a URL.
    opener->start(QStringLiteral("xdg-open"), {folder.toLocalFile()});
}

} // namespace

FileReveal::FileReveal(QDBusConnection connection, OpenFolder openFolder, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_openFolder(std::move(openFolder)) {
    if (!m_openFolder)
        m_openFolder = runOpener;
}

void FileReveal::reveal(const std::filesystem::path& file, std::function<void(bool shown)> done) {
    const QString path = QString::fromStdString(file.string());
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
    // The opener may answer after this object is gone.
    auto finish = [self = QPointer<FileReveal>(this), file, done = std::move(done)](bool shown) {
        if (!shown)
            AppLogger::shared().info("Could not show " + file.string() + " in a file manager");
        if (done)
            done(shown);
        if (self)
            emit self->revealed(shown);
    };
    // Without a bus the file manager cannot be asked, so the folder is opened directly.
    if (!m_connection.isConnected()) {
        m_openFolder(folder, std::move(finish));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder, finish = std::move(finish)](QDBusPendingCallWatcher* answered) mutable {
                answered->deleteLater();
                // Any error reply, such as no file manager owning the name, falls back to the
                // folder. Any other reply counts as shown.
                if (answered->isError())
                    m_openFolder(folder, std::move(finish));
                else
                    finish(true);
            });
}

} // namespace lumetra
