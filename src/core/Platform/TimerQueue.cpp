/*
 * Keeps timers in a map ordered by (due, sequence, id), so the first entry is always the next to
 * fire. A second map from id to key lets cancel find an entry by id alone.
 */
#include "core/Platform/TimerQueue.h"

namespace lumetra {

RunLoop::TimerId TimerQueue::add(Date due, Seconds interval, RunLoop::Task task) {
    RunLoop::TimerId id = m_nextId++;
    // The sequence breaks ties, so two timers due at the same instant fire in the order they were
    // added.
    Key key{due, m_sequence++, id};
    m_timers.emplace(key, Timer{interval, std::move(task)});
    m_keys.emplace(id, key);
    return id;
}

void TimerQueue::cancel(RunLoop::TimerId id) {
    auto it = m_keys.find(id);
    if (it == m_keys.end())
        return;
    m_timers.erase(it->second);
    m_keys.erase(it);
}

std::optional<Date> TimerQueue::nextDue() const {
    if (m_timers.empty())
        return std::nullopt;
    return std::get<0>(m_timers.begin()->first);
}

std::optional<RunLoop::Task> TimerQueue::takeDue(Date now) {
    if (m_timers.empty())
        return std::nullopt;
    auto first = m_timers.begin();
    Date due = std::get<0>(first->first);
    if (due > now)
        return std::nullopt;
    RunLoop::TimerId id = std::get<2>(first->first);
    Timer timer = std::move(first->second);
    m_timers.erase(first);
    m_keys.erase(id);
    if (timer.interval.count() > 0) {
        // Re-arm under the same id so that cancel() keeps working for repeating timers.
        Key key{addSeconds(due, timer.interval.count()), m_sequence++, id};
        m_timers.emplace(key, Timer{timer.interval, timer.task});
        m_keys.emplace(id, key);
    }
    return std::move(timer.task);
}

} // namespace lumetra
