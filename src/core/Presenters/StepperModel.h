#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumetra {

// A whole-number stepper: the value it shows and where a step takes it. A step never leaves the range;
// a value outside it (a settings file can hold one) steps from where it is toward the range, and never
// further away.
struct StepperModel {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int step = 1;

    int up() const { return value >= maximum ? value : std::min(value + step, maximum); }
    int down() const { return value <= minimum ? value : std::max(value - step, minimum); }
    bool canStepUp() const { return up() != value; }
    bool canStepDown() const { return down() != value; }

    friend bool operator==(const StepperModel&, const StepperModel&) = default;
};

// Far beyond any stepper's range, and small enough that a step from it cannot overflow.
inline constexpr double kStepperValueLimit = 1e9;

// A stored number as the whole number a stepper shows: truncated toward zero, as the alerts read it, in
// or out of the stepper's range; none when it is not finite.
inline std::optional<int> storedWhole(double stored) {
    if (!std::isfinite(stored))
        return std::nullopt;
    return static_cast<int>(std::clamp(std::trunc(stored), -kStepperValueLimit, kStepperValueLimit));
}

} // namespace lumetra
