/*
 * Tests the presenters for the agents card, the Google Antigravity quota card and the
 * remembered-accounts card. agentSettings turns on both switches the agents card needs, and the
 * Antigravity and remembered-account helpers build buckets and accounts relative to one fixed
 * kNow. All clock times are formatted in UTC, so reset labels are deterministic. Each test calls a
 * static present or percentText and compares the returned model's text, colours and flags against
 * expected cases.
 */
#include "core/App/RememberedAccountTracking.h"
#include "core/Presenters/AgentsCardPresenter.h"
#include "core/Presenters/AntigravityCardPresenter.h"
#include "core/Presenters/OtherAccountsCardPresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;
using namespace std::chrono_literals;

namespace {

const Date kNow = fromUnixSeconds(1'741'064'767); // 2025-03-04 05:06:07 UTC

// Both the activity orb and showAgentsInApp must be on for the agents card. Providers in the
// hidden set are kept off the dashboard.
AppSettings agentSettings(std::set<DisplayProvider> hidden = {}) {
    AppSettings settings;
    settings.activityOrbEnabled = true;
    settings.showAgentsInApp = true;
    settings.hiddenDashboardProviders = std::move(hidden);
    return settings;
}

} // namespace

TEST(AgentsCardPresenter, AbsentUnlessSwitchedOnWithProviders) {
    AppSettings orbOff = agentSettings();
    orbOff.activityOrbEnabled = false;
    AppSettings agentsHidden = agentSettings();
    agentsHidden.showAgentsInApp = false;
    AppSettings nothingOnDashboard = agentSettings();
    // Hiding every tracked provider leaves an empty dashboard. The assertion below ensures this
    // case really hides something.
    for (auto provider : nothingOnDashboard.trackedDisplayProviders())
        nothingOnDashboard.hiddenDashboardProviders.insert(provider);
    ASSERT_FALSE(nothingOnDashboard.trackedDisplayProviders().empty());

    // Each of the three settings (orb off, agents hidden, nothing on the dashboard) gives no card,
    // while the default settings do give one.
    for (const auto* settings : {&orbOff, &agentsHidden, &nothingOnDashboard})
        EXPECT_FALSE(AgentsCardPresenter::present(*settings, {}, false));
    EXPECT_TRUE(AgentsCardPresenter::present(agentSettings(), {}, false));
}

TEST(AgentsCardPresenter, RowsFollowTheDashboardOrder) {
    const auto model = AgentsCardPresenter::present(agentSettings(), {}, false);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Agents");
    // Rows mirror dashboardProviders one to one. Only Codex and Claude get an activity mark and
    // help text, and every other provider reads "Quota only" in the secondary colour.
    const auto providers = agentSettings().dashboardProviders();
    ASSERT_EQ(model->rows.size(), providers.size());
    for (std::size_t i = 0; i < providers.size(); ++i) {
        const auto& row = model->rows[i];
        EXPECT_EQ(row.provider, providers[i]);
        EXPECT_EQ(row.name, name(providers[i]));
        const bool agent = providers[i] == DisplayProvider::codex || providers[i] == DisplayProvider::claude;
        EXPECT_EQ(row.activityMark, agent) << row.name;
        EXPECT_EQ(row.help.has_value(), agent) << row.name;
        if (!agent) {
            EXPECT_EQ(row.status, "Quota only");
            EXPECT_EQ(row.statusColor, Palette::textSecondary);
        }
    }
}

TEST(AgentsCardPresenter, OnlyGrokGivesOneQuotaOnlyRow) {
    // Grok is enabled and every other tracked provider is hidden, so Grok's row is the only one
    // left, with no activity mark or help.
    AppSettings settings = agentSettings();
    settings.enabledProviders.insert(Provider::grok);
    for (auto provider : settings.trackedDisplayProviders())
        if (provider != DisplayProvider::grok)
            settings.hiddenDashboardProviders.insert(provider);
    const auto model = AgentsCardPresenter::present(settings, {}, false);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rows.size(), 1u);
    EXPECT_EQ(model->rows[0].name, "Grok");
    EXPECT_EQ(model->rows[0].status, "Quota only");
    EXPECT_EQ(model->rows[0].statusColor, Palette::textSecondary);
    EXPECT_FALSE(model->rows[0].activityMark);
    EXPECT_FALSE(model->rows[0].help);
}

