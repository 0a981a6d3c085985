#pragma once

#include <string>

namespace lumetra::DesktopSession {

// Whether Qt can reach a display: an X11 or Wayland session, or a platform plugin that needs none
// (offscreen). Qt would abort without one.
bool available();
// One line for the terminal when there is none, naming the modes that work anyway.
std::string missingMessage();

// Replaces this process with the desktop application beside the executable, with the same arguments.
// Returns only when that fails, with the reason.
std::string execDesktopApplication(char** argv);

} // namespace lumetra::DesktopSession
