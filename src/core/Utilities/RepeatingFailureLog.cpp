/*
 * Keeps one standing failure message under `m_lock`. `failed` compares each message with the
 * standing one: a different message is logged in full at once, while a repeat is only counted
 * until `kInterval` has passed since the last line, and then it is logged with the counts.
 * `succeeded` writes one info line with the total and clears the state. Lines are built under the
 * lock and written after it is released.
 */
#include "core/Utilities/RepeatingFailureLog.h"

#include "core/Utilities/AppLogger.h"

namespace lumetra {

namespace {

std::string times(std::uint64_t count) {
    return count == 1 ? std::string("once") : std::to_string(count) + " times";
}

} // namespace

RepeatingFailureLog::RepeatingFailureLog(Level level, const Clock& clock) : m_level(level), m_clock(clock) {}

void RepeatingFailureLog::failed(std::string_view message) {
    std::string line;
    {
        std::lock_guard held(m_lock);
        const Date now = m_clock.now();
        if (!m_message || *m_message != message) {
            m_message = std::string(message);
            m_total = 1;
            m_unlogged = 0;
            m_lastLine = now;
            line = *m_message;
        } else {
            ++m_total;
            ++m_unlogged;
            // A repeat is only counted while it falls within `kInterval` of the last line. A clock
            // that went backwards also writes, so a clock step cannot hold lines back for long.
            if (secondsBetween(m_lastLine, now) < double(kInterval.count()) && now >= m_lastLine)
                return;
            line = *m_message + " (again " + times(m_unlogged) + " since the last such line; " +
                   std::to_string(m_total) + " in all)";
            m_unlogged = 0;
            m_lastLine = now;
        }
    }
    // Written outside the lock, so the logger never runs while `m_lock` is held.
    write(line);
}

void RepeatingFailureLog::succeeded() {
    std::string line;
    {
        std::lock_guard held(m_lock);
        if (!m_message)
            return;
        line = "Ended: " + *m_message + " (" + times(m_total) + " in all)";
        m_message.reset();
        m_total = 0;
        m_unlogged = 0;
    }
    AppLogger::shared().info(line);
}

bool RepeatingFailureLog::failing() const {
    std::lock_guard held(m_lock);
    return m_message.has_value();
}

void RepeatingFailureLog::write(const std::string& line) const {
    if (m_level == Level::error)
        AppLogger::shared().error(line);
    else
        AppLogger::shared().warn(line);
}

} // namespace lumetra
