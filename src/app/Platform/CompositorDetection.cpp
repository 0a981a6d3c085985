#include "app/Platform/CompositorDetection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace lumetra::CompositorDetection {

namespace {

bool x11SelectionOwned() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // The default screen's number is not exposed by Qt; the first screen is the one nearly every
    // session has.
    const std::string name = "_NET_WM_CM_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace

bool compositorRunning() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb"))
        return x11SelectionOwned();
    return platform.startsWith(QStringLiteral("wayland"));
}

} // namespace lumetra::CompositorDetection
