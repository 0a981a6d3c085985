#pragma once

#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/RgbaColour.h"
#include "support/Contrast.h"

#include <string>
#include <vector>

namespace lumetra::testing {

// One place of the popover's window, as the colours drawn there see it.
struct WindowGround {
    std::string name; // "dark base top", "light desktop base bottom", …
    RgbaColour base;
    RgbaColour card;        // a glass card on the base, below its gloss
    RgbaColour glossedCard; // the same at its top edge, where the gloss is strongest
};

// The window in both looks: its opaque dark base (no compositor, as under Xvfb, and screenshots) and its
// translucent base over a white desktop (a compositor and a light wallpaper); at the top and the bottom of
// the base's gradient.
inline std::vector<WindowGround> windowGrounds() {
    struct Look {
        std::string name;
        GlassBackgroundModel background;
        RgbaColour desktop;
    };
    const std::vector<Look> looks = {
        {"dark", GlassSurfacePresenter::background(true, false, false), RgbaColour::white(0)},
        {"light desktop", GlassSurfacePresenter::background(false, false, true), RgbaColour::white(1)},
    };
    std::vector<WindowGround> result;
    for (const Look& look : looks) {
        for (const auto& [edge, colour] :
             {std::pair{"top", look.background.top}, std::pair{"bottom", look.background.bottom}}) {
            WindowGround ground{look.name + " base " + edge, over(colour, look.desktop), {}, {}};
            ground.card = ground.glossedCard = ground.base;
            for (const GlassLayer& layer : GlassSurfacePresenter::surface(std::nullopt).layers) {
                if (layer.kind == GlassLayer::Kind::fill) {
                    ground.card = over(layer.from, ground.card);
                    ground.glossedCard = over(layer.from, ground.glossedCard);
                } else if (layer.kind == GlassLayer::Kind::gradientFill) {
                    ground.glossedCard =
                        over(layer.from.alpha >= layer.to.alpha ? layer.from : layer.to, ground.glossedCard);
                }
            }
            result.push_back(ground);
        }
    }
    return result;
}

} // namespace lumetra::testing
