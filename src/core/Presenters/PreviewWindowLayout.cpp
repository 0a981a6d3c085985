/*
 * Computes the preview window's height, frame style and, while capturing with a known screen, an
 * opacity and a frame centred on that screen.
 */
#include "core/Presenters/PreviewWindowLayout.h"

#include <algorithm>

namespace lumetra {

PreviewWindowLayout PreviewWindowLayout::make(const LaunchOptions& options, std::optional<Rect> firstScreen) {
    PreviewWindowLayout layout;
    layout.height = std::max(options.popoverHeight, minimumHeight);
    layout.frameless = options.capture;
    if (options.capture && firstScreen) {
        layout.opaque = !options.captureDesktop;
        double centreX = firstScreen->x + firstScreen->width / 2;
        double centreY = firstScreen->y + firstScreen->height / 2;
        // On a 1920×1080 screen at the origin with height 900: x = 960 − 230 = 730 and y = 540 −
        // 450 = 90.
        layout.frame = Rect{centreX - width / 2, centreY - layout.height / 2, width, layout.height};
    }
    return layout;
}

} // namespace lumetra
