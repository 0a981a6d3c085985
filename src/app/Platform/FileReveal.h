#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace lumetra {

// Shows a file the application wrote: selected in the desktop's file manager through
// org.freedesktop.FileManager1.ShowItems, or, when no file manager answers, its folder opened with the
// desktop's default handler. Nothing waits for the bus. Main thread only.
class FileReveal final : public QObject {
    Q_OBJECT
public:
    using OpenFolder = std::function<void(const QUrl& folder)>;

    // `openFolder` defaults to QDesktopServices::openUrl.
    explicit FileReveal(QDBusConnection connection = QDBusConnection::sessionBus(),
                        OpenFolder openFolder = {}, QObject* parent = nullptr);

    void reveal(const std::filesystem::path& file);

    static constexpr QLatin1StringView kService{"org.freedesktop.FileManager1"};
    static constexpr QLatin1StringView kPath{"/org/freedesktop/FileManager1"};

signals:
    // One reveal is over: the file manager answered, or the folder was opened instead.
    void revealed();

private:
    QDBusConnection m_connection;
    OpenFolder m_openFolder;
};

} // namespace lumetra
