#include "core/Presenters/StatusItemPresenter.h"

#include "core/Presenters/MenuBarMarksPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/StatusPillPresenter.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumetra::StatusItemPresenter {

namespace {

constexpr double kSymbolInset = 4;
constexpr double kDotSize = 9;

bool isLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The status colour of a dot, as it reads on the panel; none while there is nothing to say.
std::optional<RgbaColour> dotColour(ForecastStatus status) {
    if (status == ForecastStatus::noData || status == ForecastStatus::unknown)
        return std::nullopt;
    return Palette::statusFill(status);
}

std::optional<IconDot> statusDot(ForecastStatus status) {
    const auto colour = dotColour(status);
    if (!colour)
        return std::nullopt;
    return IconDot{{kIconSize - kDotSize, kIconSize - kDotSize, kDotSize, kDotSize}, *colour};
}

IconSymbol symbol(const std::string& name, const RgbaColour& colour) {
    return {name,
            {kSymbolInset, kSymbolInset, kIconSize - 2 * kSymbolInset, kIconSize - 2 * kSymbolInset},
            colour};
}

TrayIcon chart(const IconInputs& inputs) {
    TrayIcon icon;
    icon.kind = TrayIcon::Kind::chart;
    icon.symbol = symbol("chart.line.uptrend.xyaxis", inputs.glyph.colour);
    return icon;
}

TrayIcon agentMarks(const IconInputs& inputs) {
    TrayIcon icon;
    icon.kind = TrayIcon::Kind::agentMarks;
    const auto count = std::min<std::size_t>(inputs.leading.size(), 2);
    // One mark fills most of the square; two share it side by side.
    const double size = count == 1 ? 24 : 15;
    const double gap = count == 1 ? 0 : 2;
    const double total = double(count) * size + double(count - 1) * gap;
    double x = (kIconSize - total) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        icon.marks.push_back(
            {inputs.leading[i], {x, (kIconSize - size) / 2, size, size}, true, !inputs.reduceMotion});
        x += size + gap;
    }
    return icon;
}

// The icon's number font is monospaced: about this much of its size per character.
constexpr double kEstimatedAdvance = 0.62;
// The ink of a digit stays within this share of the font size, centred on its box.
constexpr double kNumberInk = 0.8;
// A number is at most this share of the icon's height, so that the mark above it keeps its room.
constexpr double kMaxNumberShare = 0.55;
constexpr double kMaxMarkShare = 0.6;
constexpr double kMinMarkSize = 5;

double measured(const MeasureText& measure, const std::string& text, double pixelSize, bool bold) {
    if (measure)
        return measure(text, pixelSize, bold);
    double characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80 ? 1 : 0; // one per UTF-8 sequence
    return characters * kEstimatedAdvance * pixelSize;
}

// The largest whole pixel size from `largest` down to the legible minimum at which `text` fits `width`.
std::optional<double> fittedFontSize(const MeasureText& measure, const std::string& text, double largest,
                                     double width) {
    for (double size = std::floor(largest); size >= kMinReadingFontSize; size -= 1)
        if (measured(measure, text, size, true) <= width)
            return size;
    return std::nullopt;
}

// The blank frame around the icon's drawing: the outermost pixels, and the edge when glyphs have one.
double frameInset(const IconInputs& inputs) {
    return 1 + (inputs.glyph.edge ? 1 : 0);
}

