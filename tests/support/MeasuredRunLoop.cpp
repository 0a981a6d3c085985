#include "support/MeasuredRunLoop.h"

#include <cstdio>

namespace lumetra::testing {

namespace {

// How long this thread has waited for a processor so far; zero where the kernel does not say.
std::chrono::nanoseconds waitedForProcessor() {
    unsigned long long running = 0, waiting = 0;
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(file, "%llu %llu", &running, &waiting) != 2)
            waiting = 0;
        std::fclose(file);
    }
    return std::chrono::nanoseconds(waiting);
}

} // namespace

RunLoop::Task MeasuredRunLoop::measured(Task task) {
    return [this, task = std::move(task)] {
        auto waitedBefore = waitedForProcessor();
        auto start = std::chrono::steady_clock::now();
        task();
        auto took = std::chrono::steady_clock::now() - start - (waitedForProcessor() - waitedBefore);
        std::lock_guard lock(m_mutex);
        ++m_tasks;
        m_longest = std::max(m_longest, std::chrono::duration_cast<std::chrono::nanoseconds>(took));
    };
}

int MeasuredRunLoop::tasks() const {
    std::lock_guard lock(m_mutex);
    return m_tasks;
}

std::chrono::nanoseconds MeasuredRunLoop::longest() const {
    std::lock_guard lock(m_mutex);
    return m_longest;
}

} // namespace lumetra::testing
