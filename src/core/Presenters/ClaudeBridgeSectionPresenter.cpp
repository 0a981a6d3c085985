/*
 * Maps the bridge's state to a pill of text, text colour and fill colour.
 */
#include "core/Presenters/ClaudeBridgeSectionPresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::ClaudeBridgeSectionPresenter {

StatusPillModel pill(const ClaudeBridgeStatus& status) {
    using State = ClaudeBridgeStatus::State;
    switch (status.state) {
    case State::notInstalled:
        return {"Not installed", Palette::neutral, Palette::neutral};
    case State::installed:
        return {"Installed", Palette::safeText, Palette::safeFill};
    case State::wrapping:
        return {"Wrapping existing", Palette::safeText, Palette::safeFill};
    case State::foreign:
        return {"Other status line", Palette::watchText, Palette::watchFill};
    case State::error:
        // The error state leaves the switch and takes the shared return below.
        break;
    }
    // An error with empty text reads "Error". A state value outside the listed cases also lands
    // here.
    return {status.errorText.empty() ? std::string("Error") : status.errorText, Palette::riskyText,
            Palette::riskyFill};
}

} // namespace lumetra::ClaudeBridgeSectionPresenter
