#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lumetra {

// What the dashboard needs to decide its cards: the settings and which providers have readings,
// forecasts and unavailable-quota reasons in the last applied refresh.
struct DashboardInputs {
    AppSettings settings;
    // Providers with at least one working snapshot.
    std::set<Provider> readProviders;
    // Provider and window of every published forecast.
    std::set<std::pair<Provider, WindowKind>> forecastWindows;
    // Providers with a reason why their quota cannot be read.
    std::set<Provider> unavailableProviders;
    // The sections whose view is built and has something to show now. A section outside it is never
    // planned, so the plan never counts on a card that draws nothing.
    std::set<DashboardSection> builtSections;

    static std::set<Provider> providersOf(const SnapshotList& snapshots);
};

// The dashboard's stack, top to bottom: the agents card, the provider cards, the sections, and when none of
// those shows anything, the empty state or one caption. The body is never blank: the agents card, a
// card, a section, the empty state or the caption always stands in it.
struct DashboardPlan {
    enum class Fallback { none, emptyState, caption };

    bool agentsCardShowing = false;
    std::vector<DisplayProvider> providerCards;
    std::vector<DashboardSection> sections;
    Fallback fallback = Fallback::none;
    std::string caption;

    friend bool operator==(const DashboardPlan&, const DashboardPlan&) = default;
};

// What the empty state says; the pills are fixed.
struct EmptyStateModel {
    std::string symbol;
    std::string title;
    std::string explanation;
    std::string footnote;
    std::optional<std::string> claudeMessage;

    friend bool operator==(const EmptyStateModel&, const EmptyStateModel&) = default;
};

// One of the empty state's capsule buttons: filled for the suggested action.
struct ActionPillLook {
    RgbaColour wash;
    RgbaColour border;
    RgbaColour text;

    friend bool operator==(const ActionPillLook&, const ActionPillLook&) = default;
};

namespace DashboardPresenter {

inline constexpr const char* kChooseCaption = "Choose what to show in Settings → Display.";
inline constexpr const char* kWaitingCaption = "Waiting for quota from the selected providers.";
inline constexpr const char* kConnectClaude = "Connect Claude";
inline constexpr const char* kDemoMode = "Demo mode";
// The scrolling view's name, which a screen reader says when the focus rests on the view itself (the view
// scrolled away from every control).
inline constexpr const char* kViewName = "Dashboard";

// The quota providers shown on the dashboard, in dashboard order; Antigravity has no quota provider.
std::vector<Provider> forecastProviders(const AppSettings& settings);
// A shown quota provider has a reading, or a reason why it has none.
bool hasData(const DashboardInputs& inputs);
DashboardPlan plan(const DashboardInputs& inputs);

// The quota provider whose summary card stands for `provider` on the dashboard; none for Antigravity,
// which has its own card.
std::optional<Provider> quotaProvider(DisplayProvider provider);
// The card a planned section is drawn with; the sections whose views are not built yet have none.
enum class SectionCard {
    none,
    otherAccounts,
    forecast,
    scenarios,
    recommendations,
    extraUsage,
    trends,
    dailyUsage
};
SectionCard sectionCard(DashboardSection section);

// `codexFound`: the Codex command-line tool is on the search path, so its readings are on the way.
EmptyStateModel emptyState(bool codexFound, std::optional<std::string> claudeMessage);
ActionPillLook pillLook(bool filled);

} // namespace DashboardPresenter

} // namespace lumetra