// The first `count` readings side by side, each its mark over its number; none when a number does not fit
// its column legibly or a mark has no room.
std::optional<TrayIcon> readingColumns(const IconInputs& inputs, std::size_t count, Size size,
                                       const MeasureText& measure) {
    const double inset = frameInset(inputs);
    const double edge = inputs.glyph.edge ? 1 : 0;
    const double innerWidth = size.width - 2 * inset;
    const double innerHeight = size.height - 2 * inset;
    // The blank between columns, wider on larger icons; edges grow into it from both sides.
    const double gap = 1 + 2 * edge + std::round(std::min(size.width, size.height) / 16);
    const double column = std::floor((innerWidth - gap * double(count - 1)) / double(count));
    if (column <= 0 || innerHeight <= 0)
        return std::nullopt;
    const double largest = std::max(kMinReadingFontSize, std::floor(innerHeight * kMaxNumberShare));

    // One font for every column, so that the numbers read as a set.
    double fontSize = largest;
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < count; ++i) {
        numbers.push_back(MenuBarMarksPresenter::stackedNumber(inputs.readings[i].value));
        const auto fitted = fittedFontSize(measure, numbers.back(), largest, column);
        if (!fitted)
            return std::nullopt;
        fontSize = std::min(fontSize, *fitted);
    }
    const double numberHeight = std::ceil(fontSize * kNumberInk);
    const double numberTop = size.height - inset - numberHeight;
    const double markRoom = numberTop - 1 - inset;
    const double mark = std::floor(std::min({column, markRoom, innerHeight * kMaxMarkShare}));
    if (mark < kMinMarkSize)
        return std::nullopt;

    TrayIcon icon;
    icon.kind = TrayIcon::Kind::readings;
    const double used = column * double(count) + gap * double(count - 1);
    double left = inset + std::floor((innerWidth - used) / 2);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& reading = inputs.readings[i];
        const bool working = inputs.workingMarks.count(reading.provider) > 0;
        icon.marks.push_back(
            {reading.provider,
             {left + std::floor((column - mark) / 2), inset + std::floor((markRoom - mark) / 2), mark, mark},
             working,
             working && !inputs.reduceMotion});
        icon.texts.push_back(
            {numbers[i], {left, numberTop, column, numberHeight}, fontSize, true, inputs.glyph.colour});
        left += column + gap;
    }
    return icon;
}

TrayIcon readings(const IconInputs& inputs, Size size, const MeasureText& measure) {
    for (std::size_t count = std::min(inputs.readings.size(), kMaxIconReadings); count > 0; --count)
        if (auto icon = readingColumns(inputs, count, size, measure))
            return *icon;
    // Not even the first number is legible here: its mark alone, the number stays in the tooltip.
    const double inset = frameInset(inputs);
    const double mark = std::floor(std::min(size.width, size.height) - 2 * inset);
    const auto& first = inputs.readings.front();
    const bool working = inputs.workingMarks.count(first.provider) > 0;
    TrayIcon icon;
    icon.kind = TrayIcon::Kind::readings;
    icon.marks.push_back(
        {first.provider,
         {std::floor((size.width - mark) / 2), std::floor((size.height - mark) / 2), mark, mark},
         working,
         working && !inputs.reduceMotion});
    return icon;
}

// An icon laid out in the square of `kIconSize`, scaled and centred into `size`.
TrayIcon placed(TrayIcon icon, Size size) {
    const double scale = std::min(size.width, size.height) / kIconSize;
    const double dx = (size.width - kIconSize * scale) / 2;
    const double dy = (size.height - kIconSize * scale) / 2;
    const auto move = [&](Rect& rect) {
        rect = {dx + rect.x * scale, dy + rect.y * scale, rect.width * scale, rect.height * scale};
    };
    if (icon.symbol)
        move(icon.symbol->rect);
    for (auto& mark : icon.marks)
        move(mark.rect);
    for (auto& text : icon.texts) {
        move(text.rect);
        text.fontSize *= scale;
    }
    if (icon.dot)
        move(icon.dot->rect);
    return icon;
}

// Qt places a window's whole logical pixels on device pixels by rounding its position (from the screen's
// top left) and its size, each on its own.
double devicePixels(double logical, double scale) {
    return std::floor(logical * scale + 0.5);
}

// The largest whole logical length or position whose device pixels are at most `limit`, and the smallest
// whose are at least `limit`. The first guess is off by at most one.
double largestWithin(double limit, double scale) {
    double n = std::floor((limit + 0.5) / scale);
    while (devicePixels(n, scale) > limit)
        --n;
    return n;
}
double smallestFrom(double limit, double scale) {
    double n = std::ceil((limit - 0.5) / scale);
    while (devicePixels(n, scale) < limit)
        ++n;
    while (devicePixels(n - 1, scale) >= limit)
        --n;
    return n;
}

