#pragma once

#include "core/Models/AgentActivity.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One provider row of the agents card.
struct AgentsCardRow {
    DisplayProvider provider = DisplayProvider::codex;
    std::string name;
    std::string status;
    RgbaColour statusColor;
    // Codex and Claude show the activity mark; the others the still, tinted card mark.
    bool activityMark = false;
    bool working = false;
    bool animated = false; // working and the desktop does not ask for reduced motion
    std::optional<std::string> help;
    double helpOffset = 0;

    friend bool operator==(const AgentsCardRow&, const AgentsCardRow&) = default;
};

struct AgentsCardModel {
    std::string title = "Agents";
    std::vector<AgentsCardRow> rows;

    friend bool operator==(const AgentsCardModel&, const AgentsCardModel&) = default;
};

namespace AgentsCardPresenter {

// None when the card is switched off or the dashboard lists no provider. Demo mode shows fixed activity.
std::optional<AgentsCardModel> present(const AppSettings& settings, const AgentActivity& activity,
                                       bool reduceMotion);

std::string statusText(ToolActivity state, int count);
std::string tooltip(const std::string& name, ToolActivity state, int count);

} // namespace AgentsCardPresenter

} // namespace lumetra
