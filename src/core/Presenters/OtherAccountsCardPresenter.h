#pragma once

#include "core/Accounts/RememberedAccount.h"
#include "core/Accounts/RememberedResetState.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Utilities/TimeFormatting.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One remembered quota window: its percentage, bar and reset line.
struct OtherAccountWindowRow {
    WindowKind kind = WindowKind::unknown;
    std::string label;
    std::string percent;
    RgbaColour color;       // of the percentage and a depleted window's status line
    RgbaColour barColor;    // of the bar and the warning sign
    double barFraction = 0; // 0 ... 1
    bool depleted = false;
    RememberedResetState::Kind resetState = RememberedResetState::Kind::unknown;
    // Expected reset: the status line before the reset clock; elapsed or unknown: the two stacked lines.
    std::string resetTitle;
    RgbaColour resetTitleColor;
    std::string resetDetail; // expected: "clock (countdown)"; otherwise the second line
    bool warningIcon = false;

    friend bool operator==(const OtherAccountWindowRow&, const OtherAccountWindowRow&) = default;
};

struct OtherAccountRow {
    std::string id;
    std::string providerName;
    std::string label;
    std::vector<OtherAccountWindowRow> windows;

    friend bool operator==(const OtherAccountRow&, const OtherAccountRow&) = default;
};

struct OtherAccountsCardModel {
    std::string title = "Remembered accounts";
    std::vector<OtherAccountRow> accounts;
    std::string footnote = "Last known readings only. Sign in to confirm current availability.";

    friend bool operator==(const OtherAccountsCardModel&, const OtherAccountsCardModel&) = default;
};

namespace OtherAccountsCardPresenter {

inline constexpr double kDepletedPercent = 99.5;
// After the percentage.
inline constexpr const char* kUsedUnit = "used";
inline constexpr const char* kResetDetailSymbol = "clock";
// Before an expected reset's status line: a warning for a window that ran out.
inline const char* resetTitleSymbol(const OtherAccountWindowRow& window) {
    return window.warningIcon ? "exclamationmark.triangle.fill" : "clock";
}

// None when no account belongs to a provider on the dashboard.
std::optional<OtherAccountsCardModel> present(const std::vector<RememberedAccount>& accounts,
                                              const std::vector<DisplayProvider>& dashboardProviders,
                                              Date now,
                                              const std::string& timeZone = TimeFormatting::hostTimeZone());

} // namespace OtherAccountsCardPresenter

} // namespace lumetra
