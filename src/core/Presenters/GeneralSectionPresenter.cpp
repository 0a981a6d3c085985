#include "core/Presenters/GeneralSectionPresenter.h"

namespace lumetra::GeneralSectionPresenter {

GeneralSectionModel model(const AppSettings& settings, bool loginItemEnabled) {
    const double stored = settings.extraUsageBudgetGBP;
    const std::optional<int> whole = wholeInRange(stored, 0, kBudgetMaximum);
    const int shown = whole.value_or(0);
    return {
        .currencyGBP = settings.currencyGBP,
        .showSpendTracking = settings.showSpendTracking,
        .budgetLabel =
            whole && stored > 0 ? "Overage budget: £" + std::to_string(shown) : "Overage budget: off",
        .budget = {shown, 0, kBudgetMaximum, kBudgetStep},
        .startAtLogin = loginItemEnabled,
    };
}

} // namespace lumetra::GeneralSectionPresenter
