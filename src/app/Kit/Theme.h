#pragma once

#include "app/Kit/QtColour.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/RgbaColour.h"

#include <QColor>
#include <QFont>

namespace lumetra::Theme {

inline QColor card() {
    return qColour(Palette::card);
}
inline QColor divider() {
    return qColour(Palette::divider);
}
inline QColor stroke() {
    return qColour(Palette::stroke);
}
inline QColor textPrimary() {
    return qColour(Palette::textPrimary);
}
inline QColor textSecondary() {
    return qColour(Palette::textSecondary);
}
inline QColor textTertiary() {
    return qColour(Palette::textTertiary);
}
inline QColor neutral() {
    return qColour(Palette::neutral);
}
inline QColor safe() {
    return qColour(Palette::safe);
}
inline QColor watch() {
    return qColour(Palette::watch);
}
inline QColor risky() {
    return qColour(Palette::risky);
}
inline QColor limited() {
    return qColour(Palette::limited);
}
inline QColor accent() {
    return qColour(Palette::accent);
}
inline QColor quotaTint(DisplayProvider provider) {
    return qColour(Palette::quotaTint(provider));
}

// Fonts in logical pixels (one point of the layout is one pixel). Qt sizes fonts in whole pixels, so a
// half size rounds up. With `tabularDigits` the family is one whose figures share one width, so numbers
// that change in place do not jog.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool tabularDigits = false);
inline constexpr const char* kTabularFamily = "DejaVu Sans";

// Height of every popover screen. The shell sets it once at start from the command line; until then it is
// the default.
double popoverHeight();
void setPopoverHeight(double height);

// Sizes of the kit's pieces, in logical pixels, and their durations in seconds.
inline constexpr double kCardCornerRadius = 12;
inline constexpr double kPillFontSize = 11;
inline constexpr double kPillHorizontalPadding = 8;
inline constexpr double kPillVerticalPadding = 3;
inline constexpr double kPillCornerRadius = 6;
inline constexpr double kPillWashOpacity = 0.14;
inline constexpr double kReadingLabelFontSize = 9.5;
inline constexpr double kHoverOpacity = 0.12;
inline constexpr double kHoverDuration = 0.12;
inline constexpr double kHelpFontSize = 10.5;
inline constexpr double kHelpHorizontalPadding = 9;
inline constexpr double kHelpVerticalPadding = 5;
inline constexpr double kHelpCornerRadius = 8;
inline constexpr double kHelpBorderOpacity = 0.18;
inline constexpr double kHelpBorderWidth = 0.5;
inline constexpr double kHelpShadowOpacity = 0.28;
inline constexpr double kHelpShadowRadius = 7;
inline constexpr double kHelpShadowOffset = 2;
inline constexpr double kHelpShowDuration = 0.12;
inline constexpr double kHelpHideDuration = 0.10;
inline constexpr double kThumbFadeDuration = 0.25;
// Without blur behind it the help bubble needs a nearly opaque fill to stay readable over content.
inline constexpr RgbaColour kHelpMaterial{0.14, 0.15, 0.19, 0.94};

} // namespace lumetra::Theme
