#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/RgbaColour.h"

namespace lumetra::Palette {

// The popover's colours. Its background is dark, so every neutral is white at a reduced opacity and only
// the status and accent colours are opaque.
inline constexpr RgbaColour card = RgbaColour::white(1, 0.07);
inline constexpr RgbaColour divider = RgbaColour::white(1, 0.10);
inline constexpr RgbaColour stroke = RgbaColour::white(1, 0.09);
inline constexpr RgbaColour textPrimary = RgbaColour::white(1, 0.95);
inline constexpr RgbaColour textSecondary = RgbaColour::white(1, 0.62);
inline constexpr RgbaColour textTertiary = RgbaColour::white(1, 0.44);
inline constexpr RgbaColour neutral = RgbaColour::white(1, 0.30);
inline constexpr RgbaColour safe{0.30, 0.80, 0.55, 1};
inline constexpr RgbaColour watch{0.95, 0.75, 0.30, 1};
inline constexpr RgbaColour risky{0.96, 0.50, 0.30, 1};
inline constexpr RgbaColour limited{0.93, 0.35, 0.40, 1};
inline constexpr RgbaColour accent{0.45, 0.62, 1.00, 1};
// The standard red of failure lines ("Couldn't export a CSV…"), as dark interfaces draw it.
inline constexpr RgbaColour standardRed{1.00, 0.27, 0.23, 1};

// Without a blurring compositor the system materials become flat washes of this dark grey; the window
// behind them is already dark, so these only deepen it a little.
inline constexpr RgbaColour regularMaterial{0.17, 0.18, 0.21, 0.55};
inline constexpr RgbaColour ultraThinMaterial{0.17, 0.18, 0.21, 0.30};

// The popover's dark base, top and bottom of its vertical gradient.
inline constexpr RgbaColour backgroundTop{0.10, 0.12, 0.16, 1};
inline constexpr RgbaColour backgroundBottom{0.05, 0.06, 0.09, 1};

inline constexpr double kDefaultPopoverHeight = 720;

// A forecast status as a text colour; `safe` is the colour of a calm status, which differs by place.
RgbaColour statusText(ForecastStatus status, RgbaColour safe);

// The provider's brand tint; Copilot has none and takes the neutral grey.
RgbaColour quotaTint(DisplayProvider provider);

} // namespace lumetra::Palette
