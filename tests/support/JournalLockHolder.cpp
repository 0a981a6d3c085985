#include "support/JournalLockHolder.h"

#include "core/Utilities/Shell.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumetra::testing {

namespace {

// Whether some process holds the exclusive lock on `path`. A free lock is taken and let go at once.
bool lockedElsewhere(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

} // namespace

JournalLockHolder::JournalLockHolder(const std::filesystem::path& journal, double seconds) {
    auto flock = Shell::which("flock");
    if (!flock)
        return;
    m_lock = journal.string() + ".lock";
    const std::string& lock = m_lock;
    std::vector<std::string> argv = {*flock, "--exclusive", lock, "sleep", std::to_string(seconds)};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // In a group of its own, so that flock and its sleep go together; quiet, so that no test output
    // waits for them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int i = 0; i < 2000 && m_pid > 0 && !m_held; ++i) {
        m_held = lockedElsewhere(lock);
        if (!m_held)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

JournalLockHolder::~JournalLockHolder() {
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGKILL);
    waitForRelease();
}

bool JournalLockHolder::holding() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    // flock lets go of the lock as it exits.
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return true;
    m_pid = -1;
    return false;
}

void JournalLockHolder::waitForRelease() {
    if (m_pid <= 0)
        return;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    // The kernel may drop the lock a moment after the process is reaped: wait until it is free.
    for (int i = 0; i < 2000 && lockedElsewhere(m_lock); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace lumetra::testing
