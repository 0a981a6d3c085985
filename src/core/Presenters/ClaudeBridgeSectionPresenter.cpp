#include "core/Presenters/ClaudeBridgeSectionPresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::ClaudeBridgeSectionPresenter {

StatusPillModel pill(const ClaudeBridgeStatus& status) {
    using State = ClaudeBridgeStatus::State;
    switch (status.state) {
    case State::notInstalled:
        return {"Not installed", Palette::neutral};
    case State::installed:
        return {"Installed", Palette::safe};
    case State::wrapping:
        return {"Wrapping existing", Palette::safe};
    case State::foreign:
        return {"Other status line", Palette::watch};
    case State::error:
        break;
    }
    return {status.errorText.empty() ? std::string("Error") : status.errorText, Palette::risky};
}

} // namespace lumetra::ClaudeBridgeSectionPresenter
