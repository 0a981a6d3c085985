#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumetra::LoginItemManager {

// The login item is an XDG autostart entry, "autostart/lumetra.desktop" in the user's configuration
// folder. It counts as enabled while the file is there, `Hidden` is not true and
// `X-GNOME-Autostart-enabled` is not false; its state is read from the file every time.
std::filesystem::path autostartFile();
bool isEnabled();
// Writes (atomically) or removes the entry when it is not already as asked; a failure is logged as
// "Login item update failed: " and the reason. Returns whether the item is enabled afterwards.
bool setEnabled(bool enabled);

// The entry's text for an executable, its path quoted for the Exec key.
std::string desktopEntry(const std::filesystem::path& executable);

} // namespace lumetra::LoginItemManager
