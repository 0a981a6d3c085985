#pragma once

#include "core/Models/UpdateUIState.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>

namespace lumetra {

enum class PopoverScreen { onboarding, settings, main };

// The footer's left side: "Demo data" with its symbol, or the last refresh time.
struct FooterStatus {
    std::string text;
    std::optional<std::string> symbol;

    friend bool operator==(const FooterStatus&, const FooterStatus&) = default;
};

// The footer's update element: a plain text, or a button that acts.
struct UpdateControlModel {
    enum class Action { none, checkForUpdates, install };
    enum class Look { text, button, prominentButton };

    std::string text;
    Look look = Look::text;
    Action action = Action::none;

    friend bool operator==(const UpdateControlModel&, const UpdateControlModel&) = default;
};

struct PopoverFooterInputs {
    bool demoMode = false;
    // Screenshots show the refresh time even of demo data.
    bool capture = false;
    std::optional<Date> lastRefresh;
    std::string timeZone; // empty: the host's zone
    bool updaterConfigured = false;
    UpdateUIState update;
};

struct PopoverFooterModel {
    std::optional<FooterStatus> status;
    std::optional<UpdateControlModel> update;
    std::string quit = "Quit";

    friend bool operator==(const PopoverFooterModel&, const PopoverFooterModel&) = default;
};

namespace PopoverRootPresenter {

// Until onboarding is done the first-run screen fills the popover; settings replace the main screen only
// while asked for.
PopoverScreen screen(bool hasOnboarded, bool showSettings);
// Finishing (or restarting) onboarding cross-fades; switching to and from settings is immediate.
inline constexpr double kOnboardingFadeDuration = 0.2;
inline bool fades(PopoverScreen from, PopoverScreen to) {
    return from != to && (from == PopoverScreen::onboarding || to == PopoverScreen::onboarding);
}

PopoverFooterModel footer(const PopoverFooterInputs& inputs);
UpdateControlModel updateControl(const UpdateUIState& state);

} // namespace PopoverRootPresenter

} // namespace lumetra
