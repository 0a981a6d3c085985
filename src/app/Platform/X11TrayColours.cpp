/*
 * Reads the XEmbed tray manager's published colours: finds the owner of the screen's tray
 * selection, fetches up to twelve 32-bit CARDINALs of _NET_SYSTEM_TRAY_COLORS from that window,
 * and turns them into foreground, error, warning and success colours. Each step gives no colours
 * on a null or broken connection or a missing atom, window or property. The argument-less read
 * opens and closes a connection of its own.
 */
#include "app/Platform/X11TrayColours.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <string>

namespace lumetra::X11TrayColours {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

// With only_if_exists set, a name never created returns XCB_ATOM_NONE and the callers give up at
// once.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

RgbaColour colourAt(const std::vector<std::uint32_t>& values, std::size_t index) {
    const auto channel = [&](std::size_t i) {
        // Values above 65535 are clamped, so each channel lands in 0 to 1; 32768 gives about 0.5.
        return double(std::min<std::uint32_t>(values[i], 65535)) / 65535;
    };
    return {channel(index), channel(index + 1), channel(index + 2), 1};
}

} // namespace

std::optional<StatusItemPresenter::TrayColours> fromCardinals(const std::vector<std::uint32_t>& values) {
    if (values.size() < 3)
        return std::nullopt;
    StatusItemPresenter::TrayColours colours;
    colours.foreground = colourAt(values, 0);
    const auto orForeground = [&](std::size_t index) {
        // A colour needs all three of its channels: with seven values the error colour (3 to 5) is
        // read, and warning, starting at 6, falls back to the foreground.
        return values.size() >= index + 3 ? colourAt(values, index) : colours.foreground;
    };
    colours.error = orForeground(3);
    colours.warning = orForeground(6);
    colours.success = orForeground(9);
    return colours;
}

std::uint32_t manager(xcb_connection_t* connection, int screen) {
    if (!connection || xcb_connection_has_error(connection))
        return XCB_NONE;
    const xcb_atom_t selection = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    if (selection == XCB_ATOM_NONE)
        return XCB_NONE;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &free);
    return owner ? owner->owner : xcb_window_t(XCB_NONE);
}

std::optional<StatusItemPresenter::TrayColours> readWindow(xcb_connection_t* connection,
                                                           std::uint32_t window) {
    if (!connection || xcb_connection_has_error(connection) || window == XCB_NONE)
        return std::nullopt;
    const xcb_atom_t property = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> value(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &free);
    if (!value || value->format != 32 || value->type != XCB_ATOM_CARDINAL)
        return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(value.get()));
    // The value's length is in bytes; dividing by four counts the 32-bit values.
    const int count = xcb_get_property_value_length(value.get()) / 4;
    return fromCardinals(std::vector<std::uint32_t>(data, data + std::max(0, count)));
}

std::optional<StatusItemPresenter::TrayColours> read(xcb_connection_t* connection, int screen) {
    return readWindow(connection, manager(connection, screen));
}

std::optional<StatusItemPresenter::TrayColours> read() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return std::nullopt;
    // A connection of its own: blocking round trips on the toolkit's connection would sit between its
    // own requests and events.
    int screen = 0;
    // When the connection fails, read sees its error and returns none, and the disconnect still
    // frees it.
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    auto colours = read(connection, screen);
    xcb_disconnect(connection);
    return colours;
}

} // namespace lumetra::X11TrayColours
