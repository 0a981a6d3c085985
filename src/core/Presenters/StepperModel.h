#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumetra {

// A whole-number stepper: the value it shows and where a step takes it. A step never leaves the range,
// and a value given outside it steps back into it.
struct StepperModel {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int step = 1;

    int up() const { return std::clamp(value + step, minimum, maximum); }
    int down() const { return std::clamp(value - step, minimum, maximum); }
    bool canStepUp() const { return up() != value; }
    bool canStepDown() const { return down() != value; }

    friend bool operator==(const StepperModel&, const StepperModel&) = default;
};

// A stored number as the whole number a stepper over `minimum`...`maximum` shows: truncated toward zero,
// and none when it is not finite or lies outside the range (a settings file can hold anything).
inline std::optional<int> wholeInRange(double stored, int minimum, int maximum) {
    if (!std::isfinite(stored) || stored < minimum || stored >= maximum + 1.0)
        return std::nullopt;
    return std::clamp(static_cast<int>(std::trunc(stored)), minimum, maximum);
}

} // namespace lumetra
