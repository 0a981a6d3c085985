#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/RgbaColour.h"

namespace lumetra::Palette {

// The popover's colours. Its background is dark, so every neutral is white (at a reduced opacity but for
// the primary text) and only the status and accent colours are opaque. Text colours are as light as small
// text needs to read at 4.5:1 at the top of a glass card, in a status pill's wash, and with a light desktop
// behind the window; the accent keeps its hue and serves controls and bars as well.
inline constexpr RgbaColour card = RgbaColour::white(1, 0.07);
inline constexpr RgbaColour divider = RgbaColour::white(1, 0.10);
inline constexpr RgbaColour stroke = RgbaColour::white(1, 0.09);
inline constexpr RgbaColour textPrimary = RgbaColour::white(1, 1.0);
inline constexpr RgbaColour textSecondary = RgbaColour::white(1, 0.62);
inline constexpr RgbaColour textTertiary = RgbaColour::white(1, 0.58);
inline constexpr RgbaColour neutral = RgbaColour::white(1, 0.69);
inline constexpr RgbaColour accent{0.54, 0.69, 1.00, 1};
// The standard red of failure lines ("Couldn't export a CSV…"), as dark interfaces draw it, lightened to
// read.
inline constexpr RgbaColour standardRed{1.00, 0.57, 0.54, 1};

// Each status has two colours. Its words are drawn in a light tint of its hue, which reads as text; its
// bars, chart lines and marks, capsule washes and warning signs (the tray icon's too, on a light or dark
// panel) are filled with the deep, saturated colour, which stands out at 3:1 from a glass card in either
// look and keeps a reached limit apart from a risk. The tints of neighbouring statuses are too alike to
// tell a full bar from a risky one.
inline constexpr RgbaColour safeText{0.53, 0.87, 0.70, 1};
inline constexpr RgbaColour watchText{0.95, 0.77, 0.35, 1};
inline constexpr RgbaColour riskyText{0.98, 0.75, 0.65, 1};
inline constexpr RgbaColour limitedText{0.97, 0.74, 0.76, 1};
inline constexpr RgbaColour safeFill{0.30, 0.80, 0.55, 1};
inline constexpr RgbaColour watchFill{0.95, 0.75, 0.30, 1};
inline constexpr RgbaColour riskyFill{0.96, 0.50, 0.30, 1};
// A shade lighter and cooler than a plain red, so that it keeps 3:1 under a card's gloss over a light
// desktop and stays well apart from the risky orange.
inline constexpr RgbaColour limitedFill{0.96, 0.36, 0.44, 1};

// Without a blurring compositor the system materials become flat washes of these dark greys; the window
// behind them is already dark, so they only deepen it a little.
inline constexpr RgbaColour regularMaterial{0.02, 0.03, 0.05, 0.55};
inline constexpr RgbaColour ultraThinMaterial{0.17, 0.18, 0.21, 0.30};

// The popover's dark base, top and bottom of its vertical gradient.
inline constexpr RgbaColour backgroundTop{0.10, 0.12, 0.16, 1};
inline constexpr RgbaColour backgroundBottom{0.05, 0.06, 0.09, 1};

inline constexpr double kDefaultPopoverHeight = 720;

// A forecast status as a text colour; `safe` is the colour of a calm status, which differs by place.
RgbaColour statusText(ForecastStatus status, RgbaColour safe);
// A forecast status as the colour of a bar, chart line or mark; the neutral grey when there is none.
RgbaColour statusFill(ForecastStatus status);

// The provider's brand tint; Copilot has none and takes the neutral grey.
RgbaColour quotaTint(DisplayProvider provider);

} // namespace lumetra::Palette
