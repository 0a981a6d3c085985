/*
 * Builds the agents card from the settings and the agents' activity. present gives nothing unless
 * the activity and agents switches are both on and the dashboard lists a provider, and in demo
 * mode it swaps in fixed activity. It then makes one row per dashboard provider, in that order.
 * Codex and Claude rows come from agentRow, which takes their status words, colour, animation and
 * tooltip from the state and count. Every other provider gets a still quota-only row with no
 * tooltip.
 */
#include "core/Presenters/AgentsCardPresenter.h"

#include "core/Presenters/Palette.h"

namespace lumetra::AgentsCardPresenter {

namespace {

// Where the help area sits in the Codex row and in the Claude row; agentRow picks one by provider.
constexpr double kCodexHelpOffset = 74;
constexpr double kClaudeHelpOffset = 110;

RgbaColour statusColor(ToolActivity state) {
    switch (state) {
    case ToolActivity::idle:
        return Palette::textTertiary;
    case ToolActivity::working:
        return Palette::textPrimary;
    case ToolActivity::done:
        return Palette::safeText;
    }
    // Reached only by a state value outside the three cases; it reads as idle.
    return Palette::textTertiary;
}

AgentsCardRow agentRow(DisplayProvider provider, ToolActivity state, int count, bool reduceMotion) {
    AgentsCardRow row;
    row.provider = provider;
    row.name = name(provider);
    row.status = statusText(state, count);
    row.statusColor = statusColor(state);
    row.activityMark = true;
    row.working = state == ToolActivity::working;
    // A working row is still when the desktop asks for reduced motion, so `animated` implies
    // `working`.
    row.animated = row.working && !reduceMotion;
    row.help = tooltip(row.name, state, count);
    // Any provider that is not Codex gets Claude's offset; present only calls agentRow for these
    // two.
    row.helpOffset = provider == DisplayProvider::codex ? kCodexHelpOffset : kClaudeHelpOffset;
    return row;
}

AgentsCardRow quotaOnlyRow(DisplayProvider provider) {
    AgentsCardRow row;
    row.provider = provider;
    row.name = name(provider);
    row.status = "Quota only";
    row.statusColor = Palette::textSecondary;
    return row;
}

} // namespace

std::string statusText(ToolActivity state, int count) {
    switch (state) {
    case ToolActivity::idle:
        return "Idle";
    case ToolActivity::done:
        return "Finished";
    case ToolActivity::working:
        // Counts below 2 read "Running"; a count of 3 reads "3 running".
        return count < 2 ? "Running" : std::to_string(count) + " running";
    }
    return "Idle";
}

std::string tooltip(const std::string& name, ToolActivity state, int count) {
    switch (state) {
    case ToolActivity::idle:
        return name + ": idle, nothing running";
    case ToolActivity::working:
        // Only counts above 1 give the plural: for "Codex" and 3 this is "Codex: 3 agents running
        // now". Any lower count, 0 included, gives the one-agent wording.
        return count > 1 ? name + ": " + std::to_string(count) + " agents running now"
                         : name + ": 1 agent running now";
    case ToolActivity::done:
        return name + ": last run finished";
    }
    return name;
}

std::optional<AgentsCardModel> present(const AppSettings& settings, const AgentActivity& activity,
                                       bool reduceMotion) {
    const std::vector<DisplayProvider> providers = settings.dashboardProviders();
    // Returns before anything is copied or built, so a hidden card costs nothing.
    if (!settings.activityOrbEnabled || !settings.showAgentsInApp || providers.empty())
        return std::nullopt;

    // A copy, so demo mode can replace what is shown without touching the caller's activity.
    AgentActivity shown = activity;
    if (settings.demoMode)
        shown = AgentActivity{.claudeState = ToolActivity::done,
                              .codexState = ToolActivity::working,
                              .claudeActive = 0,
                              .codexActive = 3};

    AgentsCardModel model;
    for (DisplayProvider provider : providers) {
        // Only Codex and Claude Code report their agents; the others show that they are watched for quota.
        if (provider == DisplayProvider::codex)
            model.rows.push_back(agentRow(provider, shown.codexState, shown.codexActive, reduceMotion));
        else if (provider == DisplayProvider::claude)
            model.rows.push_back(agentRow(provider, shown.claudeState, shown.claudeActive, reduceMotion));
        else
            model.rows.push_back(quotaOnlyRow(provider));
    }
    return model;
}

} // namespace lumetra::AgentsCardPresenter
