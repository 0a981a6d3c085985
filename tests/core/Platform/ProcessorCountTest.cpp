/*
 * Checks that ProcessorCount::available() matches the calling thread's CPU affinity mask, both as
 * the mask stands when the test starts and after the thread is pinned to one processor.
 */
#include "core/Platform/ProcessorCount.h"

#include <gtest/gtest.h>

#include <sched.h>

using namespace lumetra;

TEST(ProcessorCount, FollowsTheProcessorsThisThreadMayRunOn) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(ProcessorCount::available(), static_cast<unsigned>(CPU_COUNT(&saved)));

    // Pinned to one processor, as `taskset -c N` runs a program.
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(ProcessorCount::available(), 1u);
    // Puts back the saved mask so that later tests in the same process can run on every processor
    // they had.
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}
