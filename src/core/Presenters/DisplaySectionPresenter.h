#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/MenuBarQuotaReading.h"
#include "core/Presenters/MenuBarTitleBuilder.h"
#include "core/Presenters/StatusItemPresenter.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra::DisplaySectionPresenter {

// The settings screen's Display card: where each provider's quota shows, the menu-bar preview and its
// options, the dashboard's sections and its preview. Every value is read afresh from the settings and
// the state the tray reads, so the card follows each change on its next rebuild.

// "Auto", "Provider marks", … in the picker's order, and the sentence under the picker.
std::string modeLabel(MenuBarDisplayMode mode);
std::string modeDescription(MenuBarDisplayMode mode);
const std::vector<MenuBarDisplayMode>& modes();

// "Other accounts", "What-ifs", … in the dashboard's order.
std::string sectionLabel(DashboardSection section);
const std::vector<DashboardSection>& sections();

// The preview of the status item: the icon the tray draws beside what the status item's title says.
struct MenuBarPreview {
    bool marksMode = false;
    // Marks above their figures (stacked marks mode).
    bool stacked = false;
    // The marks and figures the status item draws; empty outside the marks modes.
    std::vector<MenuBarQuotaReading> readings;
    // The text title, shown outside the marks modes when there is one.
    std::string title;
    // The tray's icon, from the same inputs as the tray's own (no agent activity, a dark panel): the
    // warning triangle while limited, the chart glyph when there is nothing else to show.
    StatusItemPresenter::IconInputs icon;
    // Label above the pill (marks modes) or beside it with the pill at the trailing edge.
    bool labelAbove = false;
    // The whole row read as one.
    std::string accessibilityLabel;
    // The legend under the row, when there is one.
    std::optional<std::string> caption;
};
inline constexpr const char* kPreviewLabel = "Menu bar preview";
MenuBarPreview menuBarPreview(const MenuBarTitleBuilder::State& state);

// A pop-up picker: its title, its items and the one shown chosen (none when -1).
struct PickerModel {
    std::string title;
    std::vector<std::string> items;
    int selected = -1;

    bool operator==(const PickerModel&) const = default;
};

// The content of the "Menu bar options" group.
struct MenuBarOptions {
    PickerModel mode;
    std::string description;
    std::optional<PickerModel> window;
    // With the providers its items stand for.
    std::optional<PickerModel> provider;
    std::vector<DisplayProvider> providers;
    std::optional<std::string> antigravityNote;

    bool operator==(const MenuBarOptions&) const = default;
};
MenuBarOptions menuBarOptions(const AppSettings& settings);
// The windows of the "Menu bar window" picker, in its order.
const std::vector<WindowKind>& menuBarWindows();

// One provider's row of the grid: its two boxes are ticked while it is not hidden there.
struct ProviderRow {
    DisplayProvider provider = DisplayProvider::codex;
    std::string name;
    bool onDashboard = true;
    bool inMenuBar = true;
    // The boxes' names; the grid draws no title beside them.
    std::string dashboardLabel;
    std::string menuBarLabel;

    bool operator==(const ProviderRow&) const = default;
};
struct SectionRow {
    DashboardSection section = DashboardSection::forecast;
    std::string label;
    bool shown = true;

    bool operator==(const SectionRow&) const = default;
};

struct Model {
    // In place of the grid when no provider is tracked.
    std::optional<std::string> gridHint;
    std::vector<ProviderRow> grid;
    // The partner-models switch, while the dashboard lists Antigravity: whether it is on.
    std::optional<bool> partnerModels;
    // Under the preview, when the menu bar has no provider to show a figure for.
    std::optional<std::string> menuBarHint;
    // The "Menu bar options" header: the chosen mode's label, and the header read as one.
    std::string optionsValue;
    std::string optionsAccessibilityLabel;
    std::vector<SectionRow> sections;
    bool showRemaining = true;

    bool operator==(const Model&) const = default;
};
Model model(const AppSettings& settings);

inline constexpr const char* kGridHint = "Enable a provider to choose where its quota appears.";
inline constexpr const char* kGridProvider = "Provider";
inline constexpr const char* kGridDashboard = "Dashboard";
inline constexpr const char* kGridMenuBar = "Menu bar";
inline constexpr const char* kPartnerModels = "Show Claude and GPT in the Antigravity card";
inline constexpr const char* kPartnerModelsHelp =
    "Controls the dashboard card. The menu bar still uses the lowest active quota.";
inline constexpr const char* kMenuBarHint = "Select a provider in the Menu bar column to show its quota.";
inline constexpr const char* kMenuBarOptions = "Menu bar options";
inline constexpr const char* kDashboardSections = "Dashboard sections";
inline constexpr const char* kDashboardPreview = "Dashboard preview";
inline constexpr const char* kShowRemaining = "Show quota remaining";
inline constexpr const char* kShowRemainingHelp = "When off, quota bars and numbers show usage.";
inline constexpr const char* kAntigravityNote =
    "For each window, Antigravity uses the lowest quota remaining across model groups.";

// A box over a set of hidden items: the whole set after ticking (`shown`) or unticking `item`, the
// other members untouched, for one write.
template <typename T> std::set<T> withVisibility(std::set<T> hidden, T item, bool shown) {
    if (shown)
        hidden.erase(item);
    else
        hidden.insert(item);
    return hidden;
}

} // namespace lumetra::DisplaySectionPresenter