TEST(AgentsCardPresenter, ClaudeRowByStateAndCount) {
    struct Case {
        ToolActivity state;
        int count;
        bool reduceMotion;
        const char* status;
        RgbaColour colour;
        const char* help;
        bool working, animated;
    };
    // A working state with a count of 0 is still treated as one agent ("Running"), as is a count
    // of 1. Larger counts give "N running" and plural help. Reduced motion keeps the working look
    // but turns off the animation. A finished run reads "Finished" in the safe colour.
    const Case cases[] = {
        {ToolActivity::idle, 0, false, "Idle", Palette::textTertiary, "Claude Code: idle, nothing running",
         false, false},
        {ToolActivity::working, 0, false, "Running", Palette::textPrimary, "Claude Code: 1 agent running now",
         true, true},
        {ToolActivity::working, 1, false, "Running", Palette::textPrimary, "Claude Code: 1 agent running now",
         true, true},
        {ToolActivity::working, 3, false, "3 running", Palette::textPrimary,
         "Claude Code: 3 agents running now", true, true},
        // Reduced motion keeps the working colour and tint but stills the tide.
        {ToolActivity::working, 2, true, "2 running", Palette::textPrimary,
         "Claude Code: 2 agents running now", true, false},
        {ToolActivity::done, 0, false, "Finished", Palette::safeText, "Claude Code: last run finished", false,
         false},
    };
    for (const auto& c : cases) {
        // Designated initialisers set only Claude's fields, so Codex keeps its defaults.
        const AgentActivity activity{.claudeState = c.state, .claudeActive = c.count};
        const auto model = AgentsCardPresenter::present(agentSettings(), activity, c.reduceMotion);
        ASSERT_TRUE(model);
        const auto row = std::find_if(model->rows.begin(), model->rows.end(),
                                      [](const auto& r) { return r.provider == DisplayProvider::claude; });
        ASSERT_NE(row, model->rows.end());
        EXPECT_EQ(row->status, c.status) << c.help;
        EXPECT_EQ(row->statusColor, c.colour) << c.help;
        EXPECT_EQ(row->help, c.help);
        EXPECT_EQ(row->working, c.working) << c.help;
        EXPECT_EQ(row->animated, c.animated) << c.help;
        // The help offset for the Claude row is 110 in every case.
        EXPECT_EQ(row->helpOffset, 110);
    }
}

TEST(AgentsCardPresenter, DemoModeIgnoresTheMonitor) {
    AppSettings settings = agentSettings();
    settings.demoMode = true;
    // The monitor reports Claude working with 5 agents and Codex idle. Demo mode ignores that and
    // shows fixed states instead: Claude finished, and Codex with 3 running.
    const AgentActivity busy{.claudeState = ToolActivity::working,
                             .codexState = ToolActivity::idle,
                             .claudeActive = 5,
                             .codexActive = 0};
    const auto model = AgentsCardPresenter::present(settings, busy, false);
    ASSERT_TRUE(model);
    for (const auto& row : model->rows) {
        if (row.provider == DisplayProvider::claude) {
            EXPECT_EQ(row.status, "Finished");
            EXPECT_EQ(row.statusColor, Palette::safeText);
            EXPECT_FALSE(row.working);
        } else if (row.provider == DisplayProvider::codex) {
            EXPECT_EQ(row.status, "3 running");
            EXPECT_EQ(row.help, "Codex: 3 agents running now");
            EXPECT_TRUE(row.animated);
            // The Codex row's help offset is 74, against 110 for Claude.
            EXPECT_EQ(row.helpOffset, 74);
        }
    }
}

namespace {

using Bucket = AntigravityUsage::Bucket;
using Group = AntigravityUsage::Group;

// remaining is a fraction from 0 to 1; 0.425 shows as 42.5 %.
Bucket bucket(Bucket::Window window, double remaining, std::optional<Date> reset) {
    return Bucket{.window = window, .remaining = remaining, .reset = reset};
}

// This is the row expected for a bucket whose reset has passed: just the label, marked not live.
AntigravityBucketRow awaiting(std::string label) {
    AntigravityBucketRow row;
    row.label = std::move(label);
    row.live = false;
    return row;
}

// Wraps a current (loaded) usage, with no freshness text and the UTC zone.
AntigravityCardModel antigravity(std::vector<Group> groups, bool showRemaining = true) {
    return AntigravityCardPresenter::present(AntigravityUsage::current(std::move(groups)), showRemaining,
                                             std::nullopt, kNow, "UTC");
}

} // namespace

