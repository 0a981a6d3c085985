#pragma once

#include "core/Presenters/RgbaColour.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra::testing {

// Readability of text by the usual measure for screens: relative luminance of linear sRGB, and the ratio
// (lighter + 0.05) / (darker + 0.05). Body text needs 4.5; text of 24 px, or bold text of about 18.7 px,
// needs 3.

inline constexpr double kBodyTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;

inline double linearChannel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Of an opaque colour; the alpha is not looked at.
inline double relativeLuminance(const RgbaColour& colour) {
    return 0.2126 * linearChannel(colour.red) + 0.7152 * linearChannel(colour.green) +
           0.0722 * linearChannel(colour.blue);
}

inline double contrastRatio(const RgbaColour& a, const RgbaColour& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far apart two opaque colours look: the distance in CIELAB (D65 white) between them, the CIE76
// colour difference. About 2 is just noticeable; colours 30 or more apart are told apart at a glance.
inline double colourDifference(const RgbaColour& a, const RgbaColour& b) {
    const auto lab = [](const RgbaColour& c) {
        const double r = linearChannel(c.red), g = linearChannel(c.green), bl = linearChannel(c.blue);
        const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * bl) / 0.95047;
        const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * bl;
        const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * bl) / 1.08883;
        const auto f = [](double t) {
            constexpr double d = 6.0 / 29;
            return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
        };
        return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    const auto la = lab(a), lb = lab(b);
    return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

// `layer` painted over the opaque `below`, blended in sRGB values as the painter and compositors do.
inline RgbaColour over(const RgbaColour& layer, const RgbaColour& below) {
    const double a = std::clamp(layer.alpha, 0.0, 1.0);
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return {mix(layer.red, below.red), mix(layer.green, below.green), mix(layer.blue, below.blue), 1};
}

} // namespace lumetra::testing
