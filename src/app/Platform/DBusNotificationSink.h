#pragma once

#include "core/Platform/NotificationSink.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumetra {

// Shows notifications through the desktop's notification server (org.freedesktop.Notifications) as
// "Lumetra", title and body only. Nothing waits for the server: every call is asynchronous, and a
// server that is missing or does not answer loses the notification and is logged once until one gets
// through again. The server is never looked up first, because the bus may start it on demand. Main
// thread only.
class DBusNotificationSink final : public NotificationSink {
public:
    using Logger = std::function<void(const std::string&)>;

    // `log` defaults to the application log.
    explicit DBusNotificationSink(QDBusConnection connection = QDBusConnection::sessionBus(),
                                  Logger log = {});
    ~DBusNotificationSink() override;

    void deliver(const std::string& title, const std::string& body) override;
    // Authorised when the server is running or the bus can start it.
    void requestAuthorization(std::function<void(bool authorised)> handler) override;

    // The body as sent: servers that read markup get it escaped, so it shows as written.
    static QString bodyText(const QString& body, bool serverReadsMarkup);

    static constexpr QLatin1StringView kService{"org.freedesktop.Notifications"};
    static constexpr QLatin1StringView kPath{"/org/freedesktop/Notifications"};
    static constexpr QLatin1StringView kAppName{"Lumetra"};
    static constexpr QLatin1StringView kDesktopEntry{"lumetra"};

private:
    enum class Capabilities { unknown, asking, known };

    void askCapabilities();
    void send(const QString& title, const QString& body);
    void failed(const QString& what, const QString& error);

    QDBusConnection m_connection;
    Logger m_log;
    QObject m_context; // owns the calls in flight; their answers are dropped once the sink is gone
    Capabilities m_capabilities = Capabilities::unknown;
    bool m_markup = false;
    // Waiting for the server's capabilities.
    std::vector<std::pair<QString, QString>> m_waiting;
    bool m_failureLogged = false;
};

} // namespace lumetra
