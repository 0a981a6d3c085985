#pragma once

namespace lumetra::X11Selection {

// Whether some client owns the X11 selection `name` on the application's display ("_NET_WM_CM_S0" for a
// compositing manager, "_NET_SYSTEM_TRAY_S0" for an XEmbed tray). False outside X11.
bool owned(const char* name);

} // namespace lumetra::X11Selection
