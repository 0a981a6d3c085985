#include "core/Providers/Codex/CodexProcessManager.h"

#include "core/Utilities/AppLogger.h"
#include "core/Utilities/Shell.h"

#include <simdjson.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumetra {

namespace {

void closeDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int openPidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    return -1;
#endif
}

// Writes everything, turning a closed reader into an error value rather than a SIGPIPE: the signal is
// blocked on this thread for the write and a pending one is consumed before the mask is restored.
bool writeAllWithoutSignal(int fd, std::string_view data) {
    sigset_t pipeSet, oldSet, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    bool ok = true;
    bool sawBrokenPipe = false;
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            sawBrokenPipe = errno == EPIPE;
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    if (sawBrokenPipe && !wasPending) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return ok;
}

} // namespace

// Everything that belongs to one launched child. Owned jointly by the manager (while current), its
// reader thread and queued writes; the descriptors close when the last owner lets go.
struct CodexProcessManager::Session {
    pid_t pid = -1;
    int stdinWrite = -1;
    int stdoutRead = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::atomic<bool> cancelled{false}; // stopped: no more lines, no exit report, no writes
    std::atomic<bool> exited{false};    // the exit was reported
    std::thread::id readerThread;
    // Signals and the reap never overlap, so a signal never reaches a reused process id.
    std::mutex processLock;
    bool reaped = false;

    void signalGroup(int signal) {
        std::lock_guard lock(processLock);
        if (!reaped)
            ::kill(-pid, signal);
    }

    ~Session() {
        closeDescriptor(stdinWrite);
        closeDescriptor(stdoutRead);
        closeDescriptor(wakeRead);
        closeDescriptor(wakeWrite);
    }

    void wake() {
        char byte = 1;
        [[maybe_unused]] auto ignored = ::write(wakeWrite, &byte, 1);
    }
};

std::shared_ptr<CodexProcessManager> CodexProcessManager::create() {
    return std::shared_ptr<CodexProcessManager>(new CodexProcessManager());
}

CodexProcessManager::CodexProcessManager() = default;

CodexProcessManager::~CodexProcessManager() {
    stop();
}

void CodexProcessManager::setOnLine(LineHandler handler) {
    std::lock_guard lock(m_mutex);
    m_onLine = std::move(handler);
}

void CodexProcessManager::setOnTerminate(TerminateHandler handler) {
    std::lock_guard lock(m_mutex);
    m_onTerminate = std::move(handler);
}

bool CodexProcessManager::isCurrentReader() const {
    std::lock_guard lock(m_mutex);
    return m_session && !m_session->cancelled && m_session->readerThread == std::this_thread::get_id();
}

std::optional<pid_t> CodexProcessManager::processId() const {
    std::lock_guard lock(m_mutex);
    if (!m_session)
        return std::nullopt;
    return m_session->pid;
}

bool CodexProcessManager::start() {
    auto path = Shell::which("codex");
    if (!path) {
        AppLogger::shared().warn("Codex not found in PATH");
        return false;
    }
    if (m_running)
        stop();

    auto session = std::make_shared<Session>();
    int stdinPipe[2] = {-1, -1};
    int stdoutPipe[2] = {-1, -1};
    int wakePipe[2] = {-1, -1};
    if (::pipe2(stdinPipe, O_CLOEXEC) != 0 || ::pipe2(stdoutPipe, O_CLOEXEC) != 0 ||
        ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        for (int fd : {stdinPipe[0], stdinPipe[1], stdoutPipe[0], stdoutPipe[1], wakePipe[0], wakePipe[1]})
            if (fd >= 0)
                ::close(fd);
        AppLogger::shared().error("Failed to configure Codex input pipe");
        return false;
    }
    session->stdinWrite = stdinPipe[1];
    session->stdoutRead = stdoutPipe[0];
    session->wakeRead = wakePipe[0];
    session->wakeWrite = wakePipe[1];
    ::fcntl(session->stdoutRead, F_SETFL, ::fcntl(session->stdoutRead, F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, stdinPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutPipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that stopping reaches whatever the tool starts beneath it; default
    // signal handling and an empty mask whatever this thread has blocked.
    sigset_t defaults, emptyMask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&emptyMask);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);

    std::string executable = *path;
    std::string argument = "app-server";
    char* argv[] = {executable.data(), argument.data(), nullptr};
    pid_t pid = -1;
    int spawnError = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(stdinPipe[0]);
    ::close(stdoutPipe[1]);
    if (spawnError != 0) {
        AppLogger::shared().error(std::string("Failed to start codex app-server: ") +
                                  std::strerror(spawnError));
        return false;
    }
    session->pid = pid;

    std::thread reader(readerLoop, weak_from_this(), session);
    {
        std::lock_guard lock(m_mutex);
        session->readerThread = reader.get_id();
        m_session = session;
        m_running = true;
    }
    reader.detach();
    AppLogger::shared().info("codex app-server started");
    return true;
}

