#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace lumetra::testing {

// A second process (util-linux flock) that takes the journal's exclusive lock, as the Claude bridge
// does, and keeps it for `seconds` or until this object goes. The constructor returns once the lock is
// held.
class JournalLockHolder {
public:
    JournalLockHolder(const std::filesystem::path& journal, double seconds);
    ~JournalLockHolder();
    JournalLockHolder(const JournalLockHolder&) = delete;
    JournalLockHolder& operator=(const JournalLockHolder&) = delete;

    // False when flock is missing or never took the lock.
    bool held() const { return m_held; }
    // Whether the helper still holds the lock. Asks the process table, not the lock, so that asking waits
    // for nothing and takes no lock from anyone.
    bool holding();
    // Waits until the helper let go of the lock by itself, and the lock is free.
    void waitForRelease();

private:
    std::string m_lock;
    pid_t m_pid = -1; // also the helper's process group
    bool m_held = false;
};

} // namespace lumetra::testing
