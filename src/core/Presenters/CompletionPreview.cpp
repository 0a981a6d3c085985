/*
 * Tracks the agents' last states and times the finished mark. apply compares each new state with
 * the one it holds. Any start or finish cancels a running period, and a finish while activity is
 * on schedules a new one on the run loop. The held states are replaced on every call, so each
 * change is seen once.
 */
#include "core/Presenters/CompletionPreview.h"

#include <utility>

namespace lumetra {

CompletionPreview::CompletionPreview(RunLoop& loop, Seconds duration, std::function<void()> ended)
    : m_loop(loop), m_duration(duration), m_ended(std::move(ended)) {}

CompletionPreview::~CompletionPreview() {
    cancel();
}

void CompletionPreview::apply(const AgentActivity& next, bool activityEnabled) {
    const auto finished = [](ToolActivity before, ToolActivity after) {
        return before == ToolActivity::working && after == ToolActivity::done;
    };
    // A move into working from either idle or done counts as a start.
    const auto started = [](ToolActivity before, ToolActivity after) {
        return before != ToolActivity::working && after == ToolActivity::working;
    };
    const bool anyFinished = finished(m_activity.claudeState, next.claudeState) ||
                             finished(m_activity.codexState, next.codexState);
    const bool anyStarted =
        started(m_activity.claudeState, next.claudeState) || started(m_activity.codexState, next.codexState);
    // Cancelling first means at most one timer is ever held.
    if (anyStarted || anyFinished)
        cancel();
    // A finish while activity is off still ends the period but starts none.
    if (anyFinished && activityEnabled)
        m_timer = m_loop.schedule(m_duration, [this] {
            // The id is dropped before `ended` runs, so pending() is already false and cancel()
            // will not cancel a timer that has fired.
            m_timer.reset();
            if (m_ended)
                m_ended();
        });
    m_activity = next;
}

void CompletionPreview::cancel() {
    // std::exchange empties m_timer before the loop cancels the id, so a second cancel() does
    // nothing.
    if (m_timer)
        m_loop.cancel(*std::exchange(m_timer, std::nullopt));
}

} // namespace lumetra
