/*
 * Turns each forecast basis into its short segment label and its hover help, and builds the basis
 * control's segments from the stored basis and the hovered one. `textOf` is the one table of texts
 * that `label` and `help` both read, so a segment's label and help always come from the same row.
 * `segments` walks every basis from `allCases` and decides each segment's text colour and
 * backdrop. `afterLeave` keeps the hover correct when the pointer's leave of one segment arrives
 * after its enter of the next.
 */
#include "core/Presenters/ForecastControlPresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::ForecastControlPresenter {

namespace {

struct BasisText {
    const char* label;
    const char* help;
};

// `smart` breaks out of the switch to share the final return, so any basis value that no case
// matches also reads "Smart".
BasisText textOf(ForecastBasis basis) {
    switch (basis) {
    case ForecastBasis::last30m:
        return {"30m", "Projects from your burn over the last 30 minutes — reacts fast to a recent burst."};
    case ForecastBasis::last1h:
        return {"1h", "Projects from your burn over the last hour."};
    case ForecastBasis::last3h:
        return {"3h", "Projects from your burn over the last 3 hours."};
    case ForecastBasis::last6h:
        return {"6h", "Projects from your burn over the last 6 hours — smooths out spikes."};
    case ForecastBasis::last24h:
        return {"24h",
                "Projects from your burn over the last 24 hours — best for the weekly window; evens out "
                "a single heavy day."};
    case ForecastBasis::sinceWindowStart:
        return {"Start", "Projects from your average burn since this window began."};
    case ForecastBasis::smart:
        break;
    }
    return {"Smart",
            "Uses the more cautious of your recent usage pattern and sustained recent daily pace for "
            "weekly and monthly limits."};
}

} // namespace

std::string label(ForecastBasis basis) {
    return textOf(basis).label;
}

std::string help(ForecastBasis basis) {
    return textOf(basis).help;
}

std::vector<ForecastBasisSegment> segments(ForecastBasis selected, std::optional<ForecastBasis> hovered) {
    std::vector<ForecastBasisSegment> result;
    for (ForecastBasis basis : allCases<ForecastBasis>()) {
        ForecastBasisSegment segment;
        segment.basis = basis;
        segment.label = label(basis);
        segment.help = help(basis);
        segment.selected = basis == selected;
        const bool hover = hovered == basis;
        // Selection wins over hover: a hovered selected segment keeps the pill, and its text is
        // primary either way. Example: with 1h selected and 3h hovered, 1h gets the pill, 3h the
        // hover fill, and every other segment secondary text with no backdrop.
        segment.textColour = segment.selected || hover ? Palette::textPrimary : Palette::textSecondary;
        segment.backdrop = segment.selected ? ForecastBasisSegment::Backdrop::selectionPill
                           : hover          ? ForecastBasisSegment::Backdrop::hoverFill
                                            : ForecastBasisSegment::Backdrop::none;
        result.push_back(std::move(segment));
    }
    return result;
}

// Under reduced motion the fade takes 0 seconds, so the wash appears and goes at once.
double hoverFade(bool reduceMotion) {
    return reduceMotion ? 0 : kHoverFade;
}

// Clears the hover only when it still names the segment being left. If the enter on the next
// segment came first, `hovered` already names that segment and is kept: hovered 3h with left 1h
// stays 3h.
std::optional<ForecastBasis> afterLeave(std::optional<ForecastBasis> hovered, ForecastBasis left) {
    return hovered == left ? std::nullopt : hovered;
}

} // namespace lumetra::ForecastControlPresenter
