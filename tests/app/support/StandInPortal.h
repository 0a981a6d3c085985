#pragma once

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <utility>
#include <vector>

namespace lumetra::testing {

// Waits for `done` while this process's stand-ins answer; the time it took, or -1 on a time-out.
inline qint64 spinUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    // The timer starts before the first check, so a condition that already holds returns about 0
    // without pumping any events.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return -1;
        // Each pass handles events for at most 20 ms, so the time-out is checked about every 20 ms
        // and can be overrun by roughly one slice.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return elapsed.elapsed();
}

// The XDG desktop portal of a desktop, as far as the application uses it, on a test's bus: the settings
// (the values the test puts in `settings`, changed through `changeSetting`) and, when `globalShortcuts`,
// the global shortcuts (sessions and bindings recorded, `activate` presses a bound one). It answers at
// once, and only while the test's event loop runs. Call `serve` to put it on a bus.
class StandInPortal final : public QDBusVirtualObject {
public:
    // The bus name claimed by serve.
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    // The object path this object is registered at; request and session handles are built under
    // it.
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";

    // One shortcut from a BindShortcuts call: the session it was bound in, its id, and its
    // properties as sent.
    struct Binding {
        QString session;
        QString id;
        QVariantMap properties;
    };

    // With globalShortcuts false, GlobalShortcuts calls get the same UnknownMethod error as any
    // unknown interface.
    explicit StandInPortal(bool globalShortcuts) : m_globalShortcuts(globalShortcuts) {}

    // The connection is kept for the signals that changeSetting and activate send. The name is
    // taken only if registering the object succeeded, because && stops at the first failure.
    bool serve(QDBusConnection connection) {
        m_connection = connection;
        return connection.registerVirtualObject(QString::fromLatin1(kPath), this) &&
               connection.registerService(QString::fromLatin1(kService));
    }

    // Stored under "group/key", the key that readSetting builds; a later value replaces an earlier
    // one, and no signal is sent.
    void setSetting(const QString& group, const QString& key, const QVariant& value) {
        QMutexLocker lock(&m_mutex);
        m_settings[group + QLatin1Char('/') + key] = value;
    }
    // Stores the value and says so with SettingChanged, as a portal does.
    void changeSetting(const QString& group, const QString& key, const QVariant& value) {
        setSetting(group, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // SettingChanged carries the namespace, the key and the value wrapped once in a variant.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }
    // Presses the shortcut `id` of the last session bound.
    void activate(const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        // The arguments are the session handle, the shortcut id, a fixed timestamp of 1234 and
        // empty options. Before any CreateSession, lastSession is empty and so is the path.
        signal << QVariant::fromValue(QDBusObjectPath(lastSession())) << id << quint64(1234) << QVariantMap();
        m_connection.send(signal);
    }

    // The accessors return copies taken under the mutex that handleMessage also holds while
    // recording.
    QStringList sessions() const {
        QMutexLocker lock(&m_mutex);
        return m_sessions;
    }
    std::vector<Binding> bindings() const {
        QMutexLocker lock(&m_mutex);
        return m_bindings;
    }
    QString lastSession() const {
        QMutexLocker lock(&m_mutex);
        return m_sessions.isEmpty() ? QString() : m_sessions.last();
    }

    QString introspect(const QString&) const override { return {}; }

    // Every member of the Settings interface goes to readSetting. Every path returns true, so each
    // message counts as handled, and unknown interfaces get an error reply instead.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString interface = message.interface();
        if (interface == QStringLiteral("org.freedesktop.portal.Settings"))
            return readSetting(message, connection);
        if (interface == QStringLiteral("org.freedesktop.portal.GlobalShortcuts") && m_globalShortcuts)
            return shortcuts(message, connection);
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 QStringLiteral("No such interface")));
        return true;
    }