TEST(AntigravityCardPresenter, LoadingAndUnavailableShowOneSentence) {
    // The loading state shows only the title and a "Checking quota…" status, with no freshness and
    // no groups.
    const auto loading =
        AntigravityCardPresenter::present(AntigravityUsage::loading(), true, std::nullopt, kNow, "UTC");
    EXPECT_EQ(loading.title, "Google Antigravity");
    EXPECT_EQ(loading.status, "Checking quota…");
    EXPECT_FALSE(loading.freshness);
    EXPECT_TRUE(loading.groups.empty());

    const std::string message =
        "The Antigravity CLI is not installed. Install it and sign in to see your quota.";
    // The unavailable message becomes the status. The freshness text gets " · CLI" appended, and
    // its help names the CLI as the source.
    const auto unavailable = AntigravityCardPresenter::present(AntigravityUsage::unavailable(message), false,
                                                               std::string("2m ago"), kNow, "UTC");
    EXPECT_EQ(unavailable.status, message);
    ASSERT_TRUE(unavailable.freshness);
    EXPECT_EQ(unavailable.freshness->text, "2m ago · CLI");
    EXPECT_EQ(unavailable.freshnessHelp, "Account quota read by the Antigravity CLI.");
}

TEST(AntigravityCardPresenter, BucketRows) {
    // The future reset is 2 h 30 min after kNow, and it prints as 07:36 in UTC.
    const Date future = kNow + 2h + 30min;
    const Date past = kNow - 1min;
    struct Case {
        const char* what;
        Bucket bucket;
        bool showRemaining;
        AntigravityBucketRow row;
    };
    // The row fields are: label, live, percent, word, at-limit flag, reset clock, reset help and
    // bar value. Remaining 0.425 shows 42.5 % left. Remaining 0.25 with showRemaining off shows 75
    // % used, and with no reset there is no clock or help. Zero remaining is flagged at the limit
    // either way. A reset at or before now gives an awaiting row.
    const Case cases[] = {
        {"left with reset",
         bucket(Bucket::Window::fiveHour, 0.425, future),
         true,
         {"5h", true, "42.5%", "left", false, "07:36", "Resets 07:36", 42.5}},
        {"used",
         bucket(Bucket::Window::weekly, 0.25, std::nullopt),
         false,
         {"Weekly", true, "75%", "used", false, std::nullopt, std::nullopt, 75}},
        {"limit left",
         bucket(Bucket::Window::fiveHour, 0, future),
         true,
         {"5h", true, "0%", "left", true, "07:36", "Resets 07:36", 0}},
        {"limit used",
         bucket(Bucket::Window::fiveHour, 0, future),
         false,
         {"5h", true, "100%", "used", true, "07:36", "Resets 07:36", 100}},
        {"reset passed", bucket(Bucket::Window::weekly, 0.3, past), true, awaiting("Weekly")},
        {"reset now", bucket(Bucket::Window::weekly, 0.3, kNow), true, awaiting("Weekly")},
    };
    for (const auto& c : cases) {
        const auto model = antigravity({Group{"Gemini", {c.bucket}}}, c.showRemaining);
        ASSERT_EQ(model.groups.size(), 1u) << c.what;
        EXPECT_FALSE(model.groups[0].awaitingAll) << c.what;
        ASSERT_EQ(model.groups[0].rows.size(), 1u) << c.what;
        EXPECT_EQ(model.groups[0].rows[0], c.row) << c.what;
    }
}

TEST(AntigravityCardPresenter, GroupsTitlesDividersAndAwaiting) {
    const Date past = kNow - 1h;
    const Date future = kNow + 1h;
    // The first group's buckets have all passed their reset. The second mixes a passed bucket with
    // a future one. The third has one passed bucket.
    const auto model = antigravity({
        Group{"Gemini Pro",
              {bucket(Bucket::Window::fiveHour, 0.5, past), bucket(Bucket::Window::weekly, 0.5, past)}},
        Group{"CLAUDE AND GPT MODELS",
              {bucket(Bucket::Window::fiveHour, 0.5, past), bucket(Bucket::Window::weekly, 0.5, future)}},
        Group{"Gemini Flash", {bucket(Bucket::Window::fiveHour, 0.5, past)}},
    });
    ASSERT_EQ(model.groups.size(), 3u);
    // When groups are shown, the card has no status sentence.
    EXPECT_FALSE(model.status);

    // A group whose buckets are all awaiting collapses into one line with no rows. Only the first
    // group has no divider above it.
    EXPECT_EQ(model.groups[0].title, "Gemini Pro");
    EXPECT_FALSE(model.groups[0].dividerAbove);
    EXPECT_TRUE(model.groups[0].awaitingAll);
    EXPECT_TRUE(model.groups[0].rows.empty());

    // The upper-case group title is shown reworded as "Claude and GPT in Antigravity". A mixed
    // group keeps every row, and the passed one is not live.
    EXPECT_EQ(model.groups[1].title, "Claude and GPT in Antigravity");
    EXPECT_TRUE(model.groups[1].dividerAbove);
    EXPECT_FALSE(model.groups[1].awaitingAll);
    ASSERT_EQ(model.groups[1].rows.size(), 2u);
    EXPECT_FALSE(model.groups[1].rows[0].live);
    EXPECT_TRUE(model.groups[1].rows[1].live);

    // One bucket alone never collapses into the group line.
    EXPECT_TRUE(model.groups[2].dividerAbove);
    EXPECT_FALSE(model.groups[2].awaitingAll);
    ASSERT_EQ(model.groups[2].rows.size(), 1u);
}

