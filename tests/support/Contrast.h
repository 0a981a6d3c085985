#pragma once

#include "core/Presenters/RgbaColour.h"

#include <algorithm>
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

// `layer` painted over the opaque `below`, blended in sRGB values as the painter and compositors do.
inline RgbaColour over(const RgbaColour& layer, const RgbaColour& below) {
    const double a = std::clamp(layer.alpha, 0.0, 1.0);
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return {mix(layer.red, below.red), mix(layer.green, below.green), mix(layer.blue, below.blue), 1};
}

} // namespace lumetra::testing
