/*
 * Tests ProviderConnectionPresentation::resolve, which turns a provider's probe result, health,
 * snapshots, demo flag and optional quota reason into a status text and a boolean. It also tests
 * ProviderConnectListPresenter, which lays those results out as named, coloured rows per provider
 * plus an optional Google Antigravity row. The last test builds a real app state through
 * AppStateHarness and passes providerConnectListInputs to the list presenter, so the path from
 * published state to rows is checked end to end.
 */
#include "core/Presenters/ProviderConnectionPresentation.h"
#include "core/App/ProviderConnectListState.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderConnectListPresenter.h"

#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {

using State = ProviderHealth::State;

// Only the provider and source are set. The source string is what lets resolve tell a reading that
// counts ("codex.app-server", "grok.billing") from others such as "codex.session" or "demo".
UsageSnapshot snapshot(Provider provider, std::string source) {
    UsageSnapshot s;
    s.provider = provider;
    s.source = std::move(source);
    return s;
}

// Fixed detail text lets cases see when resolve falls back to the detail. A connected health
// without lastUpdate is treated as having no reading yet.
ProviderHealth health(State state, bool updated, std::optional<std::string> lastError = std::nullopt) {
    ProviderHealth h;
    h.state = state;
    h.detail = "detail text";
    if (updated)
        h.lastUpdate = fromUnixSeconds(1767621789);
    h.lastError = std::move(lastError);
    return h;
}

// kFound is a successful probe with an empty hint. kMissing carries a hint that resolve shows
// instead of any health-based text.
const ProviderConnection kFound{true, ""};
const ProviderConnection kMissing{false, "Install the Codex CLI and sign in."};

} // namespace

TEST(ProviderConnectionPresentation, RuleTable) {
    struct Case {
        const char* name;
        Provider provider;
        std::optional<ProviderConnection> connection;
        std::optional<ProviderHealth> health;
        std::vector<UsageSnapshot> snapshots;
        bool demo;
        std::optional<std::string> reason;
        // In the table, the boolean is true only for "Quota reading received" and for a Copilot
        // reason after a connected health with an update.
        ProviderConnectionPresentation expected;
    };
    using P = Provider;
    const auto appServer = snapshot(P::codex, "codex.app-server");
    const auto codexOther = snapshot(P::codex, "codex.session");
    const auto grokReal = snapshot(P::grok, "grok.billing");
    const auto grokDemo = snapshot(P::grok, "demo");
    // Rules the table fixes: demo beats everything, even an error. A failed probe shows its hint
    // even over an error or connected health. Codex counts a reading only with connected health, a
    // lastUpdate and an app-server snapshot. An error says "last reading retained" only when a
    // qualifying snapshot exists. Idle and demo health fall back to the probe-only text. Codex
    // ignores the reason. For Copilot, an error's lastError outranks the reason. Grok's error
    // shows lastError, else the detail.
    const Case cases[] = {
        {"demo, even in error",
         P::codex,
         kFound,
         health(State::error, true),
         {appServer},
         true,
         {},
         {"Sample data", false}},
        {"demo copilot", P::copilot, {}, {}, {}, true, "reason", {"Sample data", false}},
        // Codex.
        {"codex unprobed", P::codex, {}, {}, {}, false, {}, {"Checking…", false}},
        {"codex CLI found",
         P::codex,
         kFound,
         {},
         {},
         false,
         {},
         {"Codex CLI found · waiting for limits", false}},
        {"codex CLI missing", P::codex, kMissing, {}, {}, false, {}, {kMissing.hint, false}},
        {"codex reading",
         P::codex,
         kFound,
         health(State::connected, true),
         {appServer},
         false,
         {},
         {"Quota reading received", true}},
        {"codex connected without update",
         P::codex,
         kFound,
         health(State::connected, false),
         {appServer},
         false,
         {},
         {"Codex CLI found · waiting for limits", false}},
        {"codex error, no reading",
         P::codex,
         kFound,
         health(State::error, true),
         {},
         false,
         {},
         {"Limits unavailable · check Codex", false}},
        {"codex error, other source only",
         P::codex,
         kFound,
         health(State::unavailable, true),
         {codexOther},
         false,
         {},
         {"Limits unavailable · check Codex", false}},
        {"codex error, reading kept",
         P::codex,
         kFound,
         health(State::error, true),
         {appServer},
         false,
         {},
         {"Limits unavailable · last reading retained", false}},
        {"codex error, CLI missing",
         P::codex,
         kMissing,
         health(State::error, true),
         {appServer},
         false,
         {},
         {kMissing.hint, false}},
        {"codex ignores the reason",
         P::codex,
         kFound,
         {},
         {},
         false,
         "a reason",
         {"Codex CLI found · waiting for limits", false}},
        {"codex idle falls through",
         P::codex,
         {},
         health(State::idle, true),
         {appServer},
         false,
         {},
         {"Checking…", false}},
        // Claude, Grok and Copilot.
        {"claude probe refused, whatever the health",
         P::claude,
         ProviderConnection{false, "Open Claude Code"},
         health(State::connected, true),
         {snapshot(P::claude, "claude.oauth")},
         false,
         {},
         {"Open Claude Code", false}},
        {"claude unprobed", P::claude, {}, {}, {}, false, {}, {"Checking…", false}},
        {"claude found",
         P::claude,
         kFound,
         {},
         {},
         false,
         {},
         {"Claude connected · waiting for limits", false}},
        {"grok error, last error",
         P::grok,
         kFound,
         health(State::error, true, "HTTP 401"),
         {},
         false,
         {},
         {"HTTP 401", false}},
        {"grok error, detail",
         P::grok,
         kFound,
         health(State::error, true),
         {},
         false,
         {},
         {"detail text", false}},
        {"grok error, reading kept",
         P::grok,
         kFound,
         health(State::error, true, "HTTP 401"),
         {grokReal},
         false,
         {},
         {"Limits unavailable · last reading retained", false}},
        {"grok only demo readings",
         P::grok,
         kFound,
         health(State::connected, true),
         {grokDemo},
         false,
         {},
         {"Signed in · waiting for limits", false}},
        {"grok reading",
         P::grok,
         kFound,
         health(State::connected, true),
         {grokReal},
         false,
         {},
         {"Quota reading received", true}},
        {"grok demo health falls through",
         P::grok,
         kFound,
         health(State::demo, true),
         {grokReal},
         false,
         {},
         {"Signed in · waiting for limits", false}},
        {"copilot reason after a report",
         P::copilot,
         {},
         health(State::connected, true),
         {},
         false,
         "Copilot quota is not available for this plan.",
         {"Copilot quota is not available for this plan.", true}},
        {"copilot reason before a report",
         P::copilot,
         {},
         health(State::idle, false),
         {},
         false,
         "Copilot quota is not available for this plan.",
         {"Copilot quota is not available for this plan.", false}},
        {"copilot reason, no health", P::copilot, {}, {}, {}, false, "reason", {"reason", false}},
        {"copilot error beats the reason",
         P::copilot,
         {},
         health(State::error, true, "boom"),
         {},
         false,
         "reason",
         {"boom", false}},
    };
    // The case name is streamed so a failure points at its rule.
    for (const auto& c : cases)
        EXPECT_EQ(ProviderConnectionPresentation::resolve(c.provider, c.connection, c.health, c.snapshots,
                                                          c.demo, c.reason),
                  c.expected)
            << c.name;
}

