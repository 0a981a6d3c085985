#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/StepperModel.h"

#include <string>

namespace lumetra {

// The General card of the settings screen.
struct GeneralSectionModel {
    bool currencyGBP = true;
    bool showSpendTracking = true;
    // "Overage budget: £25" or "Overage budget: off".
    std::string budgetLabel;
    StepperModel budget;
    bool startAtLogin = false;

    friend bool operator==(const GeneralSectionModel&, const GeneralSectionModel&) = default;
};

namespace GeneralSectionPresenter {

inline constexpr const char* kCurrency = "Show spend in £ (GBP)";
inline constexpr const char* kCurrencyCaption =
    "Estimated spend uses approximate token prices; off shows $ (USD).";
inline constexpr const char* kSpendTracking = "Show spend tracking";
inline constexpr const char* kSpendTrackingCaption =
    "Today, 30-day and weekly spend estimates in Daily usage. Off hides all of them.";
inline constexpr const char* kBudgetCaption =
    "Warns when Claude pre-paid overage (real money beyond your plan) crosses this.";
inline constexpr const char* kStartAtLogin = "Start at login";

inline constexpr int kBudgetMaximum = 1000;
inline constexpr int kBudgetStep = 5;
// Page Up and Page Down: ten steps, as a spin box pages.
inline constexpr int kBudgetLargeStep = 10 * kBudgetStep;

// `loginItemEnabled` is what the login item says at this showing, not the stored setting. The budget shows
// as the alerts use it, also beyond the stepper's 0 to 1000 (a stored 1500 reads "£1500" and steps down
// to 1495); one they do not use (0 or less, not a number) shows "off" with the stepper at 0.
GeneralSectionModel model(const AppSettings& settings, bool loginItemEnabled);

} // namespace GeneralSectionPresenter

} // namespace lumetra
