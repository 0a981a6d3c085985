/*
 * Binds one global shortcut through the desktop portal's GlobalShortcuts interface over D-Bus. The
 * constructor subscribes to Activated and sends CreateSession. That call's Response reaches
 * sessionCreated, which sends BindShortcuts, and that Response reaches shortcutsBound, which sets
 * m_bound. request handles the portal's request pattern for both calls: it predicts the Request
 * path, listens there before calling, and moves the listener if the reply names another path.
 * Every failure goes through unavailable, which logs once and makes the later steps do nothing.
 */
#include "app/Platform/PortalGlobalShortcuts.h"

#include "core/Utilities/AppLogger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumetra {

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the entry as a D-Bus struct of a string and a variant map, the (sa{sv}) the method
// expects.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// The reading direction, which registration with qDBusRegisterMetaType also needs.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace lumetra

// Lets QVariant hold the type, which the D-Bus registration and QVariant::fromValue in
// sessionCreated need.
Q_DECLARE_METATYPE(lumetra::PortalShortcut)

namespace lumetra {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// Tokens only need to be unique among this connection's requests.
QString token(const char* what) {
    // The counter is shared by all calls and instances, so tokens never repeat within the process.
    // Example: token("session") then token("bind") give lumetra_session_1 and lumetra_bind_2.
    static int counter = 0;
    return QStringLiteral("lumetra_%1_%2").arg(QLatin1StringView(what)).arg(++counter);
}

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // Registered before BindShortcuts has to marshal the list.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // After this, m_failed is set and no call is ever made.
    if (!m_bus.isConnected()) {
        unavailable(QStringLiteral("there is no session bus"));
        return;
    }
    // Subscribed for the object's whole life; shortcutActivated ignores everything until m_bound
    // is set.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(shortcutActivated(QDBusMessage)));
    const QString requestToken = token("session");
    // session_handle_token names the session, while handle_token names the Request whose Response
    // answers this call.
    request(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("handle_token"), requestToken},
                         {QStringLiteral("session_handle_token"), token("shortcuts")}}},
            requestToken, SLOT(sessionCreated(uint, QVariantMap)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    // Nothing is closed when no session was opened or the bus is gone.
    if (m_session.isEmpty() || !m_bus.isConnected())
        return;
    // Ends the binding on the desktop's side too; nobody waits for the answer.
    m_bus.send(QDBusMessage::createMethodCall(
        kService, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

QString PortalGlobalShortcuts::requestPath(const QString& requestToken) const {
    // Example: the unique name :1.42 becomes 1_42, giving
    // /org/freedesktop/portal/desktop/request/1_42/lumetra_session_1.
    QString sender = m_bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + requestToken;
}

void PortalGlobalShortcuts::request(const QString& method, const QList<QVariant>& arguments,
                                    const QString& requestToken, const char* slot) {
    // Listening before the call: the answer may come before the call's reply does.
    const QString expected = requestPath(requestToken);
    m_bus.connect(kService, expected, QStringLiteral("org.freedesktop.portal.Request"),
                  QStringLiteral("Response"), this, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    // The call is asynchronous, so the constructor and sessionCreated return at once and the rest
    // happens in slots.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const QByteArray slotName(slot);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, expected, slotName, method](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                QDBusPendingReply<QDBusObjectPath> reply = *done;
                // On an error the Response listener is removed so no late signal reaches the slot,
                // and the shortcut is marked unavailable.
                if (reply.isError()) {
                    m_bus.disconnect(kService, expected, QStringLiteral("org.freedesktop.portal.Request"),
                                     QStringLiteral("Response"), this, slotName.constData());
                    unavailable(method + QStringLiteral(" failed: ") + reply.error().message());
                    return;
                }
                // Older portals choose the path themselves.
                const QString path = reply.value().path();
                // When the reply's path differs from the predicted one, the listener moves to the
                // returned path.
                if (path != expected) {
                    m_bus.disconnect(kService, expected, QStringLiteral("org.freedesktop.portal.Request"),
                                     QStringLiteral("Response"), this, slotName.constData());
                    m_bus.connect(kService, path, QStringLiteral("org.freedesktop.portal.Request"),
                                  QStringLiteral("Response"), this, slotName.constData());
                }
            });
}

void PortalGlobalShortcuts::sessionCreated(uint response, const QVariantMap& results) {
    // A repeated Response, or one arriving after a failure, is ignored.
    if (!m_session.isEmpty() || m_failed)
        return;
    // The handle is a string in the documented answer, an object path in some portals.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    m_session = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                    : handle.toString();
    // A non-zero response means failure. m_session is cleared so the destructor does not close a
    // session that never opened.
    if (response != 0 || m_session.isEmpty()) {
        m_session.clear();
        unavailable(QStringLiteral("the desktop opened no shortcut session"));
        return;
    }
    // One shortcut under kShortcutId, carrying a description and kPreferredTrigger as the
    // suggested keys.
    const QList<PortalShortcut> shortcuts{
        {kShortcutId, QVariantMap{{QStringLiteral("description"), QStringLiteral("Open Lumetra")},
                                  {QStringLiteral("preferred_trigger"), QString(kPreferredTrigger)}}}};
    const QString requestToken = token("bind");
    // Arguments follow the method's order: the session as an object path, the shortcuts, an empty
    // parent window id, and the options.
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
             QVariantMap{{QStringLiteral("handle_token"), requestToken}}},
            requestToken, SLOT(shortcutsBound(uint, QVariantMap)));
}

void PortalGlobalShortcuts::shortcutsBound(uint response, const QVariantMap&) {
    if (m_bound || m_failed)
        return;
    // Example: response 1 logs that the desktop declined; 2 or any other non-zero value logs that
    // it did not bind.
    if (response != 0) {
        unavailable(response == 1 ? QStringLiteral("the desktop declined the shortcut")
                                  : QStringLiteral("the desktop did not bind the shortcut"));
        return;
    }
    m_bound = true;
    AppLogger::shared().info("Global hot key bound through the desktop portal");
}

void PortalGlobalShortcuts::shortcutActivated(const QDBusMessage& message) {
    // The signal goes to every client of the portal; only our session's shortcut is ours.
    const QList<QVariant> arguments = message.arguments();
    // No activation counts before binding, and the first argument must be an object path.
    if (!m_bound || arguments.size() < 2 || arguments[0].userType() != qMetaTypeId<QDBusObjectPath>())
        return;
    // Compares that path with m_session and the second argument with kShortcutId.
    if (arguments[0].value<QDBusObjectPath>().path() != m_session || arguments[1].toString() != kShortcutId)
        return;
    emit activated();
}

void PortalGlobalShortcuts::unavailable(const QString& why) {
    // std::exchange sets m_failed and returns its old value, so only the first reason is logged;
    // sessionCreated and shortcutsBound then return early.
    if (std::exchange(m_failed, true))
        return;
    AppLogger::shared().info("Global hot key unavailable: " + why.toStdString());
}

} // namespace lumetra
