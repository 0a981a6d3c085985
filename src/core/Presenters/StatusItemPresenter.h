#pragma once

#include "core/Models/AgentActivity.h"
#include "core/Models/Enumerations.h"
#include "core/Models/SettingsModels.h"
#include "core/Models/ToolActivity.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/Geometry.h"
#include "core/Presenters/MenuBarMarksPresenter.h"
#include "core/Presenters/MenuBarQuotaReading.h"
#include "core/Presenters/MenuBarTitleBuilder.h"
#include "core/Presenters/RgbaColour.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra::StatusItemPresenter {

// What the tray item shows. Tray hosts draw a square icon and no text beside it, so the most useful part
// of the status item goes into the icon and the whole of it into the tooltip and the menu's first line.
// Sizes are logical pixels in the icon's square, y growing downwards.

inline constexpr double kIconSize = 32;
// The "agent finished" check mark stays this long.
inline constexpr Seconds kCheckMarkDuration{3};
// A moving icon is redrawn at most this often.
inline constexpr Seconds kFrameInterval{1.0 / 12};
// The stacked readings the icon has room for.
inline constexpr std::size_t kMaxIconReadings = 2;
inline constexpr const char* kHotKeyText = "Alt+Super+G";

// "On track", "Limited", …
std::string statusWord(ForecastStatus status);
// "Lumetra — On track  (Alt+Super+G)".
std::string statusLine(ForecastStatus status);

// Per provider of `providers`, Codex first, then Claude: "Codex, working" or "Codex, 3 agents working".
// Other providers have no line.
std::vector<std::string> agentLines(const std::set<DisplayProvider>& providers, int claudeCount,
                                    int codexCount);

// The working agents shown in front of a text title: none while activity display is off, in the marks
// modes or while something is limited; otherwise the menu-bar providers in order, keeping Claude and
// Codex while they work.
std::vector<DisplayProvider> leadingActivity(const AppSettings& settings, ForecastStatus status,
                                             ToolActivity claude, ToolActivity codex);

// The menu's first line: the title, or the status without the hot key when the title is empty.
std::string titleLine(const std::string& title, ForecastStatus status);
// The title, its provider key, the status line and the agent lines, one per line.
std::string tooltip(const std::string& title, const std::optional<std::string>& providerKey,
                    ForecastStatus status, const std::vector<std::string>& agentLines);

struct MenuItem {
    enum class Action { none, open, refresh, snooze, resume, quit, separator };
    Action action = Action::none;
    std::string text;
    bool enabled = true;
    // For `snooze`: how long.
    std::optional<Seconds> duration;
    std::vector<MenuItem> submenu;

    bool operator==(const MenuItem&) const = default;
};
// The context menu: the disabled title line, then "Open Lumetra", "Refresh now", "Snooze alerts" (resume
// while a snooze runs at `now`, else the two durations), a separator and "Quit Lumetra".
std::vector<MenuItem> contextMenu(const std::string& titleLine, std::optional<Date> snoozedUntil, Date now,
                                  const std::string& timeZone);

using Rect = lumetra::Rect;
using Point = lumetra::Point;
using Size = lumetra::Size;

// The icon's size in pixels when the host names none.
inline constexpr Size kIconBox{kIconSize, kIconSize};
// The square sizes tray hosts draw the icon at; a StatusNotifierItem host may scale to others, also
// non-square ones, and every size is laid out the same way.
inline constexpr std::array<double, 5> kHostIconSizes{16, 22, 24, 32, 48};
// Below this a number is no longer legible at tray size.
inline constexpr double kMinReadingFontSize = 7;
// The width `text` takes at `pixelSize` in the icon's number font, bold or not. The shell measures with
// the font it paints with; without one, a width per character is assumed.
using MeasureText = std::function<double(const std::string& text, double pixelSize, bool bold)>;

// The colours an XEmbed tray manager publishes for the icons in its panel (_NET_SYSTEM_TRAY_COLORS).
struct TrayColours {
    RgbaColour foreground;
    RgbaColour error;
    RgbaColour warning;
    RgbaColour success;
    bool operator==(const TrayColours&) const = default;
};
// How the icon's glyphs stand out from the panel.
struct GlyphStyle {
    RgbaColour colour;
    // A thin outline around every glyph, when the panel's colour is not known.
    std::optional<RgbaColour> edge;
    // The marks take their idle and working tints for a dark panel.
    bool darkPanel = true;
    bool operator==(const GlyphStyle&) const = default;
};
// The tray manager's foreground colour when it publishes one; else the desktop's colour scheme (1 dark,
// 2 light); else a light glyph with a thin dark edge, legible on light and dark panels alike.
GlyphStyle glyphStyle(const std::optional<TrayColours>& trayColours, std::optional<unsigned> colourScheme);

