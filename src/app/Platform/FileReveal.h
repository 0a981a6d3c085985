#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace lumetra {

// Shows a file the application wrote: selected in the desktop's file manager through
// org.freedesktop.FileManager1.ShowItems, or, when no file manager answers, its folder opened with the
// desktop's opener (xdg-open). Nothing waits for the bus or the opener. Main thread only.
class FileReveal final : public QObject {
    Q_OBJECT
public:
    // Opens `folder` and answers, once, whether that worked.
    using OpenFolder = std::function<void(const QUrl& folder, std::function<void(bool opened)> done)>;

    // `openFolder` defaults to running xdg-open on the folder.
    explicit FileReveal(QDBusConnection connection = QDBusConnection::sessionBus(),
                        OpenFolder openFolder = {}, QObject* parent = nullptr);

    // `done`, when given, hears whether the file or its folder was shown.
    void reveal(const std::filesystem::path& file, std::function<void(bool shown)> done = {});

    static constexpr QLatin1StringView kService{"org.freedesktop.FileManager1"};
    static constexpr QLatin1StringView kPath{"/org/freedesktop/FileManager1"};

signals:
    // One reveal is over: the file manager answered, or the folder was opened instead, or neither worked.
    void revealed(bool shown);

private:
    QDBusConnection m_connection;
    OpenFolder m_openFolder;
};

} // namespace lumetra
