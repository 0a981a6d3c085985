/*
 * Maps elapsed time to the tide band's position through keyframes with easing, and picks a logo's
 * fill and tide colours from its provider's menu-bar colours.
 */
#include "core/Presenters/LogoTideAnimation.h"

#include "core/Presenters/MenuBarMarksPresenter.h"
#include "core/Presenters/TimingCurve.h"

#include <cmath>

namespace lumetra::LogoTideAnimation {

namespace {

struct Key {
    double time;  // fraction of the cycle
    double value; // logo sizes
    TimingCurve toNext;
};
// Key times rise from 0 to 1, and each key's curve shapes the segment up to the next key.
constexpr std::array<Key, 4> kKeys{
    {{0, 2.6, kEaseOut}, {0.44, 1.63, kLinear}, {0.62, 1.36, kEaseIn}, {1, 0, kLinear}}};

} // namespace

double anchorHeight(Seconds elapsed, double size) {
    // Negative time counts as 0, and a non-finite time, for which fmod yields NaN, restarts the
    // cycle.
    double seconds = std::fmod(std::max(0.0, elapsed.count()), kCycleSeconds);
    if (!std::isfinite(seconds))
        seconds = 0;
    const double fraction = seconds / kCycleSeconds;
    for (std::size_t i = 0; i + 1 < kKeys.size(); ++i) {
        const Key& from = kKeys[i];
        const Key& to = kKeys[i + 1];
        if (fraction > to.time)
            continue;
        // Example: fraction 0.53 lies in the linear segment 0.44–0.62, with local 0.5, giving 1.63
        // + (1.36 − 1.63) × 0.5 = 1.495 logo sizes.
        const double local = (fraction - from.time) / (to.time - from.time);
        const double progress = from.toNext.progress(local);
        return (from.value + (to.value - from.value) * progress) * size;
    }
    return kKeys.back().value * size;
}

Band band(Seconds elapsed, double size) {
    // top = size − anchor: at the cycle's start this is −1.6 × size, so the band's bottom meets
    // the logo's top edge; at the end top = size.
    return {size - anchorHeight(elapsed, size), kBandHeight * size};
}

MarkPaint markPaint(DisplayProvider provider, bool working, bool animated, bool dark) {
    const RgbaColour active = MenuBarMarksPresenter::activeColour(provider, dark);
    const RgbaColour base = MenuBarMarksPresenter::baseColour(dark);
    if (animated)
        return {active.blended(base, 0.5), active};
    return {working ? active : base, std::nullopt};
}

} // namespace lumetra::LogoTideAnimation
