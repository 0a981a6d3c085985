/*
 * Lets worker threads post to an owner's run loop only while the owner lives. One mutex-guarded
 * State holds the alive flag and the loop pointer, and every copy of the Handle shares it; cut()
 * clears both.
 */
#include "core/Platform/Lifeline.h"

namespace lumetra {

Lifeline::Lifeline(RunLoop& loop) : m_handle(std::make_shared<Handle::State>()) {
    m_handle.m_state->loop = &loop;
}

Lifeline::Lifeline() : m_handle(std::make_shared<Handle::State>()) {}

void Lifeline::cut() {
    std::lock_guard lock(m_handle.m_state->mutex);
    m_handle.m_state->alive = false;
    m_handle.m_state->loop = nullptr;
}

// Checked twice: a cut owner makes this return false at once, and a task posted before the cut
// finds alive false when it comes to run and does nothing.
bool Lifeline::Handle::post(RunLoop::Task task) const {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->loop)
        return false;
    // The owner is cut on the loop's thread, so checking again there needs no further care.
    m_state->loop->post([state = m_state, task = std::move(task)] {
        if (alive(*state))
            task();
    });
    return true;
}

bool Lifeline::Handle::alive(const State& state) {
    std::lock_guard lock(state.mutex);
    return state.alive;
}

bool Lifeline::Handle::alive() const {
    return alive(*m_state);
}

// The loop pointer is read under the lock because cut() may clear it from another thread.
Date Lifeline::Handle::now() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->loop ? m_state->loop->now() : SystemClock::shared().now();
}

} // namespace lumetra
