#pragma once

#include "core/Presenters/Spring.h"

namespace lumetra::PressableButtonPresenter {

inline constexpr Spring kPressSpring{0.16, 0.72};

// The label's scale about its centre: `pressedScale` while pressed, 1 otherwise.
inline constexpr double targetScale(bool pressed, double pressedScale) {
    return pressed ? pressedScale : 1.0;
}

// Starts the spring towards the scale of the new press state, from wherever the label stands now.
inline void press(SpringMotion& scale, bool pressed, double pressedScale, double now) {
    scale.retarget(targetScale(pressed, pressedScale), kPressSpring, now);
}

} // namespace lumetra::PressableButtonPresenter
