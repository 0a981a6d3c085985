/*
 * Decides whether the desktop application may start. runBeforeDesktop first runs a requested
 * console mode, then refuses with a one-line message when no display can be reached, and
 * execDesktopApplication replaces the process with the desktop binary.
 */
#include "core/SelfTest/DesktopSession.h"

#include "core/Platform/Paths.h"
#include "core/SelfTest/SelfTest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace lumetra::DesktopSession {

bool available() {
    auto platform = Paths::environment("QT_QPA_PLATFORM").value_or("");
    bool x11 = Paths::environment("DISPLAY").has_value();
    bool wayland = Paths::environment("WAYLAND_DISPLAY").has_value();
    // When no platform is chosen, either display variable is enough.
    if (platform.empty())
        return x11 || wayland;
    // The variable may list fallbacks ("wayland;xcb"); any other plugin needs no display.
    bool namesX11 = platform.find("xcb") != std::string::npos;
    bool namesWayland = platform.find("wayland") != std::string::npos;
    if (!namesX11 && !namesWayland)
        return true;
    // For example, "wayland;xcb" with only DISPLAY set passes through its xcb entry.
    return (namesX11 && x11) || (namesWayland && wayland);
}

std::string missingMessage() {
    std::string modes;
    for (auto flag : SelfTest::builtFlags())
        modes += (modes.empty() ? "" : ", ") + std::string(flag);
    return "Lumetra needs a desktop session (no DISPLAY or WAYLAND_DISPLAY is set); these console modes work "
           "without one: " +
           modes;
}

std::optional<int> runBeforeDesktop(int argc, char** argv) {
    if (auto code = SelfTest::runIfRequested(argc, argv))
        return code;
    if (!available()) {
        std::fprintf(stderr, "%s\n", missingMessage().c_str());
        return 1;
    }
    return std::nullopt;
}

std::string execDesktopApplication(char** argv) {
    std::error_code ec;
    // Reads the executable's own path through the /proc/self/exe link; the desktop binary is
    // looked up beside it.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "cannot find the running executable: " + ec.message();
    auto desktop = self.parent_path() / "lumetra-desktop";
    ::execv(desktop.c_str(), argv);
    // execv returns only on failure, with errno set.
    return desktop.string() + ": " + std::strerror(errno);
}

} // namespace lumetra::DesktopSession