private:
    bool readSetting(const QDBusMessage& message, const QDBusConnection& connection) {
        // The first two arguments, namespace and key, are joined with '/' exactly as setSetting
        // joins them.
        const QString key = message.arguments().value(0).toString() + QLatin1Char('/') +
                            message.arguments().value(1).toString();
        QVariant value;
        {
            QMutexLocker lock(&m_mutex);
            value = m_settings.value(key);
        }
        // An unknown setting gets the portal's NotFound error, not an empty value.
        if (!value.isValid()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        // Read wraps the value twice, ReadOne once.
        QVariant reply = QVariant::fromValue(QDBusVariant(value));
        // For a stored value 1, ReadOne replies v(1) and Read replies v(v(1)).
        if (message.member() == QStringLiteral("Read"))
            reply = QVariant::fromValue(QDBusVariant(reply));
        connection.send(message.createReply(reply));
        return true;
    }

    // Turns a unique name such as ":1.42" into "1_42": it drops the first character and replaces
    // dots with underscores, the form used in request and session paths.
    static QString sender(const QDBusMessage& message) {
        QString name = message.service();
        name.remove(0, 1);
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
        return name;
    }

    // Answers the call with its request's path, then the request's Response.
    void respond(const QDBusMessage& message, const QDBusConnection& connection, const QString& token,
                 const QVariantMap& results) {
        // For example, kPath + "/request/1_42/" followed by the caller's handle_token.
        const QString request = QString::fromLatin1(kPath) + QStringLiteral("/request/") + sender(message) +
                                QLatin1Char('/') + token;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // Response code 0 is the portal's success code; results holds the method's output.
        response << 0u << results;
        connection.send(response);
    }

    bool shortcuts(const QDBusMessage& message, const QDBusConnection& connection) {
        if (message.member() == QStringLiteral("CreateSession")) {
            // The only argument of CreateSession is its options map; the session path ends in the
            // caller's session_handle_token.
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            const QString session = QString::fromLatin1(kPath) + QStringLiteral("/session/") +
                                    sender(message) + QLatin1Char('/') +
                                    options.value(QStringLiteral("session_handle_token")).toString();
            {
                QMutexLocker lock(&m_mutex);
                // Appended, so lastSession, and with it activate, uses the newest session.
                m_sessions << session;
            }
            respond(message, connection, options.value(QStringLiteral("handle_token")).toString(),
                    {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (message.member() == QStringLiteral("BindShortcuts")) {
            // The arguments are the session handle, an array of (id, properties) structures, and
            // at index 3 the options map holding handle_token.
            const QString session = qdbus_cast<QDBusObjectPath>(message.arguments().value(0)).path();
            std::vector<Binding> bound;
            const auto list = message.arguments().value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                // Each binding is tagged with the session named in the call.
                Binding binding{session, {}, {}};
                list.beginStructure();
                list >> binding.id >> binding.properties;
                list.endStructure();
                bound.push_back(std::move(binding));
            }
            list.endArray();
            {
                QMutexLocker lock(&m_mutex);
                // Bindings build up across calls: an id bound again is stored a second time, not
                // replaced.
                m_bindings.insert(m_bindings.end(), bound.begin(), bound.end());
            }
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(3));
            respond(message, connection, options.value(QStringLiteral("handle_token")).toString(), {});
            return true;
        }
        // Any other GlobalShortcuts member gets UnknownMethod, with the member name as the
        // message.
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 message.member()));
        return true;
    }

    const bool m_globalShortcuts;
    QDBusConnection m_connection{QString()};
    // Guards m_settings, m_sessions and m_bindings; it is mutable so the const accessors can lock
    // it.
    mutable QMutex m_mutex;
    QMap<QString, QVariant> m_settings;
    QStringList m_sessions;
    std::vector<Binding> m_bindings;
};

// A notification server on a test's bus that keeps what it is sent: register it at
// "/org/freedesktop/Notifications" and take the name "org.freedesktop.Notifications".
class StandInNotifications final : public QDBusVirtualObject {
public:
    struct Sent {
        QString app;
        QString summary;
        QString body;
    };

    bool serve(QDBusConnection connection) {
        return connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
               connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    std::vector<Sent> sent() const {
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("GetCapabilities")) {
            // Advertises only the "body" capability.
            connection.send(message.createReply(QStringList{QStringLiteral("body")}));
            return true;
        }
        if (message.member() == QStringLiteral("Notify")) {
            const auto arguments = message.arguments();
            {
                QMutexLocker lock(&m_mutex);
                // Notify's arguments are app_name, replaces_id, app_icon, summary, body and so on;
                // indices 0, 3 and 4 pick out app, summary and body.
                m_sent.push_back({arguments.value(0).toString(), arguments.value(3).toString(),
                                  arguments.value(4).toString()});
            }
            // The notification id is the count recorded so far, so the first notification gets 1
            // and the second 2.
            connection.send(message.createReply(QVariant::fromValue(uint(m_sent.size()))));
            return true;
        }
        if (message.member() == QStringLiteral("GetServerInformation")) {
            connection.send(
                message.createReply(QVariantList{QStringLiteral("stand-in"), QStringLiteral("test"),
                                                 QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        // Other members are reported as not handled.
        return false;
    }

private:
    mutable QMutex m_mutex;
    std::vector<Sent> m_sent;
};

} // namespace lumetra::testing
