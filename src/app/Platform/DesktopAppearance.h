#pragma once

#include <QColor>

#include <optional>

namespace lumetra {

// How the desktop asks to be drawn: the panel's light or dark look and whether to spare motion. Read
// once at start and handed to the drawing code as plain values.
struct DesktopAppearance {
    bool darkPanel = false;
    bool reduceMotion = false;
    // The portal's colour scheme as it answered (1 dark, 2 light, 0 no preference); none without one.
    // The tray's glyphs follow it only when the tray manager publishes no colours of its own.
    std::optional<unsigned> colourScheme;

    bool operator==(const DesktopAppearance&) const = default;

    // The desktop's settings portal (the freedesktop colour scheme and reduced-motion keys, GNOME's
    // animation switch), the environment (LUMETRA_REDUCE_MOTION=1) and the palette. Blocks briefly on
    // D-Bus: call it once.
    static DesktopAppearance read();

    // The decision behind `read`. Colour scheme: 1 dark, 2 light, 0 or none: no preference, so the window
    // colour's lightness decides. Motion is reduced when the portal asks (reduced-motion 1), animations
    // are switched off, or the environment asks.
    static DesktopAppearance decide(std::optional<unsigned> colourScheme,
                                    std::optional<unsigned> reducedMotion,
                                    std::optional<bool> animationsEnabled, bool reduceMotionRequested,
                                    const QColor& windowColour);
};

} // namespace lumetra