// Everything the icon is chosen from.
struct IconInputs {
    MenuBarDisplayMode mode = MenuBarDisplayMode::iconOnly;
    ForecastStatus status = ForecastStatus::noData;
    // The text title of the mode (text modes).
    std::string title;
    // The readings the marks modes draw, and which of them work.
    std::vector<MenuBarQuotaReading> readings;
    std::set<DisplayProvider> workingMarks;
    // The working agents in front of a text title.
    std::vector<DisplayProvider> leading;
    bool checkMarkPending = false;
    bool reduceMotion = false;
    GlyphStyle glyph = glyphStyle(std::nullopt, std::nullopt);
};

struct IconMark {
    DisplayProvider provider = DisplayProvider::codex;
    Rect rect;
    bool working = false;
    bool animated = false;
    bool operator==(const IconMark&) const = default;
};
struct IconText {
    std::string text;
    // Centred in this box and cut to it.
    Rect rect;
    double fontSize = 0;
    bool bold = false;
    RgbaColour colour;
    bool operator==(const IconText&) const = default;
};
struct IconSymbol {
    std::string name; // "exclamationmark.triangle.fill", "checkmark", "chart.line.uptrend.xyaxis"
    Rect rect;
    RgbaColour colour;
    bool operator==(const IconSymbol&) const = default;
};
struct IconDot {
    Rect rect;
    RgbaColour colour;
    bool operator==(const IconDot&) const = default;
};

struct TrayIcon {
    enum class Kind { warning, agentMarks, checkMark, readings, figure, chart };
    Kind kind = Kind::chart;
    Size size = kIconBox;
    // Drawn around every glyph.
    std::optional<RgbaColour> edge;
    bool darkPanel = true;
    std::optional<IconSymbol> symbol;
    std::vector<IconMark> marks;
    std::vector<IconText> texts;
    std::optional<IconDot> dot;

    // Some mark's tide moves: the icon must be redrawn while this holds.
    bool animates() const;
    bool operator==(const TrayIcon&) const = default;
};

// Limited: the warning triangle. Working agents in front of a text title: their marks. The check mark
// after a finish (text modes). Marks modes: the first readings that fit, logo over number. Text modes:
// the title's first figure, else the chart glyph, with a dot in the status colour.
// Readings are fitted to `size`: the outermost row and column stay blank, two readings keep a blank gap
// between them, and each number takes the largest font that fits its column. When two cannot both be
// legible the first stands alone; when even its number cannot, its mark alone.
TrayIcon icon(const IconInputs& inputs, Size size = kIconBox, const MeasureText& measure = {});

// What the tray item is drawn from: the state's values, the agents' activity and the desktop's look.
struct ItemInputs {
    MenuBarTitleBuilder::State title;
    AgentActivity activity;
    // The "finished" check mark is due.
    bool checkMarkPending = false;
    bool reduceMotion = false;
    GlyphStyle glyph = glyphStyle(std::nullopt, std::nullopt);
};
// The whole tray item: the icon's inputs, the menu's first line and the tooltip.
struct Item {
    IconInputs icon;
    std::string titleLine;
    std::string tooltip;
};
// Marks modes draw the readings, the working ones moving, and describe the working marks; text modes put
// the working agents in front of the title and describe those.
Item item(const ItemInputs& inputs);

// The screen a window opens on, as Qt tells it: the available area in logical pixels, which Qt rounds
// (its position and its size, each to the nearest whole pixel) from the desktop's device pixels; the
// screen's top left, the same in both; and the device pixels in one logical pixel.
struct WorkArea {
    Rect available;
    Point origin;
    double scale = 1;
};

// The popover: 460 wide, under the tray icon when the host tells where it is (above it when there is no
// room below), else at the cursor in the same way; always inside the screen's available area, and no
// higher than it (the window's content scrolls). In whole logical pixels, which stay inside the available
// area in device pixels too, whatever ones Qt rounded the area from.
inline constexpr double kPopoverWidth = 460;
inline constexpr double kPopoverGap = 4;
// Some StatusNotifier hosts tell a double click as a click and, at once, a double click: a tray click
// this soon after the last one was handled is that same click told again.
inline constexpr Seconds kRepeatedClick{0.05};
Rect popoverFrame(const std::optional<Rect>& iconGeometry, Point cursor, const WorkArea& screen,
                  double height);
// Without a tray the same window stands at the top right of the screen: 12 from the right, 8 from the top,
// and ends inside the available area, in whole pixels as above.
Rect floatingPanelFrame(const WorkArea& screen, double height);

// The first whole number of a title that is not part of a duration ("2h"): "42" of "C 42% · Cl 12%".
std::optional<std::string> firstFigure(const std::string& title);

} // namespace lumetra::StatusItemPresenter
