/*
 * Builds the settings screen's default-basis picker from the same segments the forecast card's
 * control uses, so the labels and their order match it.
 */
#include "core/Presenters/ForecastSectionPresenter.h"

#include "core/Presenters/ForecastControlPresenter.h"

namespace lumetra::ForecastSectionPresenter {

std::vector<BasisPickerItem> basisItems(const AppSettings& settings) {
    std::vector<BasisPickerItem> items;
    // No hovered basis is passed, and only each segment's basis, label and selected flag are kept.
    for (const ForecastBasisSegment& segment : ForecastControlPresenter::segments(settings.forecastBasis, {}))
        items.push_back({segment.basis, segment.label, segment.selected});
    return items;
}

} // namespace lumetra::ForecastSectionPresenter
