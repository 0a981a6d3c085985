#include "core/Platform/Clock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;

// Durations come from stored and outside files (a window's minutes, a cooldown from the settings): one
// far out of range stays at the edge of the representable dates rather than overflowing the ticks.
TEST(Clock, FarOffAmountsStayAtTheEdgeOfTheRange) {
    const Date start = fromUnixSeconds(1'772'352'000);
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {
        {1e300, 9.0e9}, {-1e300, -9.0e9}, {inf, 9.0e9}, {-inf, -9.0e9}, {6e9 * 60, 9.0e9}, {-2e10, -9.0e9},
    };
    for (const auto& [seconds, expected] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(addSeconds(start, seconds), fromUnixSeconds(expected));
    }
    EXPECT_EQ(addSeconds(start, std::numeric_limits<double>::quiet_NaN()), start);
    EXPECT_EQ(addSeconds(start, 90.5), fromUnixSeconds(1'772'352'090.5));
    EXPECT_EQ(addSeconds(start, -300 * 60), fromUnixSeconds(1'772'334'000));
}
