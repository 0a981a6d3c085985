#include "core/SelfTest/ConsoleText.h"

#include <cmath>
#include <limits>

namespace lumetra::SelfTest::ConsoleText {

std::string wholePercent(double value) {
    if (!std::isfinite(value))
        return "\u2014";
    // Converting a double outside the range is undefined; 2^63 itself is already outside.
    constexpr double top = 9223372036854775807.0; // rounds to 2^63
    const double rounded = std::round(value);     // halves away from zero
    long long whole;
    if (rounded >= top)
        whole = std::numeric_limits<long long>::max();
    else if (rounded <= -top)
        whole = std::numeric_limits<long long>::min();
    else
        whole = static_cast<long long>(rounded);
    return std::to_string(whole) + "%";
}

} // namespace lumetra::SelfTest::ConsoleText
