#include "core/Presenters/StatusItemPresenter.h"

#include "core/Presenters/MenuBarMarksPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/StatusPillPresenter.h"
#include "core/Utilities/TimeFormatting.h"

#include <algorithm>
#include <cctype>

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

// The status colour of a dot; none while there is nothing to say.
std::optional<RgbaColour> dotColour(ForecastStatus status) {
    if (status == ForecastStatus::noData || status == ForecastStatus::unknown)
        return std::nullopt;
    return StatusPillPresenter::pill(status).color;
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
    icon.symbol = symbol("chart.line.uptrend.xyaxis", MenuBarMarksPresenter::labelColour(inputs.darkPanel));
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

TrayIcon readings(const IconInputs& inputs) {
    TrayIcon icon;
    icon.kind = TrayIcon::Kind::readings;
    const auto count = std::min(inputs.readings.size(), kMaxIconReadings);
    const double column = kIconSize / double(count);
    // Logo above, number below, as in the stacked title.
    const double logo = count == 1 ? 16 : 13;
    const double fontSize = count == 1 ? 14 : 11;
    const double numberTop = logo + 2;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& reading = inputs.readings[i];
        const bool working = inputs.workingMarks.count(reading.provider) > 0;
        const double left = column * double(i);
        icon.marks.push_back({reading.provider,
                              {left + (column - logo) / 2, 1, logo, logo},
                              working,
                              working && !inputs.reduceMotion});
        icon.texts.push_back({MenuBarMarksPresenter::stackedNumber(reading.value),
                              {left, numberTop, column, kIconSize - numberTop},
                              fontSize,
                              true,
                              MenuBarMarksPresenter::labelColour(inputs.darkPanel)});
    }
    return icon;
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

TrayIcon icon(const IconInputs& inputs) {
    if (inputs.status == ForecastStatus::limited) {
        TrayIcon icon;
        icon.kind = TrayIcon::Kind::warning;
        icon.symbol = symbol("exclamationmark.triangle.fill", Palette::limited);
        return icon;
    }
    const bool marksMode = showsProviderMarks(inputs.mode);
    if (!marksMode && !inputs.leading.empty())
        return agentMarks(inputs);
    if (!marksMode && inputs.checkMarkPending) {
        TrayIcon icon;
        icon.kind = TrayIcon::Kind::checkMark;
        icon.symbol = symbol("checkmark", Palette::safe);
        return icon;
    }
    if (marksMode)
        return inputs.readings.empty() ? chart(inputs) : readings(inputs);
    TrayIcon icon;
    if (auto figure = firstFigure(inputs.title)) {
        icon.kind = TrayIcon::Kind::figure;
        // Two digits fill the square; three need a smaller size.
        const double fontSize = figure->size() <= 2 ? 18 : 13;
        icon.texts.push_back({std::move(*figure),
                              {0, 0, kIconSize, kIconSize - kDotSize / 2},
                              fontSize,
                              true,
                              MenuBarMarksPresenter::labelColour(inputs.darkPanel)});
    } else {
        icon = chart(inputs);
    }
    icon.dot = statusDot(inputs.status);
    return icon;
}

Rect popoverFrame(const std::optional<Rect>& iconGeometry, Point cursor, const Rect& available,
                  double height) {
    const double width = kPopoverWidth;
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
    return frame;
}

Rect floatingPanelFrame(const Rect& available, double height) {
    return {available.x + available.width - kPopoverWidth - 12, available.y + 8, kPopoverWidth, height};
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
    icon.darkPanel = inputs.darkPanel;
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
