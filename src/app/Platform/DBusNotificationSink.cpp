/*
 * Sends desktop notifications over D-Bus without blocking. The first deliver queues its message
 * and asks the server for its capabilities. When they arrive, the queue is sent, with bodies
 * escaped if the server reads markup, and later messages go straight out. A failed call resets the
 * capability state to unknown so the next deliver asks again, and a failure is logged only once
 * until a notification gets through. Every answer is bound to m_context, so answers that arrive
 * after the sink is destroyed are dropped.
 */
#include "app/Platform/DBusNotificationSink.h"

#include "core/Utilities/AppLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace lumetra {

namespace {

// An unanswered call gives up after this long; nothing waits for it meanwhile.
constexpr int kCallTimeoutMs = 10000;

// The watcher is parented to context, so destroying context also discards watchers of unanswered
// calls, and deleteLater frees each watcher after its handler has run.
template <typename Handler>
void whenAnswered(QObject* context, const QDBusPendingCall& call, Handler handler) {
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [handler = std::move(handler)](QDBusPendingCallWatcher* done) {
                         handler(*done);
                         done->deleteLater();
                     });
}

// Builds a call on the bus daemon itself, such as NameHasOwner, not on the notification server.
QDBusMessage busCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

} // namespace

DBusNotificationSink::DBusNotificationSink(QDBusConnection connection, Logger log)
    : m_connection(std::move(connection)), m_log(std::move(log)) {
    // An empty Logger falls back to the application log's warnings, so m_log can always be called.
    if (!m_log)
        m_log = [](const std::string& line) { AppLogger::shared().warn(line); };
}

DBusNotificationSink::~DBusNotificationSink() = default;

QString DBusNotificationSink::bodyText(const QString& body, bool serverReadsMarkup) {
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

void DBusNotificationSink::deliver(const std::string& title, const std::string& body) {
    const QString qtitle = QString::fromStdString(title), qbody = QString::fromStdString(body);
    // Taken only once the capabilities have arrived, so the markup choice is already settled.
    if (m_capabilities == Capabilities::known)
        return send(qtitle, qbody);
    // Whether the body is read as markup is only known once the server has said so.
    m_waiting.emplace_back(qtitle, qbody);
    // While a request is out, further messages only join the queue, so one capabilities call
    // serves them all.
    if (m_capabilities == Capabilities::unknown)
        askCapabilities();
}

void DBusNotificationSink::askCapabilities() {
    m_capabilities = Capabilities::asking;
    const auto message =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    whenAnswered(&m_context, m_connection.asyncCall(message, kCallTimeoutMs),
                 [this](QDBusPendingCallWatcher& call) {
                     QDBusPendingReply<QStringList> reply = call;
                     // The queue is taken out before the reply is checked, so on an error the
                     // queued messages are dropped, not kept for the next request.
                     auto waiting = std::exchange(m_waiting, {});
                     if (reply.isError()) {
                         // Asked again with the next notification: the server may have started by then.
                         m_capabilities = Capabilities::unknown;
                         failed(QStringLiteral("The notification server did not answer"),
                                reply.error().name() + QStringLiteral(": ") + reply.error().message());
                         return;
                     }
                     m_capabilities = Capabilities::known;
                     // Only the presence of "body-markup" in the list matters; every other
                     // capability is ignored.
                     m_markup = reply.value().contains(QStringLiteral("body-markup"));
                     for (const auto& [title, body] : waiting)
                         send(title, body);
                 });
}

void DBusNotificationSink::send(const QString& title, const QString& body) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString(kDesktopEntry));
    // Notify's arguments in order: app name, replaces id 0 for a new notification, empty icon,
    // summary, body, no actions, hints, and timeout -1 for the server's default.
    message << QString(kAppName) << uint(0) << QString() << title << bodyText(body, m_markup) << QStringList()
            << hints << int(-1);
    whenAnswered(&m_context, m_connection.asyncCall(message, kCallTimeoutMs),
                 [this](QDBusPendingCallWatcher& call) {
                     if (call.isError()) {
                         m_capabilities = Capabilities::unknown; // it may be another server when it returns
                         failed(QStringLiteral("A notification could not be shown"),
                                call.error().name() + QStringLiteral(": ") + call.error().message());
                     } else {
                         // A success re-arms logging, so the next failure after it is logged
                         // again.
                         m_failureLogged = false;
                     }
                 });
}

void DBusNotificationSink::failed(const QString& what, const QString& error) {
    // Only the first failure in a row is logged; a successful Notify clears the flag.
    if (m_failureLogged)
        return;
    m_failureLogged = true;
    m_log((what + QStringLiteral(" (") + error + QStringLiteral(")")).toStdString());
}

void DBusNotificationSink::requestAuthorization(std::function<void(bool)> handler) {
    auto hasOwner = busCall("NameHasOwner");
    hasOwner << QString(kService);
    whenAnswered(&m_context, m_connection.asyncCall(hasOwner, kCallTimeoutMs),
                 [this, handler](QDBusPendingCallWatcher& call) {
                     QDBusPendingReply<bool> owned = call;
                     // A running owner is enough. Otherwise, or if the query fails, the bus is
                     // asked whether it can start the service.
                     if (!owned.isError() && owned.value())
                         return handler(true);
                     whenAnswered(&m_context,
                                  m_connection.asyncCall(busCall("ListActivatableNames"), kCallTimeoutMs),
                                  [handler](QDBusPendingCallWatcher& names) {
                                      QDBusPendingReply<QStringList> list = names;
                                      // An error in the listing counts as not authorised.
                                      handler(!list.isError() && list.value().contains(kService));
                                  });
                 });
}

} // namespace lumetra
