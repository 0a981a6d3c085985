#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace lumetra {

// Alt+Super+G through the XDG desktop portal's GlobalShortcuts, where the desktop offers it (Wayland
// sessions, where no program may grab keys itself): a session, the one shortcut bound in it, and its
// Activated signal. The desktop may ask the user first, or offer another key; a portal without global
// shortcuts leaves the application without a hot key, said once in the log. Main thread only.
class PortalGlobalShortcuts final : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kShortcutId{"open-lumetra"};
    // The hot key in the freedesktop shortcut notation.
    static constexpr QLatin1StringView kPreferredTrigger{"ALT+LOGO+g"};

    explicit PortalGlobalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // The desktop bound the shortcut.
    bool bound() const { return m_bound; }

signals:
    void activated();

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options).
    void shortcutActivated(const QDBusMessage& message);

private:
    // The object path at which the portal answers a request made with `token`.
    QString requestPath(const QString& token) const;
    // Calls `method` on the portal and hears its answer (a Request's Response) in `slot`.
    void request(const QString& method, const QList<QVariant>& arguments, const QString& token,
                 const char* slot);
    void unavailable(const QString& why);

    QDBusConnection m_bus;
    QString m_session;
    bool m_bound = false;
    bool m_failed = false;
};

} // namespace lumetra
