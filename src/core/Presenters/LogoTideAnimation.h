#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/RgbaColour.h"

#include <array>
#include <optional>

namespace lumetra::LogoTideAnimation {

// The tide: a band of the provider's colour that sweeps down through a working logo, entering quickly,
// drifting, then leaving fast, once every 3.2 s. Time in, geometry and colours out.

inline constexpr double kCycleSeconds = 3.2;
// The band is this many logo sizes tall.
inline constexpr double kBandHeight = 1.6;

// The band's upper edge, counted upwards from the logo's bottom edge in logo sizes times `size`: 2.6 × size
// (just above the logo) at the start of each cycle, 0 (just below it) at the end.
double anchorHeight(Seconds elapsed, double size);

// The band in the logo's square, y growing downwards from its top edge.
struct Band {
    double top = 0;
    double height = 0;
    bool operator==(const Band&) const = default;
};
Band band(Seconds elapsed, double size);

// Opacity of the band's colour from its top (location 0) to its bottom (location 1).
struct Stop {
    double location = 0;
    double alpha = 0;
};
inline constexpr std::array<Stop, 4> kStops{{{0, 0}, {0.31, 1}, {0.8, 1}, {1, 0}}};

// How one logo is painted: its fill, and the tide's colour while the band moves.
struct MarkPaint {
    RgbaColour fill;
    std::optional<RgbaColour> tide;
    bool operator==(const MarkPaint&) const = default;
};
// Animated wins over working: a half-tinted logo under a moving band; working alone is the solid tint.
MarkPaint markPaint(DisplayProvider provider, bool working, bool animated, bool dark);

} // namespace lumetra::LogoTideAnimation
