#pragma once

#include "app/Tray/TrayHost.h"

#include <QSystemTrayIcon>

namespace lumetra {

// The tray item through Qt: a StatusNotifierItem when a watcher runs, else an XEmbed icon.
class SystemTrayHost final : public TrayHost {
    Q_OBJECT
public:
    explicit SystemTrayHost(QObject* parent = nullptr);

    // Whether the desktop has a tray to show an icon in now.
    static bool available();

    void setIcon(const std::vector<QImage>& images) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;
    void show() override;
    std::optional<QRect> geometry() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSystemTrayIcon m_icon;
};

} // namespace lumetra
