#pragma once

#include "core/Presenters/StatusItemPresenter.h"

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace lumetra::X11TrayColours {

// The colours the XEmbed tray manager of the display's default screen publishes for its icons: the
// _NET_SYSTEM_TRAY_COLORS property of the window that owns _NET_SYSTEM_TRAY_S<screen>. None outside X11,
// without a tray manager, or when it publishes none.
std::optional<StatusItemPresenter::TrayColours> read();
std::optional<StatusItemPresenter::TrayColours> read(xcb_connection_t* connection, int screen);

// The window of the XEmbed tray manager of `screen` (0 without one), and the colours it publishes.
std::uint32_t manager(xcb_connection_t* connection, int screen);
std::optional<StatusItemPresenter::TrayColours> readWindow(xcb_connection_t* connection,
                                                           std::uint32_t window);

// The property's value: red, green and blue of the foreground, error, warning and success colours, each
// 0 ... 65535. A missing colour after the foreground is the foreground; fewer than three values are none.
std::optional<StatusItemPresenter::TrayColours> fromCardinals(const std::vector<std::uint32_t>& values);

} // namespace lumetra::X11TrayColours
