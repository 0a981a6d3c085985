#pragma once

#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <vector>

namespace lumetra {

// One layer of a glass look, drawn in the surface's shape. Gradients run from the top edge (`from`) to
// `gradientEnd` of the height (`to`), and hold `to` below it.
struct GlassLayer {
    enum class Kind { fill, gradientFill, innerStroke, gradientInnerStroke };
    Kind kind = Kind::fill;
    RgbaColour from;
    RgbaColour to;
    double gradientEnd = 1;
    double lineWidth = 0;

    friend bool operator==(const GlassLayer&, const GlassLayer&) = default;
};

struct GlassShadow {
    RgbaColour color;
    double radius = 0;
    double dx = 0;
    double dy = 0;

    friend bool operator==(const GlassShadow&, const GlassShadow&) = default;
};

struct GlassLook {
    std::vector<GlassLayer> layers; // back to front
    std::optional<GlassShadow> shadow;
};

// The window's background: the dark gradient, drawn translucent only when a compositor can blend it.
struct GlassBackgroundModel {
    bool translucent = false;
    RgbaColour top;
    RgbaColour bottom;

    friend bool operator==(const GlassBackgroundModel&, const GlassBackgroundModel&) = default;
};

namespace GlassSurfacePresenter {

// Cards and round buttons: without a tint a material, a white wash and a gloss on the upper half; with a
// tint a wash of it. Both get a thin white edge inside the shape.
GlassLook surface(std::optional<RgbaColour> tint);

// The highlight behind a segmented control's selected segment.
GlassLook selectionPill(RgbaColour tint);

// The scroll thumb; it casts its shadow only while scrolling is active.
GlassLook scrollThumb(bool active);

// "--capture" alone asks for the opaque gradient of screenshots; otherwise the gradient is translucent
// where a compositor runs and opaque where none does.
GlassBackgroundModel background(bool capture, bool captureDesktop, bool compositor);

// Opacity of the window's dark base when it is translucent: the desktop shows through a little, the text
// on it stays readable.
inline constexpr double kTranslucentBackgroundOpacity = 0.94;

} // namespace GlassSurfacePresenter

} // namespace lumetra
