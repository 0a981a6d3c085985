/*
 * Registers Alt+Super+G as a key for the whole desktop. On X11, grab finds the key code that types
 * g and grabs it on the root window under each NumLock and CapsLock combination. It then installs
 * this object as a native event filter that turns matching presses into activated. Outside X11 it
 * creates a PortalGlobalShortcuts child and forwards that child's activated signal instead.
 * registered reports either path, and the destructor releases an X11 grab through ungrab.
 */
#include "app/Platform/GlobalHotKey.h"

#include "app/Platform/PortalGlobalShortcuts.h"
#include "core/Utilities/AppLogger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace lumetra {

namespace {

constexpr xcb_keysym_t kKeysymG = 0x0067;                             // XK_g
constexpr std::uint16_t kModifiers = XCB_MOD_MASK_1 | XCB_MOD_MASK_4; // Alt, Super
// NumLock (Mod2) and CapsLock must not stop the key.
constexpr std::array<std::uint16_t, 4> kIgnored{0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK,
                                                XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

// Gives null on every platform other than xcb; grab takes that as the cue to use the portal.
xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// xcb replies and errors are malloc'd and must be freed by the caller; this owns them with
// std::free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The first key code that types `keysym` in any column of the keyboard map.
std::uint8_t keycodeFor(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto first = setup->min_keycode;
    // X key codes fit in a byte. Example: min 8 and max 255 give a count of 248.
    const auto count = std::uint8_t(setup->max_keycode - first + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count),
                                       nullptr),
        &std::free);
    // A failed request gives no map and is treated like a missing key.
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int column = 0; column < perCode; ++column)
            if (syms[code * perCode + column] == keysym)
                return std::uint8_t(first + code);
    // Zero stands for "not found"; grab treats it as a keyboard without a G key.
    return 0;
}

} // namespace

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {
    grab();
}

GlobalHotKey::~GlobalHotKey() {
    ungrab();
}

bool GlobalHotKey::registered() const {
    // m_keycode is set only by a complete grab. The portal sets bound asynchronously after
    // construction, so this can turn true later.
    return m_keycode != 0 || (m_portal && m_portal->bound());
}

void GlobalHotKey::grab() {
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        AppLogger::shared().info("Global hot key: the desktop session is not X11; asking the desktop portal");
        // This path never sets m_keycode, so ungrab does nothing for it; the child is deleted
        // along with this object.
        m_portal = new PortalGlobalShortcuts(QDBusConnection::sessionBus(), this);
        connect(m_portal, &PortalGlobalShortcuts::activated, this, [this] {
            AppLogger::shared().info("Global hot key pressed (desktop portal)");
            emit activated();
        });
        return;
    }
    const std::uint8_t keycode = keycodeFor(connection, kKeysymG);
    if (keycode == 0) {
        AppLogger::shared().warn("Global hot key unavailable: the keyboard has no G key");
        return;
    }
    // Only the first screen's root window is grabbed, and nativeEventFilter matches presses
    // against that window.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool refused = false;
    for (auto extra : kIgnored) {
        // The 1 is owner_events. The checked form lets each refusal come back as an error.
        auto cookie = xcb_grab_key_checked(connection, 1, m_root, kModifiers | extra, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // xcb_request_check waits for the server's answer, so the loop makes one round trip per
        // lock-state variant.
        if (Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free); error)
            refused = true;
    }
    // All or nothing: if any variant was refused, every variant is released, so the key never
    // works under only some lock states.
    if (refused) {
        for (auto extra : kIgnored)
            xcb_ungrab_key(connection, keycode, m_root, kModifiers | extra);
        xcb_flush(connection);
        AppLogger::shared().warn("Global hot key unavailable: another program holds Alt+Super+G");
        return;
    }
    m_keycode = keycode;
    // The filter is installed only after every grab succeeded, and ungrab removes it.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

void GlobalHotKey::ungrab() {
    // There is nothing to release without a grab; this covers the portal path and a refused grab.
    if (!m_keycode)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // The connection is looked up again here. Without one, only the filter is removed.
    if (xcb_connection_t* connection = x11Connection()) {
        for (auto extra : kIgnored)
            xcb_ungrab_key(connection, m_keycode, m_root, kModifiers | extra);
        xcb_flush(connection);
    }
    m_keycode = 0;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; clearing it lets those presses count too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Shift and Control must be up while Alt and Super are down; other modifiers are not looked
    // at. Example: Alt+Super+Shift+G does not fire.
    const std::uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | kModifiers;
    if (press->detail != m_keycode || press->event != m_root || (press->state & relevant) != kModifiers)
        return false;
    emit activated();
    // Returning true consumes the press, so Qt does not pass it on.
    return true;
}

} // namespace lumetra
