/*
 * Chooses which popover screen shows and builds the footer from plain inputs: a status text on the
 * left and, only when an updater is configured, the update control that updateControl derives from
 * the updater's state.
 */
#include "core/Presenters/PopoverRootPresenter.h"

#include "core/Utilities/TimeFormatting.h"

#include <cmath>

namespace lumetra::PopoverRootPresenter {

// Onboarding takes precedence, so showSettings is ignored until hasOnboarded is true.
PopoverScreen screen(bool hasOnboarded, bool showSettings) {
    if (!hasOnboarded)
        return PopoverScreen::onboarding;
    return showSettings ? PopoverScreen::settings : PopoverScreen::main;
}

PopoverFooterModel footer(const PopoverFooterInputs& inputs) {
    PopoverFooterModel model;
    // Demo mode labels the footer unless a capture is running; a captured demo, like live data,
    // shows the refresh time with no symbol, and with no refresh time the status stays empty.
    if (inputs.demoMode && !inputs.capture)
        model.status = FooterStatus{"Demo data", "wand.and.stars"};
    else if (inputs.lastRefresh)
        model.status = FooterStatus{
            "Updated " + TimeFormatting::clock(inputs.lastRefresh, inputs.timeZone.empty()
                                                                       ? TimeFormatting::hostTimeZone()
                                                                       : inputs.timeZone),
            {}};
    if (inputs.updaterConfigured)
        model.update = updateControl(inputs.update);
    return model;
}

UpdateControlModel updateControl(const UpdateUIState& state) {
    using Kind = UpdateUIState::Kind;
    using Look = UpdateControlModel::Look;
    using Action = UpdateControlModel::Action;
    switch (state.kind) {
    case Kind::idle:
        return {"Check for updates", Look::button, Action::checkForUpdates};
    case Kind::checking:
        return {"Checking…", Look::text, Action::none};
    case Kind::updateAvailable:
        // The state's text follows "Update to " here; in the error case it is shown on its own.
        return {"Update to " + state.text, Look::prominentButton, Action::install};
    case Kind::downloading:
        // Progress is a fraction floored to a whole percent, so 0.457 gives "Downloading 45%"; a
        // missing or non-finite progress gives the plain ellipsis text.
        if (state.progress && std::isfinite(*state.progress))
            return {"Downloading " +
                        std::to_string(static_cast<long long>(std::floor(*state.progress * 100))) + "%",
                    Look::text, Action::none};
        return {"Downloading…", Look::text, Action::none};
    case Kind::extracting:
        return {"Extracting…", Look::text, Action::none};
    case Kind::readyToInstall:
        return {"Restart to update", Look::prominentButton, Action::install};
    case Kind::installing:
        return {"Installing…", Look::text, Action::none};
    case Kind::upToDate:
        return {"Up to date", Look::text, Action::none};
    case Kind::error:
        return {state.text, Look::text, Action::none};
    }
    // Reached only for a kind outside the listed cases, which yields an empty text with the text
    // look and no action.
    return {};
}

} // namespace lumetra::PopoverRootPresenter
