#pragma once

namespace lumetra {

// A colour as the views use it: sRGB components and opacity, each 0 to 1. Presenters decide colours with
// these; the desktop shell turns them into its own colour type.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Rgba white(double opacity) { return {1, 1, 1, opacity}; }
    static constexpr Rgba black(double opacity) { return {0, 0, 0, opacity}; }
    static constexpr Rgba clear() { return {1, 1, 1, 0}; }

    // The same colour with its opacity multiplied, as a translucent copy of an opaque colour is made.
    constexpr Rgba opacity(double factor) const { return {red, green, blue, alpha * factor}; }

    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

} // namespace lumetra
