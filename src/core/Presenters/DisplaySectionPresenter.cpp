/*
 * Builds the models for the settings screen's Display card from AppSettings and the state the tray
 * reads. Fixed lists set the order of modes, sections and menu-bar windows, and each picker's
 * selected index is a position in one of those lists. menuBarPreview feeds the same state to
 * StatusItemPresenter and MenuBarTitleBuilder, so the preview matches the tray, then takes either
 * a provider-marks branch or a text-title branch. menuBarOptions and model read everything from
 * the settings they are passed and keep no state between calls.
 */
#include "core/Presenters/DisplaySectionPresenter.h"

#include "core/Presenters/MenuBarMarksPresenter.h"

#include <algorithm>

namespace lumetra::DisplaySectionPresenter {

namespace {

// Picker titles for menuBarOptions; the provider picker exists only in providerFocus mode.
constexpr const char* kModePicker = "Menu bar mode";
constexpr const char* kWindowPicker = "Menu bar window";
constexpr const char* kProviderPicker = "Show provider";
// Between the texts of one line.
constexpr const char* kJoin = " \u00b7 ";
// When a text title starts with kLumetraPrefix, the preview caption puts kLumetraKey before the
// provider key so that the prefix is explained.
constexpr const char* kLumetraPrefix = "AI ";
constexpr const char* kLumetraKey = "AI = Lumetra \u00b7 ";
// Handed to glyphStyle with no override, so the preview's icon is built for the dark panel it sits
// on.
constexpr int kDarkScheme = 1;

// Returns the position of the first match, or -1 when the value is absent; with duplicates the
// earlier one wins.
template <typename T> int indexOf(const std::vector<T>& list, const T& value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? -1 : int(found - list.begin());
}

bool contains(const std::vector<DisplayProvider>& list, DisplayProvider provider) {
    return indexOf(list, provider) >= 0;
}

} // namespace

// The order here is the mode picker's item order, and menuBarOptions turns the current mode into
// an index into this same list.
const std::vector<MenuBarDisplayMode>& modes() {
    static const std::vector<MenuBarDisplayMode> list{MenuBarDisplayMode::iconOnly,
                                                      MenuBarDisplayMode::automatic,
                                                      MenuBarDisplayMode::compact,
                                                      MenuBarDisplayMode::providerMarks,
                                                      MenuBarDisplayMode::stackedProviderMarks,
                                                      MenuBarDisplayMode::forecast,
                                                      MenuBarDisplayMode::providerFocus,
                                                      MenuBarDisplayMode::minimal};
    return list;
}

// Every enumerator returns from the switch; the empty string only covers a value outside the enum.
std::string modeLabel(MenuBarDisplayMode mode) {
    switch (mode) {
    case MenuBarDisplayMode::iconOnly:
        return "Icon only";
    case MenuBarDisplayMode::automatic:
        return "Auto";
    case MenuBarDisplayMode::compact:
        return "Selected providers";
    case MenuBarDisplayMode::providerMarks:
        return "Provider marks";
    case MenuBarDisplayMode::stackedProviderMarks:
        return "Stacked provider marks";
    case MenuBarDisplayMode::forecast:
        return "Status word";
    case MenuBarDisplayMode::providerFocus:
        return "Focused provider";
    case MenuBarDisplayMode::minimal:
        return "Minimal numbers";
    }
    return {};
}

std::string modeDescription(MenuBarDisplayMode mode) {
    switch (mode) {
    case MenuBarDisplayMode::iconOnly:
        return "Just the gauge icon, no text. Narrowest.";
    case MenuBarDisplayMode::automatic:
        return "Percentages when healthy, switches to a status word when at risk.";
    case MenuBarDisplayMode::compact:
        return "Shows a labelled quota percentage for each provider with readings.";
    case MenuBarDisplayMode::providerMarks:
        return "Shows each provider\u2019s mark beside its quota percentage.";
    case MenuBarDisplayMode::stackedProviderMarks:
        return "Puts each provider\u2019s mark above its quota figure.";
    case MenuBarDisplayMode::forecast:
        return "A status word for the worst provider: Safe / Watch / Risky, or \u201c1h left\u201d.";
    case MenuBarDisplayMode::providerFocus:
        return "Shows one provider\u2019s five-hour and weekly readings when available.";
    case MenuBarDisplayMode::minimal:
        return "Shows quota figures in the order listed in the preview.";
    }
    return {};
}

// Dashboard order for the section rows that model builds.
const std::vector<DashboardSection>& sections() {
    static const std::vector<DashboardSection> list{
        DashboardSection::otherAccounts,   DashboardSection::forecast,   DashboardSection::scenarios,
        DashboardSection::recommendations, DashboardSection::extraUsage, DashboardSection::trends,
        DashboardSection::dailyUsage};
    return list;
}

std::string sectionLabel(DashboardSection section) {
    switch (section) {
    case DashboardSection::otherAccounts:
        return "Other accounts";
    case DashboardSection::forecast:
        return "Forecast";
    case DashboardSection::scenarios:
        return "What-ifs";
    case DashboardSection::recommendations:
        return "Recommendations";
    case DashboardSection::extraUsage:
        return "Extra usage";
    case DashboardSection::trends:
        return "Trends";
    case DashboardSection::dailyUsage:
        return "Daily usage";
    }
    return {};
}

// The marks modes show the icon's own readings with provider names as the caption; the other modes
// show the builder's text title, with the provider key as the caption when there is one.
MenuBarPreview menuBarPreview(const MenuBarTitleBuilder::State& state) {
    const AppSettings& settings = state.settings;
    const MenuBarDisplayMode mode = settings.menuBarDisplayMode;
    // The tray's own reading of the state, without agent activity: the preview never shows it.
    const StatusItemPresenter::Item item = StatusItemPresenter::item(
        {state, AgentActivity{}, false, false, StatusItemPresenter::glyphStyle(std::nullopt, kDarkScheme)});
    // Only the text-title branch uses this result; the marks branch returns before reading it.
    const auto presentation = MenuBarTitleBuilder::presentation(state);

    MenuBarPreview preview;
    preview.marksMode = showsProviderMarks(mode);
    preview.stacked = mode == MenuBarDisplayMode::stackedProviderMarks;
    preview.icon = item.icon;
    // Marks modes place the label above the pill; every other mode places it beside the pill.
    preview.labelAbove = preview.marksMode;
    // With kPreviewLabel this makes "Menu bar preview, " ahead of every accessibility label.
    const std::string lead = std::string(kPreviewLabel) + ", ";
    if (preview.marksMode) {
        preview.readings = item.icon.readings;
        const std::string marks =
            MenuBarMarksPresenter::accessibilityLabel(preview.readings, settings.showRemaining, {});
        // An empty marks label, for example with no readings yet, reads "Menu bar preview,
        // awaiting quota".
        preview.accessibilityLabel = lead + (marks.empty() ? "awaiting quota" : marks);
        if (!preview.readings.empty()) {
            std::string names;
            // Joins provider names with kJoin, so two readings give "<first> · <second>"; with no
            // readings the caption stays unset.
            for (const MenuBarQuotaReading& reading : preview.readings)
                names += (names.empty() ? "" : kJoin) + name(reading.provider);
            preview.caption = names;
        }
        return preview;
    }
    preview.title = presentation.title;
    // Icon-only mode has no title to read out, so the label says "icon only" in its place.
    preview.accessibilityLabel =
        mode == MenuBarDisplayMode::iconOnly ? lead + "icon only" : lead + presentation.title;
    if (presentation.providerKey)
        preview.caption =
            (presentation.title.starts_with(kLumetraPrefix) ? std::string(kLumetraKey) : std::string()) +
            *presentation.providerKey;
    return preview;
}

const std::vector<WindowKind>& menuBarWindows() {
    static const std::vector<WindowKind> list{WindowKind::fiveHour, WindowKind::sevenDay};
    return list;
}

// Holds the mode picker, its description, and the window and provider pickers only where the
// chosen mode uses them.
MenuBarOptions menuBarOptions(const AppSettings& settings) {
    const MenuBarDisplayMode mode = settings.menuBarDisplayMode;
    MenuBarOptions options;
    options.mode.title = kModePicker;
    for (const MenuBarDisplayMode each : modes())
        options.mode.items.push_back(modeLabel(each));
    // Gives -1, meaning nothing is chosen, when the mode is missing from modes().
    options.mode.selected = indexOf(modes(), mode);
    options.description = modeDescription(mode);

    // The window picker appears for modes that showsProviderMarks accepts and for minimal, compact
    // and automatic; iconOnly, forecast and providerFocus get none.
    const bool windowed = showsProviderMarks(mode) || mode == MenuBarDisplayMode::minimal ||
                          mode == MenuBarDisplayMode::compact || mode == MenuBarDisplayMode::automatic;
    if (windowed)
        options.window = PickerModel{
            kWindowPicker, {"5-hour", "Weekly"}, indexOf(menuBarWindows(), settings.menuBarWindow)};

    const std::vector<DisplayProvider> menuBar = settings.menuBarProviders();
    // With no menu-bar providers this picker is left out, even in focus mode.
    if (mode == MenuBarDisplayMode::providerFocus && !menuBar.empty()) {
        PickerModel picker{kProviderPicker, {}, -1};
        for (const DisplayProvider provider : menuBar)
            picker.items.push_back(name(provider));
        // Stays -1 when there is no selected provider or when it is not among the menu-bar
        // providers.
        if (const auto selected = settings.selectedMenuBarProvider())
            picker.selected = indexOf(menuBar, *selected);
        options.provider = picker;
        // Same order as picker.items, so an item's index is also its provider's index in this
        // list.
        options.providers = menuBar;
    }
    // The note only matters when figures are drawn, so icon-only mode skips it even if Antigravity
    // is listed.
    if (mode != MenuBarDisplayMode::iconOnly && contains(menuBar, DisplayProvider::antigravity))
        options.antigravityNote = kAntigravityNote;
    return options;
}

// Each box is ticked when its item is absent from the matching hidden set; an empty tracked list
// shows kGridHint in place of an empty grid.
Model model(const AppSettings& settings) {
    Model made;
    const std::vector<DisplayProvider> tracked = settings.trackedDisplayProviders();
    if (tracked.empty())
        made.gridHint = kGridHint;
    for (const DisplayProvider provider : tracked) {
        const std::string shown = name(provider);
        made.grid.push_back({provider, shown, !settings.hiddenDashboardProviders.contains(provider),
                             !settings.hiddenMenuBarProviders.contains(provider),
                             "Show " + shown + " on the dashboard", "Show " + shown + " in the menu bar"});
    }
    // Left unset unless the dashboard lists Antigravity, so the view shows the switch only in that
    // case.
    if (contains(settings.dashboardProviders(), DisplayProvider::antigravity))
        made.partnerModels = settings.showAntigravityPartnerModels;
    // The hint appears when a mode that draws figures has no menu-bar provider to draw them for.
    if (settings.menuBarDisplayMode != MenuBarDisplayMode::iconOnly && settings.menuBarProviders().empty())
        made.menuBarHint = kMenuBarHint;
    made.optionsValue = modeLabel(settings.menuBarDisplayMode);
    // For example "Menu bar options, Auto" when the mode is automatic.
    made.optionsAccessibilityLabel = std::string(kMenuBarOptions) + ", " + made.optionsValue;
    for (const DashboardSection section : sections())
        made.sections.push_back(
            {section, sectionLabel(section), !settings.hiddenDashboardSections.contains(section)});
    made.showRemaining = settings.showRemaining;
    return made;
}

} // namespace lumetra::DisplaySectionPresenter
