#include "app/Tray/SystemTrayHost.h"

#include "app/Platform/X11Selection.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>

namespace lumetra {

namespace {

// Whether a StatusNotifier host has told the watcher it shows items.
bool statusNotifierHostRegistered() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierWatcher")
         << QStringLiteral("IsStatusNotifierHostRegistered");
    call.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

} // namespace

SystemTrayHost::SystemTrayHost(QObject* parent) : TrayHost(parent) {
    // On X11 the platform announces a new tray manager, and Qt's icon answers by showing a new icon window,
    // which closes an open popup. Connected before the icon first shows (and connects), this hears of it
    // first. The platform's interface is a plain QObject underneath; its header is not public.
    auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SIGNAL(trayChanging()));
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu is the host's to show; a double click arrives as two clicks (see eventFilter).
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
    qApp->installEventFilter(this);
}

bool SystemTrayHost::eventFilter(QObject* watched, QEvent* event) {
    // Qt's XEmbed icon gets the second of two quick presses as a double click, which opens no menu and is
    // no click: a right click just after the menu or the popover closed by a key would do nothing. Each
    // press on the icon is handed on as the press it is.
    if (event->type() != QEvent::MouseButtonDblClick || !watched->inherits("QSystemTrayIconSys"))
        return false;
    const auto* click = static_cast<QMouseEvent*>(event);
    QMouseEvent press(QEvent::MouseButtonPress, click->position(), click->scenePosition(),
                      click->globalPosition(), click->button(), click->buttons(), click->modifiers(),
                      click->pointingDevice());
    QCoreApplication::sendEvent(watched, &press);
    return true;
}

bool SystemTrayHost::available() {
    // Qt looks for a StatusNotifier host once per process and keeps that first answer: asked while the
    // panel is still starting (an application started at login), it would never show the item in the
    // panel that comes up a moment later. So Qt is asked only once a tray of either kind is there.
    if (!statusNotifierHostRegistered() && !X11Selection::owned("_NET_SYSTEM_TRAY_S0"))
        return false;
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
