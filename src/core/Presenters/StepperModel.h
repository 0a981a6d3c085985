#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumetra {

// The keys a stepper takes, as a spin box does: a step down or up, a larger step down or up (Page Down,
// Page Up), and the lowest and highest value (Home, End).
enum class StepperKey { down, up, pageDown, pageUp, lowest, highest };

// A whole-number stepper: the value it shows and where a step takes it. A step never leaves the range;
// a value outside it (a settings file can hold one) steps from where it is toward the range, and never
// further away. The ends of the range are reached from anywhere, as a spin box's Home and End do.
struct StepperModel {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    // Page Up and Page Down; each stepper's owner sets it beside the range and the step.
    int largeStep = 1;

    int up() const { return raised(step); }
    int down() const { return lowered(step); }
    bool canStepUp() const { return up() != value; }
    bool canStepDown() const { return down() != value; }

    // The value a key leads to; the value itself where the key cannot move it.
    int after(StepperKey key) const {
        switch (key) {
        case StepperKey::down:
            return down();
        case StepperKey::up:
            return up();
        case StepperKey::pageDown:
            return lowered(largeStep);
        case StepperKey::pageUp:
            return raised(largeStep);
        case StepperKey::lowest:
            return minimum;
        case StepperKey::highest:
            return maximum;
        }
        return value;
    }

    friend bool operator==(const StepperModel&, const StepperModel&) = default;

private:
    int raised(int by) const { return value >= maximum ? value : std::min(value + std::max(by, 1), maximum); }
    int lowered(int by) const {
        return value <= minimum ? value : std::max(value - std::max(by, 1), minimum);
    }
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
