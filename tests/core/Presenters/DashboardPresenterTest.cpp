/*
 * Checks that DashboardPresenter::plan turns settings and the readings gathered so far into a
 * DashboardPlan. The plan says whether the agents card shows, which provider cards and sections
 * appear and in what order, and which fallback fills the body when nothing else does. Each case
 * starts from inputs(), where every section has a built view. It then removes providers, sections,
 * readings or views until one branch is reached. The last test checks the empty-state wording for
 * both values of emptyState's first argument.
 */
#include "core/Presenters/DashboardPresenter.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {

using Section = DashboardSection;
using Fallback = DashboardPlan::Fallback;

// Every section, in the order the expected plans list them. Both inputs() and hideAllSections()
// take this list whole, so a section left out here would never be built or hidden in these cases.
const std::vector<Section> kAllSections{Section::otherAccounts,   Section::forecast,   Section::scenarios,
                                        Section::recommendations, Section::extraUsage, Section::trends,
                                        Section::dailyUsage};

// Only the enabled set changes. Every other setting keeps its default, and the cases rely on that:
// with defaults the plan has no agents card.
AppSettings settingsWith(std::set<Provider> enabled) {
    AppSettings settings;
    settings.enabledProviders = std::move(enabled);
    return settings;
}

// Every section's view built and with something to show.
DashboardInputs inputs(AppSettings settings) {
    DashboardInputs in;
    in.settings = std::move(settings);
    // Every section gets a built view, so only settings and readings decide which sections are
    // planned, until a case overrides builtSections.
    in.builtSections = {kAllSections.begin(), kAllSections.end()};
    return in;
}

// Sections are hidden through the settings flags rather than by dropping views. The plans that
// expect no sections therefore come from the hidden flags.
void hideAllSections(AppSettings& settings) {
    settings.hiddenDashboardSections = {kAllSections.begin(), kAllSections.end()};
}

} // namespace

