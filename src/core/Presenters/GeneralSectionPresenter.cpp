#include "core/Presenters/GeneralSectionPresenter.h"

#include "core/Utilities/NumberFormatting.h"

#include <cmath>

namespace lumetra::GeneralSectionPresenter {

GeneralSectionModel model(const AppSettings& settings, bool loginItemEnabled) {
    const double stored = settings.extraUsageBudgetGBP;
    // The alerts take a budget only when it is a finite number above 0, and read it cut toward zero.
    const bool budgeted = std::isfinite(stored) && stored > 0;
    return {
        .currencyGBP = settings.currencyGBP,
        .showSpendTracking = settings.showSpendTracking,
        .budgetLabel = budgeted ? "Overage budget: £" + NumberFormatting::fixed(std::trunc(stored), 0)
                                : "Overage budget: off",
        .budget = {budgeted ? storedWhole(stored).value_or(0) : 0, 0, kBudgetMaximum, kBudgetStep,
                   kBudgetLargeStep},
        .startAtLogin = loginItemEnabled,
    };
}

} // namespace lumetra::GeneralSectionPresenter
