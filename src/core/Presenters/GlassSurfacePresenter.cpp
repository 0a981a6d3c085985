#include "Presenters/GlassSurfacePresenter.h"

#include "Presenters/Palette.h"

namespace lumetra::GlassSurfacePresenter {

namespace {

using Kind = GlassLayer::Kind;

GlassLayer fill(Rgba color) {
    return {Kind::fill, color, color, 1, 0};
}

const GlassLayer kEdge{Kind::innerStroke, Rgba::white(0.16), Rgba::white(0.16), 1, 0.75};

std::vector<GlassLayer> frosted() {
    return {fill(Palette::regularMaterial),
            fill(Rgba::white(0.07)),
            {Kind::gradientFill, Rgba::white(0.12), Rgba::white(0), 0.5, 0},
            kEdge};
}

} // namespace

GlassLook surface(std::optional<Rgba> tint) {
    if (tint)
        return {{fill(tint->opacity(0.18)), kEdge}, std::nullopt};
    return {frosted(), std::nullopt};
}

GlassLook selectionPill(Rgba tint) {
    return {{fill(tint.opacity(0.24)),
             {Kind::gradientFill, Rgba::white(0.35), Rgba::white(0), 0.5, 0},
             {Kind::gradientInnerStroke, Rgba::white(0.30), Rgba::white(0.10), 1, 0.75}},
            GlassShadow{tint.opacity(0.12), 3, 0, 1}};
}

GlassLook scrollThumb(bool active) {
    GlassLook look{frosted(), std::nullopt};
    look.layers.push_back({Kind::gradientInnerStroke, Rgba::white(0.75), Rgba::white(0.15), 1, 0.6});
    if (active)
        look.shadow = GlassShadow{Rgba::black(0.18), 4, 0, 0};
    return look;
}

GlassBackgroundModel background(bool capture, bool captureDesktop, bool compositor) {
    const bool opaque = (capture && !captureDesktop) || !compositor;
    const double opacity = opaque ? 1.0 : kTranslucentBackgroundOpacity;
    return {!opaque, Palette::backgroundTop.opacity(opacity), Palette::backgroundBottom.opacity(opacity)};
}

} // namespace lumetra::GlassSurfacePresenter