// A table of inputs and the plan each must produce. Each case carries its name, so a failed
// comparison reports which one broke.
TEST(DashboardPresenter, PlansTheStackFromSettingsAndData) {
    struct Case {
        const char* name;
        DashboardInputs in;
        // In order: agents card shown, provider cards, sections, fallback kind, and caption text,
        // which stays empty unless the fallback is a caption.
        DashboardPlan expected;
    };
    std::vector<Case> cases;

    // Providers chosen, nothing read and no reason: only the empty state.
    cases.push_back({"nothing read yet",
                     inputs(settingsWith({Provider::codex, Provider::claude})),
                     {false, {}, {}, Fallback::emptyState, ""}});

    {
        auto settings = settingsWith({});
        // With no provider enabled the plan equals the nothing-read case: the empty state, not a
        // caption.
        cases.push_back({"no provider enabled", inputs(settings), {false, {}, {}, Fallback::emptyState, ""}});
    }
    {
        auto settings = settingsWith({Provider::codex, Provider::claude});
        // Every enabled provider is hidden from the dashboard, so the plan gives the choose
        // caption instead of the empty state.
        settings.hiddenDashboardProviders = {DisplayProvider::codex, DisplayProvider::claude};
        cases.push_back({"every provider hidden",
                         inputs(settings),
                         {false, {}, {}, Fallback::caption, DashboardPresenter::kChooseCaption}});
    }
    {
        // A reason alone makes a card and counts as data for the sections.
        auto in = inputs(settingsWith({Provider::claude}));
        // The provider is enabled but never read. Listing it as unavailable is enough for a card,
        // and every built section is then planned in kAllSections order.
        in.unavailableProviders = {Provider::claude};
        cases.push_back(
            {"claude unavailable",
             in,
             {false,
              {DisplayProvider::claude},
              {Section::otherAccounts, Section::forecast, Section::scenarios, Section::recommendations,
               Section::extraUsage, Section::trends, Section::dailyUsage},
              Fallback::none,
              ""}});
    }
    {
        // An unknown-window reading is data but makes no card; with every section hidden only the caption.
        auto settings = settingsWith({Provider::codex});
        hideAllSections(settings);
        auto in = inputs(settings);
        in.readProviders = {Provider::codex};
        in.forecastWindows = {{Provider::codex, WindowKind::unknown}};
        // The waiting caption, not the empty state: the provider was read, but nothing is left to
        // draw.
        cases.push_back({"unknown window only",
                         in,
                         {false, {}, {}, Fallback::caption, DashboardPresenter::kWaitingCaption}});
        // The agents card then stands alone.
        in.settings.activityOrbEnabled = true;
        // Only the agents flag changes on the same inputs. Once the agents card shows, the caption
        // and every other fallback are dropped.
        cases.push_back({"unknown window beside agents", in, {true, {}, {}, Fallback::none, ""}});
    }
    {
        // The same reading with every section shown, but no section's view has anything to show: the
        // sections the flags allow are not counted, and the caption stands in the body.
        auto in = inputs(settingsWith({Provider::codex}));
        in.readProviders = {Provider::codex};
        in.forecastWindows = {{Provider::codex, WindowKind::unknown}};
        in.builtSections = {};
        cases.push_back({"unknown window, no section view",
                         in,
                         {false, {}, {}, Fallback::caption, DashboardPresenter::kWaitingCaption}});
        // Only the sections with a view are planned.
        in.builtSections = {Section::otherAccounts};
        cases.push_back({"unknown window beside other accounts",
                         in,
                         {false, {}, {Section::otherAccounts}, Fallback::none, ""}});
        // Antigravity's card stands even when the forecast section has no view.
        in.builtSections = {};
        in.settings.showAntigravityUsage = true;
        cases.push_back({"unknown window beside antigravity",
                         in,
                         {false, {DisplayProvider::antigravity}, {}, Fallback::none, ""}});
    }
    {
        AppSettings settings = settingsWith({});
        // With no enabled provider, this setting alone gives a card and the forecast section. The
        // other built sections stay out of the plan.
        settings.showAntigravityUsage = true;
        cases.push_back({"antigravity alone",
                         inputs(settings),
                         {false, {DisplayProvider::antigravity}, {Section::forecast}, Fallback::none, ""}});
    }
    {
        // Cards follow dashboard order; weekly stands in for seven-day and monthly for five-hour.
        auto settings = settingsWith({Provider::codex, Provider::claude, Provider::grok, Provider::copilot});
        settings.hiddenDashboardSections = {Section::forecast, Section::trends};
        auto in = inputs(settings);
        // Read in the reverse of dashboard order, yet the expected cards run codex, claude, grok.
        // Copilot is enabled but unread, so it gets no card.
        in.readProviders = {Provider::grok, Provider::claude, Provider::codex};
        in.forecastWindows = {{Provider::grok, WindowKind::monthly},
                              {Provider::claude, WindowKind::weekly},
                              {Provider::codex, WindowKind::sevenDay}};
        // Only forecast and trends drop out. extraUsage stays because claude is among the
        // dashboard providers.
        cases.push_back({"forecast section hidden",
                         in,
                         {false,
                          {DisplayProvider::codex, DisplayProvider::claude, DisplayProvider::grok},
                          {Section::otherAccounts, Section::scenarios, Section::recommendations,
                           Section::extraUsage, Section::dailyUsage},
                          Fallback::none,
                          ""}});
    }
    {
        // Extra usage belongs to Claude; without it among the dashboard providers it is left out.
        auto in = inputs(settingsWith({Provider::codex}));
        in.readProviders = {Provider::codex};
        in.forecastWindows = {{Provider::codex, WindowKind::fiveHour}};
        cases.push_back({"no claude, no extra usage",
                         in,
                         {false,
                          {DisplayProvider::codex},
                          {Section::otherAccounts, Section::forecast, Section::scenarios,
                           Section::recommendations, Section::trends, Section::dailyUsage},
                          Fallback::none,
                          ""}});
        // Hiding every section keeps the card and needs no fallback, since the card already fills
        // the body.
        hideAllSections(in.settings);
        cases.push_back(
            {"all sections hidden", in, {false, {DisplayProvider::codex}, {}, Fallback::none, ""}});
    }
    {
        // A reading of a provider that is not shown is no data for the dashboard.
        auto settings = settingsWith({Provider::codex, Provider::claude});
        settings.hiddenDashboardProviders = {DisplayProvider::claude};
        auto in = inputs(settings);
        in.readProviders = {Provider::claude};
        in.forecastWindows = {{Provider::claude, WindowKind::fiveHour}};
        // The hidden provider's reading is ignored, so this plan equals the nothing-read case.
        cases.push_back({"hidden provider's reading", in, {false, {}, {}, Fallback::emptyState, ""}});
    }
    {
        auto settings = settingsWith({Provider::codex});
        settings.activityOrbEnabled = true;
        cases.push_back(
            {"agents card above empty state", inputs(settings), {true, {}, {}, Fallback::emptyState, ""}});
        // showAgentsInApp set to false removes the agents card even though activityOrbEnabled is
        // still true.
        settings.showAgentsInApp = false;
        cases.push_back(
            {"agents hidden in app", inputs(settings), {false, {}, {}, Fallback::emptyState, ""}});
    }

    // The comparison needs equality on DashboardPlan. The streamed name marks the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(DashboardPresenter::plan(c.in), c.expected) << c.name;
}

// The first argument switches between the connecting and the nothing-connected wording. The
// optional second argument comes back unchanged as claudeMessage.
TEST(DashboardPresenter, EmptyStateSaysWhetherCodexIsOnItsWay) {
    const auto found = DashboardPresenter::emptyState(true, std::nullopt);
    EXPECT_EQ(found.title, "Connecting to Codex…");
    EXPECT_EQ(found.explanation,
              "Codex usage should appear in a few seconds. Connect Claude to add its quota too.");
    const auto missing = DashboardPresenter::emptyState(false, std::string("Installed."));
    EXPECT_EQ(missing.title, "Nothing connected yet");
    EXPECT_EQ(missing.explanation, "Install the Codex CLI for live usage, or connect Claude below.");
    EXPECT_EQ(missing.footnote, "Tracks Claude Code (terminal/IDE) and Codex, not the claude.ai chat app.");
    EXPECT_EQ(missing.claudeMessage, "Installed.");
}
