#pragma once

#include "core/Models/Enumerations.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Presenters/Spring.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One segment of the forecast basis control.
struct ForecastBasisSegment {
    // What sits behind the label: the selection pill wins over the hover fill.
    enum class Backdrop { none, selectionPill, hoverFill };

    ForecastBasis basis = ForecastBasis::smart;
    std::string label; // "30m"
    std::string help;  // the hover help, also the screen reader's hint
    bool selected = false;
    RgbaColour textColour;
    Backdrop backdrop = Backdrop::none;

    friend bool operator==(const ForecastBasisSegment&, const ForecastBasisSegment&) = default;
};

// The segmented control that chooses how far back the forecasts look: one segment per basis, the stored
// one selected.
namespace ForecastControlPresenter {

inline constexpr double kSpacing = 2;
inline constexpr double kPadding = 3;
inline constexpr double kCornerRadius = 12;
inline constexpr double kPillCornerRadius = 8;
inline constexpr double kLabelSize = 11;
inline constexpr double kLabelVerticalPadding = 6;
inline constexpr double kPressedScale = 0.96;
inline constexpr RgbaColour kHoverFill = RgbaColour::white(1, 0.07);
// The selection pill's slide to a newly chosen segment.
inline constexpr Spring kSelectionSpring{0.22, 0.8};
// Seconds the hover wash takes to come and go, easing out.
inline constexpr double kHoverFade = 0.1;

// The hover wash's fade: none when the desktop asks for reduced motion.
double hoverFade(bool reduceMotion);

std::string label(ForecastBasis basis);
std::string help(ForecastBasis basis);

// Every basis in declaration order.
std::vector<ForecastBasisSegment> segments(ForecastBasis selected, std::optional<ForecastBasis> hovered);

// The pointer left the segment of `left`: the hover stays on another segment it has already entered.
std::optional<ForecastBasis> afterLeave(std::optional<ForecastBasis> hovered, ForecastBasis left);

} // namespace ForecastControlPresenter

} // namespace lumetra
