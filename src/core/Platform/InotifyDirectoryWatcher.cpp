/*
 * Watches one folder with inotify on a thread of its own, which polls the inotify descriptor
 * together with an eventfd that serves only to wake it for stopping. Each burst of events is
 * drained and folded into one task posted to the run loop. The shared Delivery lets stop() silence
 * tasks that are already queued, and since start() stops first, calling it again moves the watch
 * to the new folder.
 */
#include "core/Platform/InotifyDirectoryWatcher.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace lumetra {

namespace {

// Whole writes (not every chunk), entries coming, going and renamed, attribute changes, and the folder
// itself disappearing.
constexpr std::uint32_t kWatchMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// Shared by the reader thread and the deliveries it posts. `active` is read and written on the run
// loop's thread only; `pending` folds the batches read while a delivery waits into that one delivery.
struct InotifyDirectoryWatcher::Delivery {
    Handler handler;
    bool active = true;
    std::atomic<bool> pending{false};
};

InotifyDirectoryWatcher::InotifyDirectoryWatcher(RunLoop& loop) : m_loop(loop) {}

InotifyDirectoryWatcher::~InotifyDirectoryWatcher() {
    stop();
}

// On failure both descriptors are closed and no thread runs, so stop() and the destructor have
// nothing left to undo.
bool InotifyDirectoryWatcher::start(const std::filesystem::path& folder, Handler onChange) {
    stop();
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_inotify < 0 || m_wake < 0 || ::inotify_add_watch(m_inotify, folder.c_str(), kWatchMask) < 0) {
        closeIfOpen(m_inotify);
        closeIfOpen(m_wake);
        return false;
    }
    m_delivery = std::make_shared<Delivery>();
    m_delivery->handler = std::move(onChange);
    m_thread = std::thread([this, delivery = m_delivery] { readLoop(delivery); });
    return true;
}

// `active` is cleared before the thread is woken, so a delivery still queued on the loop calls no
// handler. The thread is joined before the descriptors it polls are closed.
void InotifyDirectoryWatcher::stop() {
    if (m_delivery)
        m_delivery->active = false;
    m_delivery.reset();
    if (m_thread.joinable()) {
        std::uint64_t one = 1;
        while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    closeIfOpen(m_inotify);
    closeIfOpen(m_wake);
}

void InotifyDirectoryWatcher::readLoop(std::shared_ptr<Delivery> delivery) {
    alignas(inotify_event) char buffer[4096];
    pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake descriptor is checked first, so a stop request wins over events still waiting.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        bool changed = false;
        // The descriptor is non-blocking, so reading ends at EAGAIN once every queued event is
        // drained; the event contents are dropped because the handler takes no arguments.
        for (;;) {
            ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
            if (n > 0) {
                changed = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        // exchange gives the previous value, so only the first batch after a delivery runs posts
        // again: three batches read before the loop gets to it still give one handler call. The
        // task holds its own reference to Delivery, which keeps it alive after the watcher resets
        // m_delivery.
        if (changed && !delivery->pending.exchange(true)) {
            m_loop.post([delivery] {
                delivery->pending.store(false);
                if (delivery->active && delivery->handler)
                    delivery->handler();
            });
        }
    }
}

} // namespace lumetra
