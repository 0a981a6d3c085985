#pragma once

#include "core/Models/ToolActivity.h"

namespace lumetra {

// The activity monitor's published values at one moment: each agent's state and how many of its
// sessions are shown as busy.
struct AgentActivity {
    ToolActivity claudeState = ToolActivity::idle;
    ToolActivity codexState = ToolActivity::idle;
    int claudeActive = 0;
    int codexActive = 0;

    bool operator==(const AgentActivity&) const = default;
};

} // namespace lumetra
