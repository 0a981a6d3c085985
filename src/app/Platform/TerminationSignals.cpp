/*
 * Installs handlers for SIGTERM, SIGHUP and SIGINT that write each signal's number as one byte
 * into a non-blocking pipe; a socket notifier on the read end drains it on the event loop and
 * hands each number to the callback. Only the first instance in a process installs anything, and
 * its destructor puts the earlier handlers back.
 */
#include "app/Platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumetra {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's write end for the handler; -1 while no instance listens.
volatile sig_atomic_t g_writeEnd = -1;
struct sigaction g_previous[std::size(kSignals)];

void onSignal(int signal) {
    // write may change errno, and the interrupted code may be in the middle of reading it.
    const int saved = errno;
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignalCall, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignalCall)) {
    // A second instance returns before touching the pipe, so its ends stay -1: it never calls back
    // and its destructor returns at once.
    if (g_writeEnd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(m_pipe[0], &number, 1) == 1)
            if (m_onSignal)
                m_onSignal(number);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (m_pipe[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

} // namespace lumetra
