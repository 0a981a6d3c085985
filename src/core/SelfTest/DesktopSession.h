#pragma once

#include <optional>
#include <string>

namespace lumetra::DesktopSession {

// Whether Qt can reach a display: an X11 or Wayland session, or a platform plugin that needs none
// (offscreen). Qt would abort without one.
bool available();
// One line for the terminal when there is none, naming the modes that work anyway.
std::string missingMessage();

// What runs before any desktop code: a console mode when one is asked for, else the one-line message and
// status 1 when there is no display. None: the desktop application may start.
std::optional<int> runBeforeDesktop(int argc, char** argv);

// Replaces this process with the desktop application beside the executable, with the same arguments.
// Returns only when that fails, with the reason.
std::string execDesktopApplication(char** argv);

} // namespace lumetra::DesktopSession
