#pragma once

#include "core/Presenters/Geometry.h"
#include "core/Presenters/LaunchOptions.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>

namespace lumetra {

// The "--preview" window: its size, frame, background and place. Sizes in logical pixels.
struct PreviewWindowLayout {
    using Rect = lumetra::Rect;

    static constexpr double width = 460;
    static constexpr double minimumHeight = 900;
    static constexpr RgbaColour captureBackground{0.05, 0.06, 0.09, 1};

    std::string title = "Lumetra (preview)";
    double height = minimumHeight;
    bool frameless = false; // titled and closable otherwise
    bool opaque = false;    // filled with `captureBackground`; translucent otherwise
    // Where to put the window: centred on the first screen while capturing. None: centred by the desktop.
    std::optional<Rect> frame;

    // `firstScreen` is the full geometry of the first screen, when there is one.
    static PreviewWindowLayout make(const LaunchOptions& options, std::optional<Rect> firstScreen);
};

} // namespace lumetra
