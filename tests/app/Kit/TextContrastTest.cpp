#include "app/Kit/Theme.h"
#include "core/Presenters/ClaudeBridgeSectionPresenter.h"
#include "core/Presenters/CodexSectionPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/StatusPillPresenter.h"
#include "support/Contrast.h"
#include "support/WindowGrounds.h"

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
        {"safeText", Palette::safeText},
        {"watchText", Palette::watchText},
        {"riskyText", Palette::riskyText},
        {"limitedText", Palette::limitedText},
        {"accent", Palette::accent},
        {"standardRed", Palette::standardRed},
    };
    return colours;
}

// The palette's colours that only ever fill or edge a surface.
const std::set<std::string> kSurfaceColours = {
    "card", "divider", "stroke", "regularMaterial", "ultraThinMaterial", "backgroundTop", "backgroundBottom"};
// The statuses' fills: bars, chart marks, capsule washes, warning signs and the tray icon's marks, which
// carry no text (their contrast is measured as graphics).
const std::set<std::string> kFillColours = {"safeFill", "watchFill", "riskyFill", "limitedFill"};

// What text is drawn on, in both looks (at the top of a card, where its gloss makes the lightest ground):
// the window's base bare, under a glass card, under a settings panel and under a help bubble.
std::vector<Named> surfaces() {
    std::vector<Named> result;
    for (const lumetra::testing::WindowGround& ground : lumetra::testing::windowGrounds()) {
        result.push_back({ground.name, ground.base});
        result.push_back({ground.name + ", glass card", ground.glossedCard});
        result.push_back({ground.name + ", settings panel",
                          over(Theme::kSettingsCardWash, over(Theme::kSettingsCardMaterial, ground.base))});
        result.push_back({ground.name + ", help bubble", over(Theme::kHelpMaterial, ground.glossedCard)});
    }
    return result;
}

// Every capsule the presenters make: text in the pill's colour on a wash of its fill.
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
            const RgbaColour wash = over(pill.wash.withOpacity(Theme::kPillWashOpacity), surface.colour);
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

// A colour added to the palette is either a text colour, and so in the table above, a fill or a surface's.
TEST(TextContrast, EveryPaletteColourIsInTheTableOrASurfaceColour) {
    std::ifstream file(LUMETRA_SOURCE_DIR "/src/core/Presenters/Palette.h");
    ASSERT_TRUE(file.good());
    std::stringstream source;
    source << file.rdbuf();
    const std::string text = source.str();
    const std::regex declaration(R"(RgbaColour\s+(\w+)\s*[{=])");
    std::set<std::string> known(kSurfaceColours);
    known.insert(kFillColours.begin(), kFillColours.end());
    for (const Named& colour : textColours())
        known.insert(colour.name);
    int found = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator();
         ++it, ++found)
        EXPECT_TRUE(known.count((*it)[1].str()))
            << (*it)[1].str() << " is neither a text, a fill nor a surface colour";
    EXPECT_GE(found, int(known.size()));
}