struct Span {
    double start = 0;
    double length = 0;
};

// How a span is brought into the area: `move` keeps its length and moves it back from the far edge,
// `moveOrCut` moves it back as far as its start allows and cuts what still passes, `cut` keeps its start
// and cuts it at the far edge.
enum class Fit { move, moveOrCut, cut };

// `wanted`, in whole logical pixels whose device pixels stay inside `area` (both from the screen's top
// left), as near `wanted` as `fit` allows; its start stays inside whatever happens to its end.
Span fitted(Span wanted, Span area, double scale, Fit fit) {
    // The area's device pixels are only known to within the rounding: keep to those in it either way,
    // from the last pixel its start can have been rounded from to the first its end can have been.
    const auto up = [](double value) { return std::ceil(value - 1e-9); };
    const double first = up(scale * (area.start + 0.5)) - 1;
    const double end = up(scale * (area.start - 0.5)) + up(scale * (area.length - 0.5));
    const double lowest = smallestFrom(first, scale);
    double length = std::max(0.0, std::round(wanted.length));
    double start = std::round(wanted.start);
    if (fit != Fit::cut)
        start = std::min(start, largestWithin(end - devicePixels(length, scale), scale));
    start = std::max(start, lowest);
    // Cut after placing: the start can only be on whole logical pixels, which may be past the area's first.
    if (fit != Fit::move)
        length = std::max(0.0, std::min(length, largestWithin(end - devicePixels(start, scale), scale)));
    return {start, length};
}

// `frame` in whole logical pixels that Qt puts inside the screen's available area: across it moves, down
// it moves or is cut as `down` says.
Rect onDevicePixels(const Rect& frame, const WorkArea& screen, Fit down) {
    const double scale = std::isfinite(screen.scale) && screen.scale > 0 ? screen.scale : 1;
    const Point o = screen.origin;
    const Rect& area = screen.available;
    const Span x = fitted({frame.x - o.x, frame.width}, {area.x - o.x, area.width}, scale, Fit::move);
    const Span y = fitted({frame.y - o.y, frame.height}, {area.y - o.y, area.height}, scale, down);
    return {o.x + x.start, o.y + y.start, x.length, y.length};
}

} // namespace

std::string statusWord(ForecastStatus status) {
    return StatusPillPresenter::pill(status).text;
}

std::string statusLine(ForecastStatus status) {
    return "Lumetra \u2014 " + StatusItemPresenter::statusWord(status) + "  (" + kHotKeyText + ")";
}

std::vector<std::string> agentLines(const std::set<DisplayProvider>& providers, int claudeCount,
                                    int codexCount) {
    std::vector<std::string> lines;
    for (const auto& [provider, count] :
         {std::pair{DisplayProvider::codex, codexCount}, std::pair{DisplayProvider::claude, claudeCount}}) {
        if (!providers.count(provider))
            continue;
        lines.push_back(count < 2 ? name(provider) + ", working"
                                  : name(provider) + ", " + std::to_string(count) + " agents working");
    }
    return lines;
}

std::vector<DisplayProvider> leadingActivity(const AppSettings& settings, ForecastStatus status,
                                             ToolActivity claude, ToolActivity codex) {
    std::vector<DisplayProvider> leading;
    if (!settings.activityOrbEnabled || showsProviderMarks(settings.menuBarDisplayMode) ||
        status == ForecastStatus::limited)
        return leading;
    for (DisplayProvider provider : settings.menuBarProviders()) {
        if ((provider == DisplayProvider::claude && claude == ToolActivity::working) ||
            (provider == DisplayProvider::codex && codex == ToolActivity::working))
            leading.push_back(provider);
    }
    return leading;
}

std::string titleLine(const std::string& title, ForecastStatus status) {
    return title.empty() ? "Lumetra \u2014 " + StatusItemPresenter::statusWord(status) : title;
}

