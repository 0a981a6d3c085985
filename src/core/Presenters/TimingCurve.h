#pragma once

namespace lumetra {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with two control points, as animation easings are
// given: the share of the change done at a share of the duration.
struct TimingCurve {
    double x1, y1, x2, y2;

    static constexpr double at(double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    }
    // The curve's progress at `x` (0 ... 1); x grows monotonically with t, so bisection is exact enough and
    // never diverges.
    constexpr double progress(double x) const {
        double low = 0;
        double high = 1;
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + high) / 2;
            (at(x1, x2, mid) < x ? low : high) = mid;
        }
        return at(y1, y2, (low + high) / 2);
    }
};

inline constexpr TimingCurve kEaseOut{0, 0, 0.58, 1};
inline constexpr TimingCurve kEaseIn{0.42, 0, 1, 1};
inline constexpr TimingCurve kLinear{0, 0, 1, 1};

} // namespace lumetra