TEST(AntigravityCardPresenter, PercentText) {
    // Percentages get at most one decimal, and a trailing zero decimal is dropped: 42.04 gives 42
    // %, 99.96 gives 100 %, 12.345 gives 12.3 %. Non-finite values give an em dash.
    const std::pair<double, const char*> cases[] = {
        {42, "42%"},
        {42.5, "42.5%"},
        {42.04, "42%"},
        {99.96, "100%"},
        {0, "0%"},
        {12.345, "12.3%"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
        {std::numeric_limits<double>::infinity(), "\u2014"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(AntigravityCardPresenter::percentText(value), text) << value;
}

namespace {

// The label is the key plus a fixed mail domain. The account was last seen 24 h before kNow.
RememberedAccount account(Provider provider, std::string key, std::vector<RememberedWindow> windows) {
    RememberedAccount result;
    result.provider = provider;
    result.accountKey = key;
    result.label = key + "@example.com";
    result.windows = std::move(windows);
    result.lastSeen = kNow - 24h;
    return result;
}

// A dashboard holding the four providers whose remembered accounts these tests use.
const std::vector<DisplayProvider> kAll{DisplayProvider::codex, DisplayProvider::claude,
                                        DisplayProvider::grok, DisplayProvider::copilot};

} // namespace

// The card needs an account whose provider is on the dashboard. A Grok account against a Codex and
// Claude dashboard gives nothing. The account id is the provider and key joined by a colon.
TEST(OtherAccountsCardPresenter, AbsentWithoutAnAccountOnTheDashboard) {
    const std::vector accounts{account(Provider::grok, "g", {{WindowKind::monthly, 10, std::nullopt}})};
    EXPECT_FALSE(OtherAccountsCardPresenter::present({}, kAll, kNow, "UTC"));
    EXPECT_FALSE(OtherAccountsCardPresenter::present(
        accounts, {DisplayProvider::codex, DisplayProvider::claude}, kNow, "UTC"));
    const auto shown = OtherAccountsCardPresenter::present(accounts, kAll, kNow, "UTC");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Remembered accounts");
    EXPECT_EQ(shown->footnote, "Last known readings only. Sign in to confirm current availability.");
    ASSERT_EQ(shown->accounts.size(), 1u);
    EXPECT_EQ(shown->accounts[0].id, "grok:g");
    EXPECT_EQ(shown->accounts[0].providerName, "Grok");
}

TEST(OtherAccountsCardPresenter, WindowsByUsageAndResetState) {
    // A reset 2 h 14 min after kNow prints as "07:20 (2h 14m)".
    const Date future = kNow + 2h + 14min;
    struct Case {
        RememberedWindow window;
        const char* percent;
        RgbaColour colour;
        RgbaColour barColour;
        double bar;
        RememberedResetState::Kind state;
        const char* title;
        RgbaColour titleColour;
        const char* detail;
        bool warning;
    };
    // 99.4 rounds to 99 % and stays in the accent colour. 99.5 rounds to 100 % and turns depleted,
    // with the limit colour and a warning, while its bar keeps the exact 0.995. 130 caps the bar
    // at 1 and -5 floors it at 0, both keeping their text. A missing reset is unknown, and a
    // passed one is elapsed with no warning icon.
    const Case cases[] = {
        {{WindowKind::fiveHour, 99.4, future},
         "99%",
         Palette::accent,
         Palette::accent,
         0.994,
         RememberedResetState::Kind::expected,
         "Last known usage",
         Palette::textSecondary,
         "07:20 (2h 14m)",
         false},
        {{WindowKind::fiveHour, 99.5, future},
         "100%",
         Palette::limitedText,
         Palette::limitedFill,
         0.995,
         RememberedResetState::Kind::expected,
         "Depleted at last reading",
         Palette::limitedText,
         "07:20 (2h 14m)",
         true},
        {{WindowKind::sevenDay, 130, future},
         "130%",
         Palette::limitedText,
         Palette::limitedFill,
         1,
         RememberedResetState::Kind::expected,
         "Depleted at last reading",
         Palette::limitedText,
         "07:20 (2h 14m)",
         true},
        {{WindowKind::weekly, -5, std::nullopt},
         "-5%",
         Palette::accent,
         Palette::accent,
         0,
         RememberedResetState::Kind::unknown,
         "Expected reset time unknown",
         Palette::textSecondary,
         "Sign in to refresh usage.",
         false},
        {{WindowKind::weekly, 0, std::nullopt},
         "0%",
         Palette::accent,
         Palette::accent,
         0,
         RememberedResetState::Kind::unknown,
         "Expected reset time unknown",
         Palette::textSecondary,
         "Sign in to refresh usage.",
         false},
        // A passed reset speaks in the watch colour even for a depleted window; the bar keeps the limit
        // colour.
        {{WindowKind::monthly, 100, kNow - 1min},
         "100%",
         Palette::limitedText,
         Palette::limitedFill,
         1,
         RememberedResetState::Kind::elapsed,
         "Expected reset time passed",
         Palette::watchText,
         "Sign in to confirm current availability.",
         false},
    };
    for (const auto& c : cases) {
        // Each case is one Codex account with a single window, checked through its first row.
        const auto model = OtherAccountsCardPresenter::present({account(Provider::codex, "c", {c.window})},
                                                               kAll, kNow, "UTC");
        ASSERT_TRUE(model);
        const auto& row = model->accounts.at(0).windows.at(0);
        EXPECT_EQ(row.percent, c.percent) << c.title;
        EXPECT_EQ(row.color, c.colour) << c.percent;
        EXPECT_EQ(row.barColor, c.barColour) << c.percent;
        EXPECT_DOUBLE_EQ(row.barFraction, c.bar) << c.percent;
        EXPECT_EQ(row.resetState, c.state) << c.percent;
        EXPECT_EQ(row.resetTitle, c.title) << c.percent;
        EXPECT_EQ(row.resetTitleColor, c.titleColour) << c.percent;
        EXPECT_EQ(row.resetDetail, c.detail) << c.percent;
        EXPECT_EQ(row.warningIcon, c.warning) << c.percent;
    }
}

TEST(OtherAccountsCardPresenter, WindowOrderIsStable) {
    // The windows are given in scrambled order, but the presenter sorts them by kind: 5h, 7d,
    // Weekly, Monthly, then the unknown "Window".
    const auto model =
        OtherAccountsCardPresenter::present({account(Provider::copilot, "p",
                                                     {{WindowKind::monthly, 1, std::nullopt},
                                                      {WindowKind::unknown, 2, std::nullopt},
                                                      {WindowKind::weekly, 3, std::nullopt},
                                                      {WindowKind::fiveHour, 4, std::nullopt},
                                                      {WindowKind::sevenDay, 5, std::nullopt}})},
                                            kAll, kNow, "UTC");
    ASSERT_TRUE(model);
    std::vector<std::string> labels;
    for (const auto& window : model->accounts[0].windows)
        labels.push_back(window.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"5h", "7d", "Weekly", "Monthly", "Window"}));
    EXPECT_EQ(model->accounts[0].providerName, "GitHub Copilot");
}

TEST(OtherAccountsCardPresenter, DemoAccount) {
    // The demo account is a Claude account with two windows. The first is depleted and resets in 2
    // h 14 min. The second is a 7d window at 0 % that resets in 3 days.
    const auto model = OtherAccountsCardPresenter::present({RememberedAccountTracking::demoAccount(kNow)},
                                                           kAll, kNow, "UTC");
    ASSERT_TRUE(model);
    const auto& shown = model->accounts.at(0);
    EXPECT_EQ(shown.providerName, "Claude Code");
    EXPECT_EQ(shown.label, "Max 5x · other account");
    ASSERT_EQ(shown.windows.size(), 2u);
    EXPECT_TRUE(shown.windows[0].depleted);
    EXPECT_NE(shown.windows[0].resetDetail.find("(2h 14m)"), std::string::npos)
        << shown.windows[0].resetDetail;
    EXPECT_EQ(shown.windows[1].label, "7d");
    EXPECT_EQ(shown.windows[1].percent, "0%");
    EXPECT_NE(shown.windows[1].resetDetail.find("(3d)"), std::string::npos) << shown.windows[1].resetDetail;

    // Like any remembered account, the demo account is hidden when Claude is not on the dashboard.
    EXPECT_FALSE(OtherAccountsCardPresenter::present({RememberedAccountTracking::demoAccount(kNow)},
                                                     {DisplayProvider::codex}, kNow, "UTC"));
}
