#pragma once

#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Presenters/Spring.h"

namespace lumetra {

// One moment of a glass icon button: `hover` runs from 0 (pointer away) to 1 (pointer on it), so a
// spring can carry it between the two.
struct GlassIconButtonLook {
    GlassLook surface;
    RgbaColour symbolColour;
    double scale = 1;

    friend bool operator==(const GlassIconButtonLook& a, const GlassIconButtonLook& b) {
        return a.surface.layers == b.surface.layers && a.surface.shadow == b.surface.shadow &&
               a.symbolColour == b.symbolColour && a.scale == b.scale;
    }
};

// One moment of the plain icon button (the settings screen's back button): a faint rounded wash that
// brightens under the pointer, `hover` from 0 to 1.
struct IconButtonStyleLook {
    RgbaColour fill;
    RgbaColour border;
    RgbaColour label;

    friend bool operator==(const IconButtonStyleLook&, const IconButtonStyleLook&) = default;
};

namespace HeaderPresenter {

inline constexpr const char* kTitle = "Lumetra";
inline constexpr const char* kRefreshSymbol = "arrow.clockwise";
inline constexpr const char* kRefreshHelp = "Refresh";
inline constexpr const char* kSettingsSymbol = "slider.horizontal.3";
inline constexpr const char* kSettingsHelp = "Settings";
// What the two icon buttons do, for screen readers: their one-word names do not say it.
inline constexpr const char* kRefreshDescription = "Reads every provider's quota again now";
inline constexpr const char* kSettingsDescription = "Opens the settings in place of the dashboard";
inline constexpr Spring kHoverSpring{0.25, 0.75};
inline constexpr double kPressedScale = 0.96;

GlassIconButtonLook iconButton(double hover);
IconButtonStyleLook iconButtonStyle(double hover);

} // namespace HeaderPresenter

} // namespace lumetra
