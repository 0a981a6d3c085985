/*
 * Keeps a private XCB connection that hears structure events on the root window and property
 * changes and destruction on the tray manager's window. The connection's file descriptor wakes
 * drain(), which sorts the queued events with handle() into a re-read or a re-find. follow() looks
 * up the manager, subscribes to its window and reads the colours, and readColours() emits
 * changed() only when the value differs. A failed connection, a missing screen or a lost
 * connection leaves no notifier, so watching() is false.
 */
#include "app/Platform/TrayColoursWatcher.h"

#include "app/Platform/X11TrayColours.h"
#include "core/Utilities/AppLogger.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace lumetra {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Made if missing: the manager may set its colours only after we start listening.
xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

enum Need { nothing = 0, reread = 1, refind = 2 };

} // namespace

TrayColoursWatcher::TrayColoursWatcher(const QByteArray& display, QObject* parent) : QObject(parent) {
    m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &m_screen);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(std::exchange(m_connection, nullptr));
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    auto screens = xcb_setup_roots_iterator(setup);
    // m_screen is the default screen number that xcb_connect reported; stepping past the last root
    // leaves rem at 0 and the watcher disconnected.
    for (int i = 0; i < m_screen && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(std::exchange(m_connection, nullptr));
        return;
    }
    m_root = screens.data->root;
    // The selection name carries the screen number, e.g. _NET_SYSTEM_TRAY_S0 for screen 0; a
    // MANAGER message names this atom in data32[1].
    m_selection = internAtom(m_connection, "_NET_SYSTEM_TRAY_S" + std::to_string(m_screen));
    m_property = internAtom(m_connection, "_NET_SYSTEM_TRAY_COLORS");
    m_managerMessage = internAtom(m_connection, "MANAGER");
    // A new tray manager says so to the root window's structure listeners.
    const std::uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootMask);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TrayColoursWatcher::drain);
    follow();
    // Events that XCB already read into its own queue would not make the socket readable again, so
    // drain runs once now.
    drain();
}

TrayColoursWatcher::~TrayColoursWatcher() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

void TrayColoursWatcher::follow() {
    // XCB_NONE when nobody owns the selection; the mask step is then skipped and readColours finds
    // no colours.
    m_manager = X11TrayColours::manager(m_connection, m_screen);
    if (m_manager != XCB_NONE) {
        // Our own connection's mask on the manager's window; the manager's own is untouched.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_manager, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(m_connection);
    readColours();
}

void TrayColoursWatcher::readColours() {
    auto colours = X11TrayColours::readWindow(m_connection, m_manager);
    // Equal values, two empty ones included, neither log nor emit.
    if (colours == m_colours)
        return;
    m_colours = colours;
    AppLogger::shared().info(m_colours ? "The tray's colours changed" : "The tray publishes no colours now");
    emit changed();
}

int TrayColoursWatcher::handle(const void* generic) const {
    const auto* event = static_cast<const xcb_generic_event_t*>(generic);
    // The high bit marks events sent by another client, as MANAGER messages are, so it is masked
    // off before the type is compared.
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return notify->window == m_manager && notify->atom == m_property ? reread : nothing;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        return destroyed->window == m_manager ? refind : nothing;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        return message->type == m_managerMessage && message->format == 32 &&
                       message->data.data32[1] == m_selection
                   ? refind
                   : nothing;
    }
    default:
        // Errors (a manager gone before we listened to it) and everything else: the next look settles it.
        return nothing;
    }
}

void TrayColoursWatcher::drain() {
    if (!m_connection)
        return;
    if (xcb_connection_has_error(m_connection)) {
        AppLogger::shared().warn("Lost the display connection that follows the tray's colours");
        // Deleting the notifier stops further wake-ups and makes watching() false; the dead
        // connection itself stays until destruction.
        delete std::exchange(m_notifier, nullptr);
        return;
    }
    // Reading replies may queue events behind them, so look again until a pass finds none.
    for (int pass = 0; pass < 8; ++pass) {
        int need = nothing;
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            any = true;
            // The needs of a whole pass are ORed, so a destroy and a property change in one pass
            // give one refind, which reads the colours too.
            need |= handle(event);
            std::free(event);
        }
        if (need & refind)
            follow();
        else if (need & reread)
            readColours();
        if (!any)
            return;
    }
}

} // namespace lumetra
