#pragma once

#include "core/Presenters/RgbaColour.h"
#include "core/Presenters/Spring.h"

#include <optional>

namespace lumetra {

// A linear gradient between two colours, top to bottom or leading to trailing edge.
struct LinearGradient {
    RgbaColour from;
    RgbaColour to;
    bool vertical = true;

    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

struct UsageBarInput {
    double shown = 0; // the percentage drawn now (animated towards the used percentage)
    std::optional<double> projected;
    std::optional<double> idealMarker;
    RgbaColour color;
    bool roundedFill = true;
};

// Everything the quota bar paints, in the bar's own coordinates (x from the leading edge), back to front.
// The painter clips the whole to a capsule of the bar's size.
struct UsageBarLayout {
    struct Segment {
        double x = 0;
        double width = 0;
        RgbaColour material;
        RgbaColour wash;
        LinearGradient gloss;
    };
    struct Marker {
        double x = 0; // leading edge
        double width = 0;
        RgbaColour color;
    };

    RgbaColour track;
    // A capsule with a vertical gradient and a rim, or a plain rectangle with a glow whose right edge meets
    // the projection segment squarely.
    bool capsuleFill = true;
    double fillWidth = 0;
    LinearGradient fill;
    std::optional<RgbaColour> glow;
    double glowRadius = 0;
    std::optional<Segment> projection;
    std::optional<Marker> projectionTick;
    std::optional<RgbaColour> rim;
    double rimWidth = 0;
    std::optional<Marker> idealMarker;
};

namespace UsageBarPresenter {

// A percentage as a share of the width: below 0 (or not a number) is 0, above 100 is 1.
double fraction(double percent);

UsageBarLayout layout(const UsageBarInput& input, double width);

inline constexpr Spring kAppearSpring{0.7, 0.82};
inline constexpr Spring kChangeSpring{0.55, 0.82};

// Moves the drawn percentage towards `used`: a new bar grows from empty with the slower spring, later
// changes use the quicker one, and with reduce motion the value is simply set.
void animate(SpringMotion& shown, double used, bool firstShow, bool reduceMotion, double now);

} // namespace UsageBarPresenter

} // namespace lumetra
