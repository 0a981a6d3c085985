/*
 * Drives the forecast card's actions through a harness and checks the settings writes, refreshes,
 * focus and card model that each one produces. Setup seeds two readings an hour apart per series:
 * Codex weekly barely moves (10 to 11) while Claude five-hour jumps (30 to 80). Focus is then
 * pinned on Codex weekly with automatic focus off, and the state refreshes and settles. The tests
 * count settings writes and refreshes around each action and check when focus moves and whether
 * that waits for the idle loop. They also check how the tab row and the Antigravity note follow
 * the dashboard's hidden-provider list.
 */
#include "core/App/ForecastCardState.h"
#include "core/Presenters/ForecastControlPresenter.h"
#include "support/AppStateHarness.h"
#include "support/Readings.h"
#include "support/StateProbes.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::AppStateHarness;

namespace {

// Delegates to the shared helper; the arguments are provider, window, now, seconds before now and
// percent used.
UsageSnapshot reading(Provider provider, WindowKind window, Date now, double ago, double used) {
    return lumetra::testing::recentReading(provider, window, now, ago, used);
}

using lumetra::testing::SettingsWrites;

// Codex calm on its weekly window, Claude about to run out of its five-hour window; Antigravity shown.
struct ForecastCardStateTest : ::testing::Test {
    void SetUp() override {
        // Settling once before reading the loop's clock dates the readings from the time after
        // startup has finished.
        state = &h.make();
        h.settleIdle();
        const Date now = h.loop.now();
        auto& store = *state->snapshotStore();
        store.append(reading(Provider::codex, WindowKind::sevenDay, now, 3600, 10));
        store.append(reading(Provider::codex, WindowKind::sevenDay, now, 60, 11));
        store.append(reading(Provider::claude, WindowKind::fiveHour, now, 3600, 30));
        store.append(reading(Provider::claude, WindowKind::fiveHour, now, 60, 80));
        state->updateSettings([](AppSettings& s) {
            s.enabledProviders = {Provider::codex, Provider::claude};
            s.showAntigravityUsage = true;
            s.focusAuto = false;
            s.focusedProvider = Provider::codex;
            s.focusedWindow = WindowKind::sevenDay;
        });
        // Refreshing and settling here means every test starts with forecasts already computed for
        // both series.
        state->refresh();
        h.settleIdle();
    }

    // Builds the card at the loop's current time in the UTC zone, so labels don't depend on the
    // machine's zone.
    std::optional<ForecastCardModel> card() { return forecastCardModel(*state, h.loop.now(), "UTC"); }
    std::optional<AppState::Series> focus() const { return state->dashboardForecastFocus(); }

    AppStateHarness h;
    AppState* state = nullptr;
};

const AppState::Series kCodexWeek{Provider::codex, WindowKind::sevenDay};
const AppState::Series kClaudeShort{Provider::claude, WindowKind::fiveHour};

} // namespace

// Setting the stored basis again must neither write settings nor refresh.
TEST_F(ForecastCardStateTest, TheSameBasisWritesNothingAndRefreshesNothing) {
    SettingsWrites writes(*state);
    const int refreshes = h.log->refreshes;
    state->setBasis(state->settings().forecastBasis);
    h.settleIdle();
    EXPECT_EQ(writes.count, 0);
    EXPECT_EQ(h.log->refreshes, refreshes);

    // Another basis: the control's selection follows the stored setting at once.
    state->setBasis(ForecastBasis::last1h);
    // The write lands at once, so the control's second segment is selected before any refresh
    // runs. The refresh itself only shows up after the loop settles.
    EXPECT_EQ(writes.count, 1);
    const auto segments = ForecastControlPresenter::segments(state->settings().forecastBasis, std::nullopt);
    EXPECT_TRUE(segments[1].selected);
    h.settleIdle();
    EXPECT_EQ(h.log->refreshes, refreshes + 1);
    EXPECT_EQ(state->forecast(Provider::codex, WindowKind::sevenDay)->basis, ForecastBasis::last1h);
}

// Choosing a series writes one setting, turns automatic focus off and moves focus without a
// refresh. The choice then survives a later refresh, and the menu reads "Focus".
TEST_F(ForecastCardStateTest, ChoosingASeriesFocusesItAtOnceAndKeepsItThere) {
    state->updateSettings([](AppSettings& s) { s.focusAuto = true; });
    state->refresh();
    h.settleIdle();
    ASSERT_EQ(focus(), kClaudeShort) << "automatic focus picks the window that runs out";

    SettingsWrites writes(*state);
    const int refreshes = h.log->refreshes;
    ForecastCardActions::chooseSeries(*state, {Provider::codex, WindowKind::sevenDay});
    EXPECT_EQ(writes.count, 1);
    EXPECT_FALSE(state->settings().focusAuto);
    EXPECT_EQ(focus(), kCodexWeek);
    EXPECT_EQ(h.log->refreshes, refreshes) << "no refresh";
    EXPECT_EQ(card()->content->title, "Codex 7-day range");

    state->refresh();
    h.settleIdle();
    EXPECT_EQ(focus(), kCodexWeek) << "a later refresh leaves the chosen focus alone";
    EXPECT_EQ(card()->content->focusMenu->label, "Focus");
}

