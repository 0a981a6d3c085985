/*
 * Wraps run-loop tasks so that each run records its duration and scheduler statistics under a
 * mutex. The totals and the longest task can then be read from another thread. A task's duration
 * leaves out the time its thread waited for a processor, as read from /proc.
 */
#include "support/MeasuredRunLoop.h"

#include <cstdio>
#include <sys/resource.h>

namespace lumetra::testing {

namespace {

// How long this thread has waited for a processor so far; zero where the kernel does not say.
std::chrono::nanoseconds waitedForProcessor() {
    unsigned long long running = 0, waiting = 0;
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        // The first two fields are nanoseconds spent running and waiting. A partial read counts as
        // no waiting.
        if (std::fscanf(file, "%llu %llu", &running, &waiting) != 2)
            waiting = 0;
        std::fclose(file);
    }
    return std::chrono::nanoseconds(waiting);
}

rusage threadUsage() {
    // Zeroed first, so a failing getrusage leaves every count at zero.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

} // namespace

RunLoop::Task MeasuredRunLoop::measured(Task task) {
    // Captures `this`, so wrapped tasks must not run after this MeasuredRunLoop is destroyed.
    return [this, task = std::move(task)] {
        auto usageBefore = threadUsage();
        auto waitedBefore = waitedForProcessor();
        auto start = std::chrono::steady_clock::now();
        task();
        auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - start - (waitedForProcessor() - waitedBefore));
        auto usageAfter = threadUsage();
        std::lock_guard lock(m_mutex);
        ++m_tasks;
        // A rise in voluntary context switches means the task blocked at least once.
        if (usageAfter.ru_nvcsw > usageBefore.ru_nvcsw)
            ++m_waitingTasks;
        if (took > m_longest) {
            // Page faults and waits are kept only for the current longest task, which is what
            // longestDetail reports.
            m_longest = took;
            m_longestFaults = usageAfter.ru_majflt - usageBefore.ru_majflt;
            m_longestWaits = usageAfter.ru_nvcsw - usageBefore.ru_nvcsw;
        }
    };
}

std::string MeasuredRunLoop::longestDetail() const {
    std::lock_guard lock(m_mutex);
    return std::to_string(m_longestFaults) + " page faults from disk, " + std::to_string(m_longestWaits) +
           " waits";
}

int MeasuredRunLoop::tasks() const {
    std::lock_guard lock(m_mutex);
    return m_tasks;
}

int MeasuredRunLoop::waitingTasks() const {
    std::lock_guard lock(m_mutex);
    return m_waitingTasks;
}

std::chrono::nanoseconds MeasuredRunLoop::longest() const {
    std::lock_guard lock(m_mutex);
    return m_longest;
}

} // namespace lumetra::testing
