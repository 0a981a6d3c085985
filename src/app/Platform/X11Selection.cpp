/*
 * Asks the X server, over the toolkit's own XCB connection, whether a named selection has an
 * owner, with two blocking round trips.
 */
#include "app/Platform/X11Selection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumetra::X11Selection {

bool owned(const char* name) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // With only_if_exists set, a name nobody has created comes back as XCB_ATOM_NONE; no client
    // can own that selection, so the answer is false without asking.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name),
                              nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace lumetra::X11Selection
