#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/Geometry.h"
#include "core/Presenters/MenuBarQuotaReading.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra::MenuBarMarksPresenter {

// What the provider-marks titles show, where and in which colour. Sizes are logical pixels; the
// coordinates have y growing downwards. The shell only measures text and paints.

inline constexpr double kTitleFontSize = 12; // inline title text
inline constexpr double kStackedNumberFontSize = 9;
inline constexpr double kStackedNameFontSize = 10; // short name of a provider without a logo
inline constexpr double kInlineLogoSize = 11;
inline constexpr double kInlineSpacerSize = 12; // room left for a logo the tide draws
inline constexpr double kStackedColumnWidth = 26;
inline constexpr double kStackedHeight = 24;
inline constexpr double kStackedLogoSize = 15;
// From the top of the stacked image to the numbers' baseline: 1.75 above its bottom edge.
inline constexpr double kStackedNumberBaseline = kStackedHeight - 1.75;
// From the top of the stacked image to the bottom of a short name's line.
inline constexpr double kStackedNameBottom = kStackedHeight - 10;
// The tide's logos sit this far above the middle of the stacked title.
inline constexpr double kStackedLogoRaise = 4.5;

// "  ·  ": between two readings of the inline title.
inline constexpr const char* kSeparator = "  \u00b7  ";
inline constexpr const char* kThinSpace = "\u2009";

// The drawn brand mark's name ("codex", …); Copilot has none.
std::optional<std::string> brandMark(DisplayProvider provider);
// The symbol drawn when a provider has no brand mark: "terminal", "sun.max", …
std::string fallbackSymbol(DisplayProvider provider);

// The tint of a logo whose agent works.
RgbaColour activeColour(DisplayProvider provider, bool dark);
// The tint of an idle logo: white on a dark panel, nearly black on a light one.
RgbaColour baseColour(bool dark);
// Text of the title, and the fainter separators between readings.
RgbaColour labelColour(bool dark);
RgbaColour separatorColour(bool dark);
// A working Antigravity mark in the stacked title is filled with this gradient, corner to corner at 45°.
std::vector<RgbaColour> antigravityGradient();

// One piece of the inline title, in drawing order.
struct TitleRun {
    enum class Kind {
        text,      // label colour
        separator, // separator colour
        logo,      // the provider's logo, drawn in the label colour
        spacer,    // blank room over which the tide draws the provider's logo
    };
    Kind kind = Kind::text;
    std::string text; // empty for logos and spacers
    std::optional<DisplayProvider> provider;

    bool operator==(const TitleRun&) const = default;
};

// The inline title: per reading a logo (or a spacer when `layered`) and a thin space, or the short name
// and a thin space when the provider has no logo, then the value; readings separated by `kSeparator`.
std::vector<TitleRun> inlineRuns(const std::vector<MenuBarQuotaReading>& readings,
                                 const std::set<DisplayProvider>& layered,
                                 const std::set<DisplayProvider>& withLogo);

using Size = lumetra::Size;
using Rect = lumetra::Rect;
using Point = lumetra::Point;

// The stacked title: one 26-wide column per reading, logo above, number below; empty without readings.
Size stackedSize(std::size_t count);
double stackedColumnCentre(std::size_t index);
// The column's logo square.
Rect stackedLogoRect(std::size_t index);
// The value without its trailing "%"; "—" stays.
std::string stackedNumber(const std::string& value);
// Where the tide centres the stacked logos over a title centred on `middle`.
std::vector<Point> stackedLogoCentres(std::size_t count, Point middle);

// "Codex 42% left, Claude Code 12% left, working"; empty without readings.
std::string accessibilityLabel(const std::vector<MenuBarQuotaReading>& readings, bool showRemaining,
                               const std::set<DisplayProvider>& working);

} // namespace lumetra::MenuBarMarksPresenter
