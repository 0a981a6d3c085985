/*
 * Replaces the C library's flock for the whole executable with a version that bumps the global,
 * per-thread and watched-thread counters before making the system call directly.
 */
#include "support/FlockCalls.h"

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A default-constructed thread id matches no running thread, so nothing is counted here until
// watch is called.
std::atomic<std::thread::id> g_watchedThread{};
std::atomic<int> g_watchedCalls{0};
std::atomic<int> g_allCalls{0};
thread_local int t_calls = 0;

} // namespace

// Does what flock does, and counts.
extern "C" int flock(int fd, int operation) {
    ++g_allCalls;
    ++t_calls;
    if (g_watchedThread.load() == std::this_thread::get_id())
        ++g_watchedCalls;
    // Going through syscall avoids calling the flock defined here, which would recurse.
    return int(::syscall(SYS_flock, fd, operation));
}

namespace lumetra::testing::FlockCalls {

int all() {
    return g_allCalls.load();
}

int here() {
    return t_calls;
}

int watched() {
    return g_watchedCalls.load();
}

void watch(std::thread::id thread) {
    g_watchedThread = thread;
}

} // namespace lumetra::testing::FlockCalls
