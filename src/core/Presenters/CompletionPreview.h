#pragma once

#include "core/Models/AgentActivity.h"
#include "core/Platform/RunLoop.h"

#include <functional>
#include <optional>

namespace lumetra {

// The tray item's "agent finished" check mark: due for a few seconds after Claude or Codex finishes
// while activity display is on, cut short by any later start or finish (a new finish starts a new
// period). Holds the last agent states it was given. Main loop only.
class CompletionPreview final {
public:
    // `ended` runs when a period runs out (not when it is cut short).
    CompletionPreview(RunLoop& loop, Seconds duration, std::function<void()> ended);
    ~CompletionPreview();
    CompletionPreview(const CompletionPreview&) = delete;
    CompletionPreview& operator=(const CompletionPreview&) = delete;

    // Takes the agents' new states and counts.
    void apply(const AgentActivity& next, bool activityEnabled);
    void cancel();
    bool pending() const { return m_timer.has_value(); }
    const AgentActivity& activity() const { return m_activity; }

private:
    RunLoop& m_loop;
    Seconds m_duration;
    std::function<void()> m_ended;
    AgentActivity m_activity;
    std::optional<RunLoop::TimerId> m_timer;
};

} // namespace lumetra
