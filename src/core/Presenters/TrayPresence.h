#pragma once

#include "core/Platform/Clock.h"

#include <string>

namespace lumetra::TrayPresence {

// A panel that comes up with the session may take a few seconds after the application; only once this
// has passed without a tray does the user hear that there is none.
inline constexpr Seconds kNoTrayNoticeDelay{10};

struct Notice {
    std::string title;
    std::string body;
    bool operator==(const Notice&) const = default;
};

// Said once when no tray has appeared: the application runs all the same, how to open it, and what the
// panel lacks. The hot key is named only when it works on this desktop.
Notice noTrayNotice(bool hotKeyAvailable);

} // namespace lumetra::TrayPresence
