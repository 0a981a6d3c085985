#pragma once

#include "core/Platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra {

// One kind of failure that can repeat many times a second while its cause lasts (a lock file that cannot
// be opened, an append that fails, a folder that cannot be read), logged so that the log does not grow
// with it: in full the first time, then at most once a minute with how many times it happened since,
// and once when it ends. A message that differs from the one logged last (another error number, say) is
// a new failure and is logged in full at once. Thread-safe.
class RepeatingFailureLog final {
public:
    enum class Level { warn, error };
    static constexpr std::chrono::seconds kInterval{60};

    explicit RepeatingFailureLog(Level level = Level::error, const Clock& clock = SystemClock::shared());

    // The failure happened once more; `message` is its log line in full.
    void failed(std::string_view message);
    // What failed works again: while a failure stands, one line says that it ended and how often it
    // happened in all. Nothing otherwise.
    void succeeded();
    // Whether a failure stands (happened since the last success).
    bool failing() const;

private:
    void write(const std::string& line) const;

    const Level m_level;
    const Clock& m_clock;
    mutable std::mutex m_lock;
    std::optional<std::string> m_message; // the failure standing, as logged in full
    Date m_lastLine;                      // when a line about it was last written
    std::uint64_t m_total = 0;            // times it happened since it was first logged
    std::uint64_t m_unlogged = 0;         // times since the last line
};

} // namespace lumetra
