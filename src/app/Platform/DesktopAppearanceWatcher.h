#pragma once

#include "app/Platform/DesktopAppearance.h"

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;
class QDBusVariant;

namespace lumetra {

// Keeps the desktop's appearance current while the application runs: reads the settings portal at start,
// then follows its SettingChanged signal, and reads it whole again when a portal starts later (one that
// the bus starts on demand may miss the first read). Without a portal it keeps what it read. Main thread.
class DesktopAppearanceWatcher final : public QObject {
    Q_OBJECT
public:
    explicit DesktopAppearanceWatcher(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);

    const DesktopAppearance& appearance() const { return m_appearance; }

signals:
    // The appearance differs from the last one told.
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(const DesktopAppearance::PortalSettings& settings);

    QDBusConnection m_bus;
    DesktopAppearance::PortalSettings m_settings;
    DesktopAppearance m_appearance;
    QDBusServiceWatcher* m_portalWatcher; // a child
};

} // namespace lumetra
