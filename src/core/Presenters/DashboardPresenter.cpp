/*
 * Decides what the dashboard shows from one refresh's inputs. `hasData` asks whether any shown
 * quota provider has a reading or an unavailable reason. `plan` uses that answer to pick the
 * agents card, the provider cards that have something to show and the built sections the settings
 * allow, then a fallback when none of those is planned. The remaining functions map display
 * providers and sections to what draws them, and give the empty state's wording and the colours of
 * its pills.
 */
#include "core/Presenters/DashboardPresenter.h"

#include "core/Presenters/Palette.h"

#include <algorithm>

namespace lumetra {

// Duplicates collapse in the set, so many snapshots of one provider add it once; an empty list
// gives an empty set.
std::set<Provider> DashboardInputs::providersOf(const SnapshotList& snapshots) {
    std::set<Provider> providers;
    for (const auto& snapshot : snapshots)
        providers.insert(snapshot.provider);
    return providers;
}

namespace DashboardPresenter {

namespace {

// Every section in `allCases` order; the plan's sections keep this order, whatever order the
// settings hold.
constexpr auto kAllSections = allCases<DashboardSection>();

template <typename T> bool contains(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A quota card needs something to show: a forecast of a short or a long window, or the reason there is
// none. Antigravity's card shows its own reading and always passes.
bool passes(const DashboardInputs& inputs, DisplayProvider candidate) {
    const auto provider = quotaProvider(candidate);
    // A display provider with no quota provider has nothing to forecast, so its card is always
    // planned.
    if (!provider)
        return true;
    // Forecasts are keyed by provider and window together, so a forecast for one provider never
    // satisfies another.
    const auto has = [&](WindowKind kind) { return inputs.forecastWindows.count({*provider, kind}) > 0; };
    return has(WindowKind::fiveHour) || has(WindowKind::monthly) || has(WindowKind::sevenDay) ||
           has(WindowKind::weekly) || inputs.unavailableProviders.count(*provider) > 0;
}

} // namespace

// Keeps dashboard order and drops each display provider whose raw value names no quota provider.
std::vector<Provider> forecastProviders(const AppSettings& settings) {
    std::vector<Provider> providers;
    for (auto provider : settings.dashboardProviders())
        if (auto quota = quotaProvider(provider))
            providers.push_back(*quota);
    return providers;
}

// False when the dashboard shows no quota provider at all, even if other providers have readings.
bool hasData(const DashboardInputs& inputs) {
    const auto shown = forecastProviders(inputs.settings);
    return std::any_of(shown.begin(), shown.end(), [&](Provider provider) {
        return inputs.readProviders.count(provider) > 0 || inputs.unavailableProviders.count(provider) > 0;
    });
}

DashboardPlan plan(const DashboardInputs& inputs) {
    const AppSettings& settings = inputs.settings;
    const auto dashboard = settings.dashboardProviders();
    const bool data = hasData(inputs);
    const auto hidden = [&](DashboardSection section) {
        return settings.hiddenDashboardSections.count(section) > 0;
    };

    DashboardPlan plan;
    // Needs at least one dashboard provider, so an empty dashboard never shows the agents card.
    plan.agentsCardShowing = settings.activityOrbEnabled && settings.showAgentsInApp && !dashboard.empty();
    for (auto candidate : dashboard)
        if (passes(inputs, candidate))
            plan.providerCards.push_back(candidate);

    // The forecast section can show without data when Antigravity is on the dashboard, but never
    // while it is hidden.
    const bool showDetail =
        !hidden(DashboardSection::forecast) && (data || contains(dashboard, DisplayProvider::antigravity));
    const bool anySectionVisible =
        std::any_of(kAllSections.begin(), kAllSections.end(), [&](auto s) { return !hidden(s); });
    const bool showSections = showDetail || (data && anySectionVisible);

    if (showSections) {
        for (auto section : kAllSections) {
            // A section without a built view is skipped whatever the flags say.
            if (!inputs.builtSections.count(section))
                continue;
            bool shown = data && !hidden(section);
            // The forecast replaces the general rule with `showDetail`; extra usage also needs
            // Claude on the dashboard.
            if (section == DashboardSection::forecast)
                shown = showDetail;
            else if (section == DashboardSection::extraUsage)
                shown = shown && contains(dashboard, DisplayProvider::claude);
            if (shown)
                plan.sections.push_back(section);
        }
    }

    // Counted by what is planned, not by what the flags allow: a section without a view shows nothing.
    if (plan.providerCards.empty() && plan.sections.empty()) {
        // Example: no data and three dashboard providers gives the empty state; no data, an empty
        // dashboard and some tracked providers gives the "Choose" caption when the agents card is
        // hidden, and no fallback when it shows.
        if (!data && (!dashboard.empty() || settings.trackedDisplayProviders().empty())) {
            plan.fallback = DashboardPlan::Fallback::emptyState;
        } else if (!plan.agentsCardShowing) {
            plan.fallback = DashboardPlan::Fallback::caption;
            plan.caption = dashboard.empty() ? kChooseCaption : kWaitingCaption;
        }
    }
    return plan;
}

// Maps by raw value, so a display provider gets a quota provider only when the raw values match.
std::optional<Provider> quotaProvider(DisplayProvider provider) {
    return fromRaw<Provider>(rawValue(provider));
}

SectionCard sectionCard(DashboardSection section) {
    switch (section) {
    case DashboardSection::otherAccounts:
        return SectionCard::otherAccounts;
    case DashboardSection::forecast:
        return SectionCard::forecast;
    case DashboardSection::scenarios:
        return SectionCard::scenarios;
    case DashboardSection::recommendations:
        return SectionCard::recommendations;
    case DashboardSection::extraUsage:
        return SectionCard::extraUsage;
    case DashboardSection::trends:
        return SectionCard::trends;
    case DashboardSection::dailyUsage:
        return SectionCard::dailyUsage;
    }
    // Reached only for a value outside the enumerators.
    return SectionCard::none;
}

EmptyStateModel emptyState(bool codexFound, std::optional<std::string> claudeMessage) {
    EmptyStateModel model;
    model.symbol = "gauge.with.dots.needle.0percent";
    // `codexFound` picks only the title and explanation; the symbol and footnote are the same
    // either way.
    model.title = codexFound ? "Connecting to Codex…" : "Nothing connected yet";
    model.explanation =
        codexFound ? "Codex usage should appear in a few seconds. Connect Claude to add its quota too."
                   : "Install the Codex CLI for live usage, or connect Claude below.";
    model.footnote = "Tracks Claude Code (terminal/IDE) and Codex, not the claude.ai chat app.";
    model.claudeMessage = std::move(claudeMessage);
    return model;
}

// The filled pill is an accent wash at 0.22 opacity with an accent border at 0.5; the other is a
// faint white wash with the palette's stroke.
ActionPillLook pillLook(bool filled) {
    if (filled)
        return {Palette::accent.withOpacity(0.22), Palette::accent.withOpacity(0.5), Palette::textPrimary};
    return {RgbaColour::white(1, 0.06), Palette::stroke, Palette::textPrimary};
}

} // namespace DashboardPresenter

} // namespace lumetra