std::string tooltip(const std::string& title, const std::optional<std::string>& providerKey,
                    ForecastStatus status, const std::vector<std::string>& agentLines) {
    std::vector<std::string> lines;
    if (!title.empty())
        lines.push_back(title);
    if (providerKey && !providerKey->empty())
        lines.push_back(*providerKey);
    lines.push_back(statusLine(status));
    lines.insert(lines.end(), agentLines.begin(), agentLines.end());
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::vector<MenuItem> contextMenu(const std::string& titleLine, std::optional<Date> snoozedUntil, Date now,
                                  const std::string& timeZone) {
    using Action = MenuItem::Action;
    MenuItem snooze{Action::none, "Snooze alerts", true, std::nullopt, {}};
    if (snoozedUntil && *snoozedUntil > now)
        snooze.submenu.push_back(
            {Action::resume,
             "Resume now (snoozed to " + TimeFormatting::clock(snoozedUntil, timeZone) + ")",
             true,
             std::nullopt,
             {}});
    else
        snooze.submenu = {{Action::snooze, "For 1 hour", true, Seconds(3600), {}},
                          {Action::snooze, "For 3 hours", true, Seconds(10800), {}}};
    return {{Action::none, titleLine, false, std::nullopt, {}},
            {Action::open, "Open Lumetra", true, std::nullopt, {}},
            {Action::refresh, "Refresh now", true, std::nullopt, {}},
            std::move(snooze),
            {Action::separator, "", true, std::nullopt, {}},
            {Action::quit, "Quit Lumetra", true, std::nullopt, {}}};
}

bool TrayIcon::animates() const {
    return std::any_of(marks.begin(), marks.end(), [](const IconMark& mark) { return mark.animated; });
}

GlyphStyle glyphStyle(const std::optional<TrayColours>& trayColours, std::optional<unsigned> colourScheme) {
    if (trayColours) {
        const RgbaColour& text = trayColours->foreground;
        // Light text is drawn on a dark panel.
        const double luminance = 0.2126 * text.red + 0.7152 * text.green + 0.0722 * text.blue;
        return {text.withAlpha(1), std::nullopt, luminance >= 0.5};
    }
    if (colourScheme == 1u)
        return {MenuBarMarksPresenter::labelColour(true), std::nullopt, true};
    if (colourScheme == 2u)
        return {MenuBarMarksPresenter::labelColour(false), std::nullopt, false};
    return {RgbaColour::white(1), RgbaColour::white(0, 0.85), true};
}

TrayIcon icon(const IconInputs& inputs, Size size, const MeasureText& measure) {
    TrayIcon icon = [&] {
        if (inputs.status == ForecastStatus::limited) {
            TrayIcon icon;
            icon.kind = TrayIcon::Kind::warning;
            icon.symbol = symbol("exclamationmark.triangle.fill", Palette::limitedFill);
            return placed(std::move(icon), size);
        }
        const bool marksMode = showsProviderMarks(inputs.mode);
        if (!marksMode && !inputs.leading.empty())
            return placed(agentMarks(inputs), size);
        if (!marksMode && inputs.checkMarkPending) {
            TrayIcon icon;
            icon.kind = TrayIcon::Kind::checkMark;
            icon.symbol = symbol("checkmark", Palette::safeFill);
            return placed(std::move(icon), size);
        }
        if (marksMode)
            return inputs.readings.empty() ? placed(chart(inputs), size) : readings(inputs, size, measure);
        TrayIcon icon;
        const auto figure = firstFigure(inputs.title);
        // Two digits fill the square; three need a smaller size.
        const double preferred = figure && figure->size() <= 2 ? 18 : 13;
        const double scale = std::min(size.width, size.height) / kIconSize;
        const double width = std::min(size.width, size.height) - 2 * frameInset(inputs);
        const auto fontSize =
            figure ? fittedFontSize(measure, *figure, std::max(preferred * scale, kMinReadingFontSize), width)
                   : std::nullopt;
        if (fontSize) {
            icon.kind = TrayIcon::Kind::figure;
            icon.texts.push_back({*figure,
                                  {0, 0, kIconSize, kIconSize - kDotSize / 2},
                                  *fontSize / scale,
                                  true,
                                  inputs.glyph.colour});
        } else {
            icon = chart(inputs);
        }
        icon.dot = statusDot(inputs.status);
        return placed(std::move(icon), size);
    }();
    icon.size = size;
    icon.edge = inputs.glyph.edge;
    icon.darkPanel = inputs.glyph.darkPanel;
    return icon;
}

Rect popoverFrame(const std::optional<Rect>& iconGeometry, Point cursor, const WorkArea& screen,
                  double height) {
    const Rect& available = screen.available;
    const double width = kPopoverWidth;
    // At large scales the work area can be lower than the popover: it is then as high as the work area
    // and its content scrolls, so its footer stays on the screen.
    height = std::max(0.0, std::min(height, available.height));
    const Rect anchor = iconGeometry && iconGeometry->width > 0 && iconGeometry->height > 0
                            ? *iconGeometry
                            : Rect{cursor.x, cursor.y, 0, 0};
    Rect frame{anchor.x + anchor.width / 2 - width / 2, anchor.y + anchor.height + kPopoverGap, width,
               height};
    const double bottom = available.y + available.height;
    if (frame.y + height > bottom && anchor.y - kPopoverGap - height >= available.y)
        frame.y = anchor.y - kPopoverGap - height;
    // Clamped: the right and bottom edges first, so that a window larger than the screen shows its top left.
    frame.x = std::max(available.x, std::min(frame.x, available.x + available.width - width));
    frame.y = std::max(available.y, std::min(frame.y, bottom - height));
    return onDevicePixels(frame, screen, Fit::moveOrCut);
}

Rect floatingPanelFrame(const WorkArea& screen, double height) {
    constexpr double right = 12, top = 8;
    const Rect& available = screen.available;
    return onDevicePixels({available.x + available.width - kPopoverWidth - right, available.y + top,
                           kPopoverWidth, std::max(0.0, std::min(height, available.height - top))},
                          screen, Fit::cut);
}

std::optional<std::string> firstFigure(const std::string& title) {
    for (std::size_t i = 0; i < title.size();) {
        if (!isDigit(title[i]) || (i > 0 && isLetter(title[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < title.size() && isDigit(title[end]))
            ++end;
        if (end == title.size() || !isLetter(title[end]))
            return title.substr(i, end - i);
        i = end;
    }
    return std::nullopt;
}

Item item(const ItemInputs& inputs) {
    const AppSettings& settings = inputs.title.settings;
    const auto presentation = MenuBarTitleBuilder::presentation(inputs.title);
    const ForecastStatus status = MenuBarTitleBuilder::status(inputs.title);
    const AgentActivity& activity = inputs.activity;

    Item made;
    IconInputs& icon = made.icon;
    icon.mode = settings.menuBarDisplayMode;
    icon.status = status;
    icon.title = presentation.title;
    icon.checkMarkPending = inputs.checkMarkPending;
    icon.reduceMotion = inputs.reduceMotion;
    icon.glyph = inputs.glyph;
    std::set<DisplayProvider> described;
    if (showsProviderMarks(settings.menuBarDisplayMode)) {
        icon.readings =
            MenuBarTitleBuilder::quotaReadings(MenuBarTitleBuilder::entries(inputs.title), settings);
        icon.workingMarks = MenuBarTitleBuilder::workingProviderMarks(
            icon.readings, activity.claudeState == ToolActivity::working,
            activity.codexState == ToolActivity::working, settings.activityOrbEnabled);
        described = icon.workingMarks;
    } else {
        icon.leading = leadingActivity(settings, status, activity.claudeState, activity.codexState);
        described.insert(icon.leading.begin(), icon.leading.end());
    }
    made.titleLine = titleLine(presentation.title, status);
    made.tooltip = tooltip(presentation.title, presentation.providerKey, status,
                           agentLines(described, activity.claudeActive, activity.codexActive));
    return made;
}

} // namespace lumetra::StatusItemPresenter
