/*
 * Lays out the quota bar as plain data, in points along the given width: a track, the fill, an
 * optional glass segment out to the projection with its tick, and an ideal-pace marker. animate
 * moves the drawn percentage with a spring or sets it at once.
 */
#include "core/Presenters/UsageBarPresenter.h"

#include "core/Presenters/Palette.h"

#include <algorithm>
#include <cmath>

namespace lumetra::UsageBarPresenter {

namespace {

constexpr double kMarkerWidth = 1.5;
// A projection this close to the fill draws only its tick: a sliver of glass would read as noise.
constexpr double kMinimumSegmentPoints = 0.4;

} // namespace

double fraction(double percent) {
    if (!(percent >= 0))
        return 0;
    return std::min(percent, 100.0) / 100;
}

UsageBarLayout layout(const UsageBarInput& input, double width) {
    UsageBarLayout bar;
    bar.track = RgbaColour::white(1, 0.08);

    // With a projection, the fill stops at the lower of shown and projected and the segment
    // reaches the higher. A projection below current use therefore still draws: shown 60 and
    // projected 40 fill to 40 and add a segment from 40 to 60.
    double fillValue = input.shown;
    std::optional<double> projectionEnd;
    if (input.projected) {
        fillValue = std::min(*input.projected, input.shown);
        projectionEnd = std::max(*input.projected, input.shown);
    }
    const double fillX = fraction(fillValue) * width;

    // Any projection forces the square-ended fill, so the fill's edge meets the segment without a
    // rounded gap.
    bar.capsuleFill = !input.projected && input.roundedFill;
    bar.fillWidth = fillX;
    if (bar.capsuleFill) {
        bar.fill = {input.color.withOpacity(0.94), input.color.withOpacity(0.68), true};
        bar.rim = RgbaColour::white(1, 0.10);
        bar.rimWidth = 1;
    } else {
        bar.fill = {input.color.withOpacity(0.85), input.color, false};
        bar.glow = input.color.withOpacity(0.5);
        bar.glowRadius = 3;
    }

    // The gap is measured in percent before scaling: shown 50 with projected 50.3 gives no
    // segment, only the tick.
    if (projectionEnd && *projectionEnd - fillValue > kMinimumSegmentPoints) {
        UsageBarLayout::Segment segment;
        segment.x = fillX;
        // Clamped at zero because both ends above 100 map to the full width; for example, shown
        // 110 with projected 130 gives a width of 0.
        segment.width = std::max(0.0, fraction(*projectionEnd) * width - fillX);
        segment.material = Palette::ultraThinMaterial;
        segment.wash = input.color.withOpacity(0.2);
        segment.gloss = {RgbaColour::white(1, 0.3), RgbaColour::white(1, 0.04), true};
        bar.projection = segment;
    }
    if (input.projected)
        bar.projectionTick = UsageBarLayout::Marker{fraction(*input.projected) * width - kMarkerWidth / 2,
                                                    kMarkerWidth, RgbaColour::white(1, 0.9)};
    if (input.idealMarker)
        bar.idealMarker = UsageBarLayout::Marker{fraction(*input.idealMarker) * width, kMarkerWidth,
                                                 RgbaColour::white(1, 0.45)};
    return bar;
}

void animate(SpringMotion& shown, double used, bool firstShow, bool reduceMotion, double now) {
    // Reduce motion skips the spring entirely. Otherwise a first show takes the appear spring and
    // later changes take the change spring.
    if (reduceMotion)
        shown.jump(used);
    else
        shown.retarget(used, firstShow ? kAppearSpring : kChangeSpring, now);
}

} // namespace lumetra::UsageBarPresenter
