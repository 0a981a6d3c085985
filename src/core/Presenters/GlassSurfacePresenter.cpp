/*
 * Builds the layer stacks and shadows of the glass look for cards, buttons, the selection pill and
 * the scroll thumb, plus the window background's colours. Layers are listed back to front. The
 * frosted stack and the thin white edge `kEdge` are shared by several looks. `background` decides
 * between the opaque and the translucent gradient.
 */
#include "core/Presenters/GlassSurfacePresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::GlassSurfacePresenter {

namespace {

using Kind = GlassLayer::Kind;

// A plain fill: `from` and `to` are the same colour, and `lineWidth` is 0.
GlassLayer fill(RgbaColour color) {
    return {Kind::fill, color, color, 1, 0};
}

const GlassLayer kEdge{Kind::innerStroke, RgbaColour::white(1, 0.16), RgbaColour::white(1, 0.16), 1, 0.75};

// The gloss gradient fades to clear at half the height, so the lower half shows only the material
// and the white wash.
std::vector<GlassLayer> frosted() {
    return {fill(Palette::regularMaterial),
            fill(RgbaColour::white(1, 0.07)),
            {Kind::gradientFill, RgbaColour::white(1, 0.12), RgbaColour::white(1, 0), 0.5, 0},
            kEdge};
}

} // namespace

GlassLook surface(std::optional<RgbaColour> tint) {
    if (tint)
        return {{fill(tint->withOpacity(0.18)), kEdge}, std::nullopt};
    return {frosted(), std::nullopt};
}

GlassLook selectionPill(RgbaColour tint) {
    return {{fill(tint.withOpacity(0.24)),
             {Kind::gradientFill, RgbaColour::white(1, 0.35), RgbaColour::white(1, 0), 0.5, 0},
             {Kind::gradientInnerStroke, RgbaColour::white(1, 0.30), RgbaColour::white(1, 0.10), 1, 0.75}},
            GlassShadow{tint.withOpacity(0.12), 3, 0, 1}};
}

GlassLook scrollThumb(bool active) {
    GlassLook look{frosted(), std::nullopt};
    // The thumb draws a brighter stroke above the frosted stack; the shadow is added only while
    // scrolling is active.
    look.layers.push_back(
        {Kind::gradientInnerStroke, RgbaColour::white(1, 0.75), RgbaColour::white(1, 0.15), 1, 0.6});
    if (active)
        look.shadow = GlassShadow{RgbaColour::white(0, 0.18), 4, 0, 0};
    return look;
}

GlassBackgroundModel background(bool capture, bool captureDesktop, bool compositor) {
    // Opaque when capturing without the desktop, or when no compositor runs. Capture with the
    // desktop under a compositor stays translucent, at 0.94 opacity.
    const bool opaque = (capture && !captureDesktop) || !compositor;
    const double opacity = opaque ? 1.0 : kTranslucentBackgroundOpacity;
    return {!opaque, Palette::backgroundTop.withOpacity(opacity),
            Palette::backgroundBottom.withOpacity(opacity)};
}

} // namespace lumetra::GlassSurfacePresenter
