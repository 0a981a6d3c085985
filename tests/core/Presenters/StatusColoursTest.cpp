#include "core/Presenters/Palette.h"
#include "core/Presenters/UsageBarPresenter.h"
#include "support/Contrast.h"
#include "support/WindowGrounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumetra;
using lumetra::testing::colourDifference;
using lumetra::testing::contrastRatio;
using lumetra::testing::over;

namespace {

struct Named {
    std::string name;
    RgbaColour colour;
};

// The statuses in the order they worsen; each one's neighbours are the ones beside it.
const std::vector<Named>& fills() {
    static const std::vector<Named> colours = {{"safe", Palette::safeFill},
                                               {"watch", Palette::watchFill},
                                               {"risky", Palette::riskyFill},
                                               {"limited", Palette::limitedFill}};
    return colours;
}

// What bars, chart lines and marks are drawn on: a glass card on the window's base, with its gloss at the
// strongest (the card's top edge) and without it, and a bar's track on the card (no bar stands at a card's
// top edge); the base at the top and the bottom of its gradient; dark, and translucent over a white
// desktop.
std::vector<Named> cardGrounds() {
    const RgbaColour track = UsageBarPresenter::layout({}, 100).track;
    std::vector<Named> result;
    for (const lumetra::testing::WindowGround& ground : lumetra::testing::windowGrounds()) {
        result.push_back({ground.name + ", card", ground.card});
        result.push_back({ground.name + ", card's gloss", ground.glossedCard});
        result.push_back({ground.name + ", bar track", over(track, ground.card)});
    }
    return result;
}

} // namespace

// Bars and marks are graphics: each must stand out at 3:1 from every card ground it is drawn on.
TEST(StatusColours, EveryFillStandsOutFromTheCardInBothLooks) {
    for (const Named& ground : cardGrounds())
        for (const Named& fill : fills())
            EXPECT_GE(contrastRatio(fill.colour, ground.colour), 3.0) << fill.name << " on " << ground.name;
}

// A reached limit must not pass for a risk, nor a risk for a watch: each status's fill is far from its
// neighbours' (CIE76; the light text tints of risky and limited are only 16 apart).
TEST(StatusColours, NeighbouringFillsAreFarApart) {
    for (std::size_t i = 0; i + 1 < fills().size(); ++i) {
        const Named& a = fills()[i];
        const Named& b = fills()[i + 1];
        EXPECT_GE(colourDifference(a.colour, b.colour), 30) << a.name << " and " << b.name;
    }
}

TEST(StatusColours, AStatusIsFilledAndWrittenInItsOwnRoles) {
    const std::pair<ForecastStatus, std::pair<RgbaColour, RgbaColour>> cases[] = {
        {ForecastStatus::safe, {Palette::safeFill, Palette::safeText}},
        {ForecastStatus::watch, {Palette::watchFill, Palette::watchText}},
        {ForecastStatus::risky, {Palette::riskyFill, Palette::riskyText}},
        {ForecastStatus::limitLikely, {Palette::riskyFill, Palette::riskyText}},
        {ForecastStatus::limited, {Palette::limitedFill, Palette::limitedText}},
        {ForecastStatus::noData, {Palette::neutral, Palette::neutral}},
        {ForecastStatus::unknown, {Palette::neutral, Palette::neutral}},
    };
    for (const auto& [status, colours] : cases) {
        EXPECT_EQ(Palette::statusFill(status), colours.first) << int(status);
        EXPECT_EQ(Palette::statusText(status, Palette::safeText), colours.second) << int(status);
    }
}
