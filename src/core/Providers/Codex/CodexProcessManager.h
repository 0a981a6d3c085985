#pragma once

#include "core/Platform/SerialQueue.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumetra {

// Runs `codex app-server` as a child with two pipes: lines written to its standard input, its standard
// output cut into lines for `onLine`. Knows nothing of the protocol. One manager serves a provider for
// its whole life and is reused for every restart of the child.
//
// Each start gets its own reader thread (poll on the output pipe, the child's exit and a wake-up
// descriptor) with its own line buffer, so bytes of an earlier child never reach the next one. The
// reader thread also reaps its child: `stop()` never waits for it, so it may be called while the
// reader is blocked in `onLine` on a lock the caller holds.
class CodexProcessManager : public std::enable_shared_from_this<CodexProcessManager> {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    using TerminateHandler = std::function<void()>;

    // A line longer than this ends the child, which is then reported as exited, instead of growing
    // without end.
    static constexpr std::size_t kMaxLineBytes = 8 * 1024 * 1024;
    // How long a stopped child has to exit after SIGTERM before its group gets SIGKILL.
    static constexpr int kTerminateGraceMilliseconds = 1000;

    static std::shared_ptr<CodexProcessManager> create();
    ~CodexProcessManager();
    CodexProcessManager(const CodexProcessManager&) = delete;
    CodexProcessManager& operator=(const CodexProcessManager&) = delete;

    // Finds `codex` on the search path and launches "app-server". True when the child was launched.
    bool start();
    // Detaches the reader and the exit report, then terminates the child. Safe when nothing runs.
    void stop();
    // Queues one line (a line feed is added) for the child's standard input; returns at once. Dropped
    // while no child runs; a failed write is logged and lost, never a signal.
    void send(std::string line);

    // Called on the reader thread once per complete, non-empty, valid UTF-8 line.
    void setOnLine(LineHandler handler);
    // Called on the reader thread when the child exits without `stop()`.
    void setOnTerminate(TerminateHandler handler);

    bool isRunning() const { return m_running.load(); }
    // Whether the calling thread is the reader of the current child; lets the protocol client ignore
    // a line that a stopped child's reader delivers after a restart.
    bool isCurrentReader() const;
    // The running child's process id (tests check reaping with it).
    std::optional<pid_t> processId() const;

    struct Session;

private:
    CodexProcessManager();
    static void readerLoop(std::weak_ptr<CodexProcessManager> weakSelf, std::shared_ptr<Session> session);
    void deliver(const std::shared_ptr<Session>& session, std::string_view line);
    void childExited(const std::shared_ptr<Session>& session);

    mutable std::mutex m_mutex;
    std::shared_ptr<Session> m_session;
    LineHandler m_onLine;
    TerminateHandler m_onTerminate;
    std::atomic<bool> m_running{false};
    SerialQueue m_queue{"lumetra.codex.process"};
};

} // namespace lumetra
