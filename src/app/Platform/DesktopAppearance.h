#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusConnection;

namespace lumetra {

// How the desktop asks to be drawn: the panel's light or dark look and whether to spare motion. Handed to
// the drawing code as plain values; DesktopAppearanceWatcher keeps it current while the application runs.
struct DesktopAppearance {
    bool darkPanel = false;
    bool reduceMotion = false;
    // The portal's colour scheme as it answered (1 dark, 2 light, 0 no preference); none without one.
    // The tray's glyphs follow it only when the tray manager publishes no colours of its own.
    std::optional<unsigned> colourScheme;

    bool operator==(const DesktopAppearance&) const = default;

    // What the desktop's settings portal says about the look, each value none while it says nothing.
    struct PortalSettings {
        // org.freedesktop.appearance color-scheme and reduced-motion.
        std::optional<unsigned> colourScheme;
        std::optional<unsigned> reducedMotion;
        // org.gnome.desktop.interface enable-animations.
        std::optional<bool> animationsEnabled;

        bool operator==(const PortalSettings&) const = default;

        // The settings with `group`'s `key` at `value`, as the portal's SettingChanged signal tells it. A
        // key we do not follow, or a value of the wrong type, changes nothing.
        PortalSettings changed(const QString& group, const QString& key, const QVariant& value) const;
    };

    // The settings portal on `bus`. Blocks briefly on D-Bus.
    static PortalSettings readPortal(const QDBusConnection& bus);

    // The settings portal (the freedesktop colour scheme and reduced-motion keys, GNOME's animation
    // switch), the environment (LUMETRA_REDUCE_MOTION=1) and the palette. Blocks briefly on D-Bus.
    static DesktopAppearance read();
    // The same from settings already read.
    static DesktopAppearance fromPortal(const PortalSettings& settings);

    // The decision behind `read`. Colour scheme: 1 dark, 2 light, 0 or none: no preference, so the window
    // colour's lightness decides. Motion is reduced when the portal asks (reduced-motion 1), animations
    // are switched off, or the environment asks.
    static DesktopAppearance decide(std::optional<unsigned> colourScheme,
                                    std::optional<unsigned> reducedMotion,
                                    std::optional<bool> animationsEnabled, bool reduceMotionRequested,
                                    const QColor& windowColour);
};

} // namespace lumetra
