#pragma once

#include "core/Presenters/Palette.h"

#include <string>
#include <vector>

namespace lumetra::PopoverHeight {

// The height of every popover screen when the command line does not say otherwise.
inline constexpr double standard = Palette::kDefaultPopoverHeight;
// Heights outside this band would give an unusable or absurd window, so they count as not given.
inline constexpr double minimum = 240;
inline constexpr double maximum = 4320;

// The number after the first "--capture-height" among `arguments` (argv[0] included), when there is
// one, it is a plain decimal number and it lies within [minimum, maximum]; otherwise `standard`.
double fromArguments(const std::vector<std::string>& arguments);

} // namespace lumetra::PopoverHeight
