#pragma once

namespace lumetra {

// A colour as presenters hand it to the views: sRGB components and opacity, each 0 ... 1.
struct RgbaColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr RgbaColour white(double level, double alpha = 1) { return {level, level, level, alpha}; }
    // Component-wise mix: 0 keeps this colour, 1 gives `other`.
    constexpr RgbaColour blended(const RgbaColour& other, double fraction) const {
        const auto mix = [fraction](double a, double b) { return a + (b - a) * fraction; };
        return {mix(red, other.red), mix(green, other.green), mix(blue, other.blue), mix(alpha, other.alpha)};
    }
    constexpr RgbaColour withAlpha(double value) const { return {red, green, blue, value}; }
    // The opacity multiplied by `factor`, as a translucent copy of a colour is made.
    constexpr RgbaColour withOpacity(double factor) const { return {red, green, blue, alpha * factor}; }

    bool operator==(const RgbaColour&) const = default;
};

} // namespace lumetra
