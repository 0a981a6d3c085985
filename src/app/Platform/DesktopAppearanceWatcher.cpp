#include "app/Platform/DesktopAppearanceWatcher.h"

#include "core/Utilities/AppLogger.h"

#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace lumetra {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");

} // namespace

DesktopAppearanceWatcher::DesktopAppearanceWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_settings(DesktopAppearance::readPortal(m_bus)),
      m_appearance(DesktopAppearance::fromPortal(m_settings)) {
    // Qt finds the slot's QDBusVariant by name, and fails to connect while no reply has registered that
    // type yet, as when no portal answered the first read.
    qRegisterMetaType<QDBusVariant>();
    // By the portal's well-known name: the bus routes the signal of whichever process owns it, now or later.
    m_bus.connect(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                  QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
    m_portalWatcher =
        new QDBusServiceWatcher(kPortalService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_portalWatcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { apply(DesktopAppearance::readPortal(m_bus)); });
}

void DesktopAppearanceWatcher::settingChanged(const QString& group, const QString& key,
                                              const QDBusVariant& value) {
    apply(m_settings.changed(group, key, value.variant()));
}

void DesktopAppearanceWatcher::apply(const DesktopAppearance::PortalSettings& settings) {
    m_settings = settings;
    const DesktopAppearance appearance = DesktopAppearance::fromPortal(m_settings);
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    AppLogger::shared().info(std::string("The desktop's appearance changed: ") +
                             (m_appearance.darkPanel ? "dark" : "light") +
                             (m_appearance.reduceMotion ? ", reduced motion" : ""));
    emit changed();
}

} // namespace lumetra
