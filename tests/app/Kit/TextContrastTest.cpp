#include "app/Kit/Theme.h"
#include "core/Presenters/ClaudeBridgeSectionPresenter.h"
#include "core/Presenters/CodexSectionPresenter.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/StatusPillPresenter.h"
#include "support/Contrast.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace lumetra;
using lumetra::testing::contrastRatio;
using lumetra::testing::kBodyTextContrast;
using lumetra::testing::over;

namespace {

struct Named {
    std::string name;
    RgbaColour colour;
};

// Every colour of the palette that views draw text in. The palette's texts are all body text (11 px and
// below, the one 19 px figure is not bold), so each needs the body ratio.
const std::vector<Named>& textColours() {
    static const std::vector<Named> colours = {
        {"textPrimary", Palette::textPrimary},
        {"textSecondary", Palette::textSecondary},
        {"textTertiary", Palette::textTertiary},
        {"neutral", Palette::neutral},
        {"safe", Palette::safe},
        {"watch", Palette::watch},
        {"risky", Palette::risky},
        {"limited", Palette::limited},
        {"accent", Palette::accent},
        {"standardRed", Palette::standardRed},
    };
    return colours;
}

// The palette's colours that only ever fill or edge a surface.
const std::set<std::string> kSurfaceColours = {
    "card", "divider", "stroke", "regularMaterial", "ultraThinMaterial", "backgroundTop", "backgroundBottom"};
// The tray icon's marks, which stand on the desktop's panel and carry no text.
const std::set<std::string> kPanelMarkColours = {"panelSafe", "panelWatch", "panelRisky", "panelLimited"};

// A glass look's fills painted over `below`, each gradient at its strongest end (the gloss at a card's
// top), which is where light text stands on the lightest ground.
RgbaColour lookOver(const GlassLook& look, RgbaColour below) {
    for (const GlassLayer& layer : look.layers) {
        if (layer.kind == GlassLayer::Kind::fill)
            below = over(layer.from, below);
        else if (layer.kind == GlassLayer::Kind::gradientFill)
            below = over(layer.from.alpha >= layer.to.alpha ? layer.from : layer.to, below);
    }
    return below;
}

// What text is drawn on, in both looks: the window's opaque dark base (no compositor, as under Xvfb, and
// screenshots) and its translucent base over a white desktop (a compositor and a light wallpaper); at
// the top and bottom of the base's gradient; bare, under a glass card, under a settings panel and under
// a help bubble.
std::vector<Named> surfaces() {
    struct Look {
        std::string name;
        GlassBackgroundModel background;
        RgbaColour desktop;
    };
    const std::vector<Look> looks = {
        {"dark", GlassSurfacePresenter::background(true, false, false), RgbaColour::white(0)},
        {"light desktop", GlassSurfacePresenter::background(false, false, true), RgbaColour::white(1)},
    };
    std::vector<Named> result;
    for (const Look& look : looks) {
        for (const auto& [edge, colour] :
             {std::pair{"top", look.background.top}, std::pair{"bottom", look.background.bottom}}) {
            const std::string where = look.name + " base " + edge;
            const RgbaColour base = over(colour, look.desktop);
            const RgbaColour card = lookOver(GlassSurfacePresenter::surface(std::nullopt), base);
            result.push_back({where, base});
            result.push_back({where + ", glass card", card});
            result.push_back({where + ", settings panel",
                              over(Theme::kSettingsCardWash, over(Theme::kSettingsCardMaterial, base))});
            result.push_back({where + ", help bubble", over(Theme::kHelpMaterial, card)});
        }
    }
    return result;
}

// Every capsule the presenters make: text in the pill's colour on a wash of it.
std::vector<StatusPillModel> pills() {
    std::vector<StatusPillModel> result;
    for (ForecastStatus status : allCases<ForecastStatus>())
        result.push_back(StatusPillPresenter::pill(status));
    for (int state = 0; state <= int(ClaudeBridgeStatus::State::foreign); ++state) {
        ClaudeBridgeStatus status;
        status.state = ClaudeBridgeStatus::State(state);
        result.push_back(ClaudeBridgeSectionPresenter::pill(status));
    }
    for (bool found : {true, false})
        result.push_back(CodexSectionPresenter::model(found).pill);
    return result;
}

std::string describe(const RgbaColour& c) {
    std::ostringstream out;
    out << "(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
    return out.str();
}

} // namespace

TEST(TextContrast, EveryTextColourReadsOnEverySurfaceInBothLooks) {
    std::vector<std::string> faint;
    for (const Named& surface : surfaces()) {
        for (const Named& text : textColours()) {
            const double ratio = contrastRatio(over(text.colour, surface.colour), surface.colour);
            if (ratio < kBodyTextContrast)
                faint.push_back(text.name + " " + describe(text.colour) + " on " + surface.name + ": " +
                                std::to_string(ratio));
        }
        for (const StatusPillModel& pill : pills()) {
            const RgbaColour wash = over(pill.color.withOpacity(Theme::kPillWashOpacity), surface.colour);
            const double ratio = contrastRatio(over(pill.color, wash), wash);
            if (ratio < kBodyTextContrast)
                faint.push_back("pill \"" + pill.text + "\" " + describe(pill.color) + " on " + surface.name +
                                ": " + std::to_string(ratio));
        }
    }
    std::string all;
    for (const std::string& line : faint)
        all += "\n  " + line;
    EXPECT_TRUE(faint.empty()) << faint.size() << " pairs below " << kBodyTextContrast << ":1:" << all;
}

// A colour added to the palette is either a text colour, and so in the table above, or a surface's.
TEST(TextContrast, EveryPaletteColourIsInTheTableOrASurfaceColour) {
    std::ifstream file(LUMETRA_SOURCE_DIR "/src/core/Presenters/Palette.h");
    ASSERT_TRUE(file.good());
    std::stringstream source;
    source << file.rdbuf();
    const std::string text = source.str();
    const std::regex declaration(R"(RgbaColour\s+(\w+)\s*[{=])");
    std::set<std::string> known(kSurfaceColours);
    known.insert(kPanelMarkColours.begin(), kPanelMarkColours.end());
    for (const Named& colour : textColours())
        known.insert(colour.name);
    int found = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator();
         ++it, ++found)
        EXPECT_TRUE(known.count((*it)[1].str()))
            << (*it)[1].str() << " is neither a text nor a surface colour";
    EXPECT_GE(found, int(known.size()));
}
