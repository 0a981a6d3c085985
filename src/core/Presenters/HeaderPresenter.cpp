/*
 * Maps a hover amount to the looks of the two icon-button kinds, so a spring carrying hover from 0
 * to 1 gives smooth frames in between.
 */
#include "core/Presenters/HeaderPresenter.h"

#include "core/Presenters/Palette.h"

#include <algorithm>

namespace lumetra::HeaderPresenter {

GlassIconButtonLook iconButton(double hover) {
    // Clamping keeps a spring's overshoot from pushing alphas, blends and scale past their ends.
    const double h = std::clamp(hover, 0.0, 1.0);
    GlassIconButtonLook look;
    look.surface = GlassSurfacePresenter::surface(std::nullopt);
    // The top edge brightens under the pointer; the bottom stays faint.
    look.surface.layers.push_back({GlassLayer::Kind::gradientInnerStroke,
                                   RgbaColour::white(1, 0.2 + 0.25 * h), RgbaColour::white(1, 0.06), 1, 0.6});
    // At h 0.5 the top stroke's alpha is 0.325, the shadow's alpha 0.06 and the scale 1.01. At 0
    // the surface has no shadow.
    if (h > 0)
        look.surface.shadow = GlassShadow{RgbaColour::white(0, 0.12 * h), 5, 0, 2};
    look.symbolColour = Palette::textSecondary.blended(Palette::textPrimary, h);
    look.scale = 1 + 0.02 * h;
    return look;
}

IconButtonStyleLook iconButtonStyle(double hover) {
    const double h = std::clamp(hover, 0.0, 1.0);
    return {RgbaColour::white(1, 0.06 + 0.08 * h), RgbaColour::white(1, 0.12),
            Palette::textSecondary.blended(Palette::textPrimary, h)};
}

} // namespace lumetra::HeaderPresenter
