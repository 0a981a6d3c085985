#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QMenu;

namespace lumetra {

// The desktop's tray, as the status item controller uses it. The real one is a QSystemTrayIcon; tests
// put a fake in its place.
class TrayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // One image per size, each drawn for its size; the host picks the one that fits its panel.
    virtual void setIcon(const std::vector<QImage>& images) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Set once; the host shows it on a right click.
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    // Where the icon is on the screen, when the host says (XEmbed does, StatusNotifierItem does not).
    virtual std::optional<QRect> geometry() const = 0;

signals:
    // A left click on the icon.
    void clicked();
    // The desktop's tray appeared anew (it started, or restarted), and the host is about to show the icon
    // in it. Showing it closes an open popup.
    void trayChanging();
};

} // namespace lumetra