void CodexProcessManager::stop() {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        session = std::move(m_session);
        m_session.reset();
        m_running = false;
        if (session)
            session->cancelled = true;
    }
    if (!session)
        return;
    // The exit report is detached above, before the signal, so this exit never reaches onTerminate.
    // The reader thread reaps the child and escalates to SIGKILL if it lingers.
    session->signalGroup(SIGTERM);
    session->wake();
}

void CodexProcessManager::send(std::string line) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        session = m_session;
    }
    if (!session)
        return;
    // The queued write holds the child's session only, never the manager, so the manager is never
    // released on its own write queue.
    m_queue.async([session, line = std::move(line)]() mutable {
        if (session->cancelled || session->exited)
            return;
        line.push_back('\n');
        if (!writeAllWithoutSignal(session->stdinWrite, line))
            AppLogger::shared().warn("Codex input pipe write failed; provider recovery will retry");
    });
}

void CodexProcessManager::deliver(const std::shared_ptr<Session>& session, std::string_view line) {
    if (line.empty() || session->cancelled)
        return;
    if (!simdjson::validate_utf8(line.data(), line.size()))
        return;
    LineHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_onLine;
    }
    if (handler)
        handler(std::string(line));
}

void CodexProcessManager::childExited(const std::shared_ptr<Session>& session) {
    TerminateHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (session->cancelled || m_session != session)
            return;
        session->exited = true;
        m_running = false;
        handler = m_onTerminate;
    }
    if (handler)
        handler();
}

void CodexProcessManager::readerLoop(std::weak_ptr<CodexProcessManager> weakSelf,
                                     std::shared_ptr<Session> session) {
    std::string buffer;
    bool overflowed = false; // a line passed the cap: the connection is reset
    bool outputOpen = true;
    int pidfd = openPidDescriptor(session->pid);
    std::vector<char> chunk(64 * 1024);

    // A line past the cap is not a message this client can use, and what follows it cannot be trusted
    // to start on a message boundary: the child is ended and reported as exited, so the provider's
    // recovery starts a fresh one.
    auto consume = [&](const char* data, std::size_t size) {
        std::size_t start = 0;
        while (start < size && !overflowed) {
            const char* newline = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
            std::size_t end = newline ? static_cast<std::size_t>(newline - data) : size;
            if (buffer.size() + (end - start) > kMaxLineBytes) {
                buffer.clear();
                buffer.shrink_to_fit();
                overflowed = true;
                AppLogger::shared().warn("Codex app-server line too long; connection reset");
                return;
            }
            buffer.append(data + start, end - start);
            if (!newline)
                return;
            if (auto self = weakSelf.lock())
                self->deliver(session, buffer);
            buffer.clear();
            start = end + 1;
        }
    };

    // Reads what is there now; false at end of file or on a read error.
    auto drain = [&]() {
        while (true) {
            ssize_t got = ::read(session->stdoutRead, chunk.data(), chunk.size());
            if (got > 0) {
                consume(chunk.data(), static_cast<std::size_t>(got));
                if (session->cancelled || overflowed)
                    return true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            return false;
        }
    };

    // Whether the child has ended, without reaping it: while the zombie stands, its process group id
    // cannot be reused, so killing the group afterwards reaches only what the tool left behind.
    auto hasExited = [&]() {
        siginfo_t info{};
        int result;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(session->pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (result < 0 && errno == EINTR);
        return result < 0 || info.si_pid == session->pid;
    };
    auto killGroupAndReap = [&]() {
        std::lock_guard lock(session->processLock);
        session->reaped = true;
        ::kill(-session->pid, SIGKILL);
        int status = 0;
        while (::waitpid(session->pid, &status, 0) < 0 && errno == EINTR) {
        }
    };

    bool exited = false;
    while (!session->cancelled && !exited) {
        pollfd fds[3];
        nfds_t count = 0;
        int outputIndex = -1, pidIndex = -1;
        fds[count++] = {session->wakeRead, POLLIN, 0};
        if (outputOpen) {
            outputIndex = static_cast<int>(count);
            fds[count++] = {session->stdoutRead, POLLIN, 0};
        }
        if (pidfd >= 0) {
            pidIndex = static_cast<int>(count);
            fds[count++] = {pidfd, POLLIN, 0};
        }
        // Without a process descriptor the exit is noticed by polling.
        int timeout = pidfd >= 0 ? -1 : 100;
        int ready = ::poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (outputIndex >= 0 && (fds[outputIndex].revents & (POLLIN | POLLHUP | POLLERR)))
            outputOpen = drain();
        exited = overflowed || (pidIndex >= 0 ? (fds[pidIndex].revents & POLLIN) != 0 : hasExited());
        if (exited && !session->cancelled) {
            // Lines the child wrote before it died come first.
            if (outputOpen && !overflowed)
                drain();
            killGroupAndReap();
            if (auto self = weakSelf.lock())
                self->childExited(session);
            break;
        }
    }

    if (!session->reaped) {
        // Stopped: the child has a moment after SIGTERM, then its group is killed outright.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kTerminateGraceMilliseconds);
        while (!hasExited() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        killGroupAndReap();
    }
    if (pidfd >= 0)
        ::close(pidfd);
}

} // namespace lumetra
