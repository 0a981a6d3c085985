#pragma once

#include "support/ScriptRun.h"

#include <filesystem>
#include <memory>

namespace lumetra::testing {

// A second process that takes the journal's exclusive lock, as the Claude bridge does, and keeps it for
// `seconds` or until this object goes. The constructor returns once the lock is held.
class JournalLockHolder {
public:
    JournalLockHolder(const std::filesystem::path& journal, double seconds);

    // False when python3 is missing or the helper never took the lock.
    bool held() const { return m_held; }
    // Waits until the helper let go of the lock by itself.
    void waitForRelease();

private:
    std::filesystem::path m_marker;
    std::unique_ptr<ScriptRun> m_run;
    bool m_held = false;
};

} // namespace lumetra::testing
