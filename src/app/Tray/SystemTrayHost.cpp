#include "app/Tray/SystemTrayHost.h"

#include <QIcon>
#include <QPixmap>

namespace lumetra {

SystemTrayHost::SystemTrayHost(QObject* parent) : TrayHost(parent) {
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu is the host's to show; a double click already arrived as a click.
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
}

bool SystemTrayHost::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayHost::setIcon(const std::vector<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    m_icon.setIcon(icon);
}

void SystemTrayHost::setToolTip(const QString& text) {
    m_icon.setToolTip(text);
}

void SystemTrayHost::setContextMenu(QMenu* menu) {
    m_icon.setContextMenu(menu);
}

void SystemTrayHost::show() {
    m_icon.show();
}

std::optional<QRect> SystemTrayHost::geometry() const {
    const QRect rect = m_icon.geometry();
    if (!rect.isValid() || rect.isEmpty())
        return std::nullopt;
    return rect;
}

} // namespace lumetra
