#pragma once

#include "core/Models/SettingsModels.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// What the Activity card shows, top to bottom.
struct ActivitySectionModel {
    bool activityOn = false;
    // The failure sentence of the last hook change, under the switch.
    std::optional<std::string> error;
    // The captions under the first one, in order: present only while activity is on.
    std::vector<std::string> hookCaptions;
    // The "Show running agents in the app" switch shows only while activity is on.
    bool agentsSwitchShown = false;
    bool showAgentsInApp = false;

    friend bool operator==(const ActivitySectionModel&, const ActivitySectionModel&) = default;
};

namespace ActivitySectionPresenter {

inline constexpr const char* kActivitySwitch = "Show activity in the menu bar";
inline constexpr const char* kCaption =
    "Colour rises through the Claude Code and Codex logos while they work. "
    "Turn on alerts for a notification when work finishes.";
inline constexpr const char* kHooksCaption =
    "Turning this on adds lightweight hooks to Claude Code and Codex so the app can tell when they start and "
    "finish. Turning it off removes them again.";
inline constexpr const char* kBatteryCaption =
    "Uses a little more battery while agents are running, since it checks for activity more often. Smart "
    "polling eases off automatically on battery and speeds up when you're plugged in.";
inline constexpr const char* kAgentsSwitch = "Show running agents in the app";
inline constexpr double kCaptionSize = 9.5;
inline constexpr double kErrorSize = 10;

// `hookError` is the state's published sentence of the last activity-hook change.
ActivitySectionModel model(const AppSettings& settings, const std::optional<std::string>& hookError);

} // namespace ActivitySectionPresenter

} // namespace lumetra
