#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace lumetra {

// Turns the session's request to end the application (SIGTERM at logout or from a service manager,
// SIGHUP, SIGINT) into a call on the event loop, so that it ends as a quit does: the settings written and
// the child processes (the Codex app-server) stopped, none left running without a parent. A signal
// handler may do next to nothing, so it writes the signal's number into a pipe the loop watches.
// One at a time per process; the signals' previous handling comes back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void(int)> m_onSignal;
    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr; // a child
};

} // namespace lumetra
