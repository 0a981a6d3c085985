#pragma once

#include "core/Models/SettingsModels.h"

#include <string>
#include <vector>

namespace lumetra {

// One item of the "Default basis" picker.
struct BasisPickerItem {
    ForecastBasis basis = ForecastBasis::smart;
    std::string title; // "30m"
    bool selected = false;

    friend bool operator==(const BasisPickerItem&, const BasisPickerItem&) = default;
};

// The Forecast card of the settings screen: which look-back the forecasts use by default.
namespace ForecastSectionPresenter {

inline constexpr const char* kDefaultBasis = "Default basis";

// Every basis in declaration order, the stored one selected.
std::vector<BasisPickerItem> basisItems(const AppSettings& settings);

} // namespace ForecastSectionPresenter

} // namespace lumetra
