#pragma once

#include <QString>

#include <string>

namespace lumetra::DesktopLinks {

// Opens `link` with the desktop's handler for its scheme (for "mailto:", the user's mail application).
// A link that is not a valid URL is not opened. False when it was not opened or no handler took it.
// Main thread only.
bool open(const std::string& link);

// Replaces what the clipboard holds with `text`, as plain text; the primary selection is left alone.
void copy(const QString& text);

} // namespace lumetra::DesktopLinks
