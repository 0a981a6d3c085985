#include "core/Presenters/ActivitySectionPresenter.h"

namespace lumetra::ActivitySectionPresenter {

ActivitySectionModel model(const AppSettings& settings, const std::optional<std::string>& hookError) {
    ActivitySectionModel model;
    model.activityOn = settings.activityOrbEnabled;
    model.error = hookError;
    // The agents switch keeps its value while hidden, so turning activity on again brings it back as it was.
    model.showAgentsInApp = settings.showAgentsInApp;
    if (settings.activityOrbEnabled) {
        model.hookCaptions = {kHooksCaption, kBatteryCaption};
        model.agentsSwitchShown = true;
    }
    return model;
}

} // namespace lumetra::ActivitySectionPresenter