// Rows follow inputs.providers in order and carry display names. Codex with a reading is coloured
// safeText; the rest use textSecondary. Providers with no connection or health entry show
// "Checking…".
TEST(ProviderConnectListPresenter, RowsNamesColoursAndTheAntigravityRow) {
    const SnapshotList snapshots{snapshot(Provider::codex, "codex.app-server")};
    ProviderConnectListPresenter::Inputs inputs;
    inputs.providers = {Provider::codex, Provider::claude, Provider::grok, Provider::copilot};
    inputs.connections = {{Provider::codex, kFound},
                          {Provider::claude, ProviderConnection{false, "Sign in"}}};
    inputs.health = {{Provider::codex, health(State::connected, true)}};
    inputs.snapshots = &snapshots;
    auto rows = ProviderConnectListPresenter::rows(inputs);
    const std::vector<ProviderConnectRow> expected{
        {"Codex", "Quota reading received", Palette::safeText},
        {"Claude Code", "Sign in", Palette::textSecondary},
        {"Grok", "Checking…", Palette::textSecondary},
        {"GitHub Copilot", "Checking…", Palette::textSecondary},
    };
    EXPECT_EQ(rows, expected);

    // A tracked Antigravity row is appended after the provider rows. An unavailable usage shows
    // its message in textSecondary.
    inputs.providers = {Provider::claude};
    inputs.antigravityTracked = true;
    inputs.antigravityUsage = AntigravityUsage::unavailable("Antigravity is not running.");
    rows = ProviderConnectListPresenter::rows(inputs);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (ProviderConnectRow{"Google Antigravity", "Antigravity is not running.",
                                           Palette::textSecondary}));

    // While loading, the status joins the freshness label with "CLI". The colour follows the
    // freshness: "checking" gives textTertiary and "live" gives safeText.
    inputs.antigravityUsage = AntigravityUsage::loading();
    inputs.antigravityFreshness = "checking";
    rows = ProviderConnectListPresenter::rows(inputs);
    EXPECT_EQ(rows[1], (ProviderConnectRow{"Google Antigravity", "checking · CLI", Palette::textTertiary}));
    inputs.antigravityFreshness = "live";
    EXPECT_EQ(ProviderConnectListPresenter::rows(inputs)[1].statusColour, Palette::safeText);

    // Untracked means no row, even though a usage value is still set.
    inputs.antigravityTracked = false;
    EXPECT_EQ(ProviderConnectListPresenter::rows(inputs).size(), 1u) << "no Antigravity row";
}

TEST(ProviderConnectListPresenter, ReadsTheStatesPublishedValues) {
    lumetra::testing::AppStateHarness h;
    auto& state = h.make();
    h.settle();
    // The reply is staged before the setting is switched on, and the reads are finished after it.
    // By the time inputs are gathered, the state has published the unavailable usage.
    h.log->antigravityReply = AntigravityUsage::unavailable("Antigravity is not running.");
    state.updateSettings([](AppSettings& s) { s.showAntigravityUsage = true; });
    h.finishAntigravityReads();
    const Date now = h.loop.now();

    // Two providers plus Antigravity give three rows, with Antigravity last at index 2. Codex has
    // no probe result yet.
    auto inputs = providerConnectListInputs(state, {Provider::codex, Provider::claude}, now);
    auto rows = ProviderConnectListPresenter::rows(inputs);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Codex");
    EXPECT_EQ(rows[0].status, "Checking…") << "not probed yet";
    EXPECT_EQ(rows[2].name, "Google Antigravity");
    EXPECT_EQ(rows[2].status, "Antigravity is not running.");

    // Demo mode: sample data everywhere and no Antigravity row.
    state.setDemoMode(true);
    // In demo mode the Antigravity row disappears and Codex shows sample data in the secondary
    // colour.
    rows = ProviderConnectListPresenter::rows(providerConnectListInputs(state, {Provider::codex}, now));
    EXPECT_EQ(rows, (std::vector<ProviderConnectRow>{{"Codex", "Sample data", Palette::textSecondary}}));
}
