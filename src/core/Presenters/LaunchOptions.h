#pragma once

#include "core/Presenters/PopoverHeight.h"

#include <string>
#include <vector>

namespace lumetra {

// What the command line asks of the desktop application. Flags match whole arguments exactly.
struct LaunchOptions {
    bool preview = false;        // "--preview": an ordinary window instead of the tray item
    bool capture = false;        // "--capture": frameless, opaque and centred for screenshots
    bool captureDesktop = false; // "--capture-desktop": keeps the capture window translucent
    bool startSettings = false;  // "--start-settings": the preview opens on the settings screen
    double popoverHeight = PopoverHeight::standard; // "--capture-height"

    static LaunchOptions fromArguments(const std::vector<std::string>& arguments);
};

} // namespace lumetra