// Turning automatic focus on writes once and asks for a refresh straight away. Focus only moves to
// the Claude five-hour series after the loop settles, and the menu then reads "Auto" with its
// first item checked.
TEST_F(ForecastCardStateTest, AutomaticFocusTurnsOnThenTheRefreshMovesIt) {
    ASSERT_EQ(focus(), kCodexWeek);
    SettingsWrites writes(*state);
    const int refreshes = h.log->refreshes;
    ForecastCardActions::chooseAutomaticFocus(*state);
    EXPECT_EQ(writes.count, 1);
    EXPECT_TRUE(state->settings().focusAuto);
    EXPECT_EQ(h.log->refreshes, refreshes + 1);
    h.settleIdle();
    EXPECT_EQ(focus(), kClaudeShort);
    const auto menu = card()->content->focusMenu;
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->label, "Auto");
    EXPECT_TRUE(menu->items.front().checked);
}

// Tabs run Codex, Claude, Antigravity. Tapping a provider's tab focuses that provider's series;
// for Claude that is the five-hour window.
TEST_F(ForecastCardStateTest, TabTapsMoveTheFocusOrShowTheAntigravityNote) {
    auto shown = card();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->tabs.size(), 3u);
    EXPECT_TRUE(shown->tabs[0].selected);

    ForecastCardActions::chooseTab(*state, DisplayProvider::claude);
    EXPECT_EQ(focus(), kClaudeShort);
    shown = card();
    EXPECT_TRUE(shown->tabs[1].selected);
    EXPECT_EQ(shown->content->title, "Claude Code 5-hour range");

    // The tab already selected still turns automatic focus off.
    state->updateSettings([](AppSettings& s) { s.focusAuto = true; });
    ForecastCardActions::chooseTab(*state, DisplayProvider::claude);
    EXPECT_FALSE(state->settings().focusAuto);

    // Choosing Antigravity is kept in state, not settings. It swaps the forecast content for the
    // note, and choosing Codex afterwards clears it.
    SettingsWrites writes(*state);
    ForecastCardActions::chooseTab(*state, DisplayProvider::antigravity);
    EXPECT_EQ(writes.count, 0) << "the Antigravity choice is not a setting";
    EXPECT_TRUE(state->antigravityTabSelected());
    shown = card();
    EXPECT_TRUE(shown->tabs[2].selected);
    EXPECT_TRUE(shown->antigravityNote);
    EXPECT_FALSE(shown->content);

    ForecastCardActions::chooseTab(*state, DisplayProvider::codex);
    EXPECT_FALSE(state->antigravityTabSelected());
    EXPECT_EQ(focus(), kCodexWeek);
}

// The Antigravity selection outlives being hidden, so un-hiding it in the same launch brings the
// note back. With Antigravity as the only listed provider, the note shows without a tap and there
// is no tab row. With nothing listed, there is no card.
TEST_F(ForecastCardStateTest, AntigravityTabFollowsTheDashboardList) {
    ForecastCardActions::chooseTab(*state, DisplayProvider::antigravity);
    ASSERT_TRUE(card()->antigravityNote);

    // Hidden from the dashboard: back to the forecast; shown again in the same launch: the note again.
    state->updateSettings(
        [](AppSettings& s) { s.hiddenDashboardProviders = {DisplayProvider::antigravity}; });
    auto shown = card();
    EXPECT_FALSE(shown->antigravityNote);
    EXPECT_TRUE(shown->content);
    EXPECT_EQ(shown->tabs.size(), 2u);
    state->updateSettings([](AppSettings& s) { s.hiddenDashboardProviders.clear(); });
    EXPECT_TRUE(card()->antigravityNote);

    // The only dashboard provider: the note without a tap, and no tab row.
    ForecastCardActions::chooseTab(*state, DisplayProvider::codex);
    state->updateSettings([](AppSettings& s) {
        s.hiddenDashboardProviders = {DisplayProvider::codex, DisplayProvider::claude};
    });
    shown = card();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->tabs.empty());
    EXPECT_TRUE(shown->antigravityNote);

    // Antigravity off the dashboard: its tab does nothing; nothing listed at all: no card.
    state->updateSettings(
        [](AppSettings& s) { s.hiddenDashboardProviders = {DisplayProvider::antigravity}; });
    ForecastCardActions::chooseTab(*state, DisplayProvider::antigravity);
    EXPECT_FALSE(state->antigravityTabSelected());
    state->updateSettings([](AppSettings& s) {
        s.hiddenDashboardProviders = {DisplayProvider::codex, DisplayProvider::claude,
                                      DisplayProvider::antigravity};
    });
    EXPECT_FALSE(card());
}
