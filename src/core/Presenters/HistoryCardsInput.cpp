/*
 * Looks up a dashboard entry's history figures, worked out ahead of painting.
 */
#include "core/Presenters/HistoryCardsInput.h"

#include "core/Presenters/DashboardPresenter.h"

namespace lumetra {

// Null for an entry with no quota provider, a provider not in `historyProviders`, or one without
// figures. Otherwise the pointer points into `figures`.
const HistoryCardsInput::ProviderFigures* HistoryCardsInput::figuresOf(DisplayProvider entry) const {
    const auto provider = DashboardPresenter::quotaProvider(entry);
    if (!provider || historyProviders.count(*provider) == 0)
        return nullptr;
    const auto found = figures.find(*provider);
    return found == figures.end() ? nullptr : &found->second;
}

} // namespace lumetra
