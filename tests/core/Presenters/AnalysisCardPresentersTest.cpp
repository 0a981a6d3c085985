/*
 * Tests the presenters behind the analysis cards: the what-if scenario card, recommendations,
 * extra usage, weekly trends and daily usage. Each test builds plain input structs, calls a static
 * presenter entry point (present, tile, change, columns or joinedNames) and checks the wording,
 * colours and optional fields of the returned model. The scenario helpers place every run-out and
 * reset a given number of hours after the fixed kNow in UTC, so relative wording such as "2h
 * early" is deterministic. The trends and daily-usage tests share historyInput, which puts three
 * providers on the dashboard but gives history only to Codex.
 */
#include "core/Presenters/DailyUsageCardPresenter.h"
#include "core/Presenters/ExtraUsageCardPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/RecommendationsCardPresenter.h"
#include "core/Presenters/ScenarioCardPresenter.h"
#include "core/Presenters/TrendsCardPresenter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;

namespace {

const Date kNow = fromUnixSeconds(1'741'064'767); // 2025-03-04 05:06:07 UTC
constexpr const char* kZone = "UTC";

// Hours become seconds after kNow (hours × 3600). Reset defaults to 48 h, so a run-out at 46 h
// lands 2 h before reset. Passing nullopt leaves runOutAt or resetAt unset.
ForecastResult baseline(WindowKind kind, std::optional<double> projected, std::optional<double> runOutHours,
                        std::optional<double> resetHours = 48) {
    ForecastResult forecast;
    forecast.windowKind = kind;
    forecast.projectedUsedAtReset = projected;
    if (runOutHours)
        forecast.runOutAt = addSeconds(kNow, *runOutHours * 3600);
    if (resetHours)
        forecast.resetAt = addSeconds(kNow, *resetHours * 3600);
    return forecast;
}

// The evidence label is fixed so that every tile test can expect the same evidence text.
ScenarioResult scenario(std::string title, std::optional<double> projected,
                        std::optional<double> runOutHours = std::nullopt) {
    ScenarioResult result;
    result.title = std::move(title);
    result.projectedUsedAtReset = projected;
    if (runOutHours)
        result.runOutAt = addSeconds(kNow, *runOutHours * 3600);
    result.evidenceLabel = "Based on 3 days";
    return result;
}

// The aggregate passed to present is, in order: baseline, scenarios, showRemaining, now and zone.
std::optional<ScenarioCardModel> scenarios(ForecastResult base, std::vector<ScenarioResult> list,
                                           bool showRemaining = false) {
    return ScenarioCardPresenter::present({base, std::move(list), showRemaining, kNow, kZone});
}

} // namespace

// Either missing half gives no card: a null baseline that has a scenario, or a baseline with an
// empty scenario list.
TEST(ScenarioCardPresenter, NothingWithoutBaselineOrScenarios) {
    EXPECT_FALSE(ScenarioCardPresenter::present({std::nullopt, {scenario("A", 50)}, false, kNow, kZone}));
    EXPECT_FALSE(scenarios(baseline(WindowKind::sevenDay, 50, std::nullopt), {}));
}

TEST(ScenarioCardPresenter, HeaderNamesTheWindowAndThePace) {
    struct Case {
        ForecastResult base;
        std::string title;
        std::optional<std::string> note;
    };
    // The title names the window, using the middle dot as separator. With 120 projected and a
    // run-out at 46 h against the 48 h reset, the note reads "2h early". An unknown window with no
    // reset gets no note, even with a run-out at 10 h.
    const Case cases[] = {
        {baseline(WindowKind::monthly, 50, std::nullopt), "What-ifs \u00B7 this month",
         "Current pace reaches reset"},
        {baseline(WindowKind::weekly, 50, std::nullopt), "What-ifs \u00B7 this week",
         "Current pace reaches reset"},
        {baseline(WindowKind::sevenDay, 120, 46), "What-ifs \u00B7 this week", "Current pace: 2h early"},
        {baseline(WindowKind::fiveHour, 50, std::nullopt), "What-ifs \u00B7 5h",
         "Current pace reaches reset"},
        {baseline(WindowKind::unknown, 50, 10, std::nullopt), "What-ifs \u00B7 Window", std::nullopt},
        // A run-out exactly at the reset, or a projection of exactly 100, is no note.
        {baseline(WindowKind::sevenDay, 100, 48), "What-ifs \u00B7 this week", std::nullopt},
        {baseline(WindowKind::sevenDay, 100, std::nullopt), "What-ifs \u00B7 this week", std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the header is checked here, so a single scenario is enough to make the card appear.
        const auto model = scenarios(c.base, {scenario("A", 50)});
        ASSERT_TRUE(model);
        EXPECT_EQ(model->title, c.title);
        EXPECT_EQ(model->paceNote, c.note) << c.title;
    }
}

TEST(ScenarioCardPresenter, TilesWordOutcomesAndDifferences) {
    // The baseline projects 80 % used, and each tile's difference is measured against it: 82.5
    // gives 2.5 pts more, 70 gives 10 pts less, 100 gives 20 pts more.
    const auto base = baseline(WindowKind::sevenDay, 80, std::nullopt);
    ScenarioResult xhigh = scenario("Effort", 82.5);
    xhigh.effortTier = "xhigh";
    ScenarioResult medium = scenario("Effort", 70);
    medium.effortTier = "medium";
    struct Case {
        ScenarioResult scenario;
        bool showRemaining;
        std::string title, outcome, detail;
        RgbaColour colour;
    };
    // With showRemaining, 82.5 used reads as 18 % left (17.5 rounded) and the difference flips to
    // "less left". Colours follow the projection: below 100 is safe, exactly 100 is watch, above
    // 100 is risky with an empty detail. A missing or non-finite projection gives the secondary
    // colour. An effort tier replaces the scenario title, so "Effort" becomes "Extra-high effort".
    const Case cases[] = {
        {xhigh, true, "Extra-high effort", "Within limit", "18% left at reset \u00B7 2.5 pts less left",
         Palette::safeText},
        {xhigh, false, "Extra-high effort", "Within limit", "83% used at reset \u00B7 2.5 pts more used",
         Palette::safeText},
        {medium, false, "Medium effort", "Within limit", "70% used at reset \u00B7 10 pts less used",
         Palette::safeText},
        {scenario("Fast Mode off", 100), false, "Fast Mode off", "At limit at reset",
         "100% used at reset \u00B7 20 pts more used", Palette::watchText},
        {scenario("Fast Mode off", 100), true, "Fast Mode off", "At limit at reset",
         "0% left at reset \u00B7 20 pts less left", Palette::watchText},
        {scenario("Fast Mode on", 130), false, "Fast Mode on", "Over limit by reset", "", Palette::riskyText},
        {scenario("Odd", std::nullopt), false, "Odd", "Outcome unavailable", "", Palette::textSecondary},
        // A projection that is not a number is no estimate: no "0% used at reset" beside the outcome.
        {scenario("Odd", std::numeric_limits<double>::quiet_NaN()), false, "Odd", "Outcome unavailable", "",
         Palette::textSecondary},
        {scenario("Odd", std::numeric_limits<double>::quiet_NaN()), true, "Odd", "Outcome unavailable", "",
         Palette::textSecondary},
        {scenario("Odd", -std::numeric_limits<double>::infinity()), false, "Odd", "Outcome unavailable", "",
         Palette::textSecondary},
        {scenario("Odd", std::numeric_limits<double>::infinity()), true, "Odd", "Outcome unavailable", "",
         Palette::textSecondary},
    };
    // The tile is called directly. None of these scenarios has a run-out, so runOutTiming must
    // stay empty in every case.
    for (const auto& c : cases) {
        const auto tile = ScenarioCardPresenter::tile(c.scenario, base, c.showRemaining, kNow, kZone);
        EXPECT_EQ(tile.title, c.title);
        EXPECT_FALSE(tile.runOutTiming);
        EXPECT_EQ(tile.outcome, c.outcome);
        EXPECT_EQ(tile.outcomeColour, c.colour) << c.outcome;
        EXPECT_EQ(tile.detail, c.detail);
        EXPECT_EQ(tile.evidence, "Based on 3 days");
    }
}

TEST(ScenarioCardPresenter, RunOutTimingReplacesTheOutcome) {
    // A run-out at 45 h against the default 48 h reset reads "3h early" in the risky colour.
    const auto early = ScenarioCardPresenter::tile(
        scenario("Fast", 130, 45), baseline(WindowKind::sevenDay, 90, std::nullopt), false, kNow, kZone);
    EXPECT_EQ(early.runOutTiming, "3h early");
    EXPECT_EQ(early.outcomeColour, Palette::riskyText);
    // When the reset comes first (40 h) or there is none, the timing falls back to an estimate.
    // rfind at position 0 checks that the text starts with "Est. ".
    for (const auto& base : {baseline(WindowKind::sevenDay, 90, std::nullopt, 40),
                             baseline(WindowKind::sevenDay, 90, std::nullopt, std::nullopt)}) {
        const auto late = ScenarioCardPresenter::tile(scenario("Fast", 130, 45), base, false, kNow, kZone);
        ASSERT_TRUE(late.runOutTiming);
        EXPECT_EQ(late.runOutTiming->rfind("Est. ", 0), 0u) << *late.runOutTiming;
    }
}

TEST(RecommendationsCardPresenter, KeepsDashboardAdviceGroupsItAndCutsToThree) {
    // Builds a Recommendation from an optional provider (nullopt meaning every provider), a
    // status, a message and an optional action.
    auto advice = [](std::optional<Provider> provider, ForecastStatus status, std::string message,
                     std::optional<std::string> action = std::nullopt) {
        return Recommendation{provider, status, std::move(message), std::move(action)};
    };
    // An empty advice list gives no card. So does advice only for a provider missing from the
    // dashboard list: Grok against a Codex-only dashboard.
    EXPECT_FALSE(RecommendationsCardPresenter::present({}, {Provider::codex}));
    EXPECT_FALSE(RecommendationsCardPresenter::present(
        {advice(Provider::grok, ForecastStatus::risky, "Slow down")}, {Provider::codex}));
    // Advice for every provider stays, even with no forecast provider on the dashboard.
    const auto all = RecommendationsCardPresenter::present(
        {advice(std::nullopt, ForecastStatus::watch, "Spread the work", "Spread it")}, {});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->entries.at(0).providers, "");
    EXPECT_EQ(all->entries.at(0).text, "Spread the work");

    // The two risky entries share an action and are expected to become one entry naming both
    // providers, with the action as its text. Only the first three entries survive, so both safe
    // entries are dropped.
    const auto model = RecommendationsCardPresenter::present(
        {
            advice(Provider::codex, ForecastStatus::risky, "Codex runs out", "Ease off until reset"),
            advice(Provider::claude, ForecastStatus::risky, "Claude runs out", "Ease off until reset"),
            advice(Provider::codex, ForecastStatus::watch, "Same words"),
            advice(Provider::claude, ForecastStatus::watch, "Same words"),
            advice(std::nullopt, ForecastStatus::safe, "All fine"),
            advice(Provider::claude, ForecastStatus::safe, "Claude has room", "Carry on"),
        },
        {Provider::codex, Provider::claude}, "en_GB");
    // Five groups: the first three, in the engine's order.
    ASSERT_TRUE(model);
    ASSERT_EQ(model->entries.size(), 3u);
    EXPECT_EQ(model->entries[0].providers, "Codex and Claude Code");
    EXPECT_EQ(model->entries[0].text, "Ease off until reset");
    EXPECT_EQ(model->entries[1].providers, "");
    EXPECT_EQ(model->entries[1].text, "Same words");
    EXPECT_EQ(model->entries[2].text, "Same words");
}

TEST(RecommendationsCardPresenter, NamesFollowTheLanguage) {
    // The locale picks the list style: en_US uses a serial comma before "and", de_DE joins with
    // "und". The en_GB call above gives "Codex and Claude Code".
    EXPECT_EQ(RecommendationsCardPresenter::joinedNames({"Codex", "Grok", "Claude Code"}, "en_US"),
              "Codex, Grok, and Claude Code");
    EXPECT_EQ(RecommendationsCardPresenter::joinedNames({"Codex", "Grok"}, "de_DE"), "Codex und Grok");
}

TEST(ExtraUsageCardPresenter, ShowsSpendAgainstTheCap) {
    // The second argument to present acts as a budget in the currency-free cases below. The
    // lambda's fields are enabled, amount used, optional reported limit and currency.
    auto usage = [](bool enabled, double used, std::optional<double> limit, std::string currency) {
        return std::optional<ClaudeExtraUsage>(ClaudeExtraUsage{enabled, used, limit, std::move(currency)});
    };
    // No card appears for missing usage, for disabled usage, or for enabled usage with nothing
    // spent and a zero budget.
    EXPECT_FALSE(ExtraUsageCardPresenter::present(std::nullopt, 50));
    EXPECT_FALSE(ExtraUsageCardPresenter::present(usage(false, 40, 50, "GBP"), 50));
    EXPECT_FALSE(ExtraUsageCardPresenter::present(usage(true, 0, 50, "EUR"), 0));

    // In EUR with no reported limit there is no bar. The note names the currency and the amount
    // uses the primary text colour.
    const auto euros = ExtraUsageCardPresenter::present(usage(true, 12, std::nullopt, "EUR"), 50);
    ASSERT_TRUE(euros);
    EXPECT_EQ(euros->note, "Extra usage billed in EUR.");
    EXPECT_FALSE(euros->barFraction);
    EXPECT_EQ(euros->colour, Palette::textPrimary);

    const auto nothingSpent = ExtraUsageCardPresenter::present(usage(true, 0, std::nullopt, "GBP"), 50);
    ASSERT_TRUE(nothingSpent);
    EXPECT_EQ(nothingSpent->barFraction, 0.0);
    // A zero spend against a budget of 50 still shows a card with an empty bar. The last five
    // bytes are a space, the two-byte UTF-8 middle dot, a space and "0%".
    EXPECT_EQ(nothingSpent->budgetLine.substr(nothingSpent->budgetLine.size() - 5), "\u00B7 0%");

    // With a zero budget and no limit, the note asks the user to set a budget. With a zero budget
    // and a reported limit of 10, the limit is used instead: 5 / 10 gives 0.5.
    const auto noBudget = ExtraUsageCardPresenter::present(usage(true, 5, std::nullopt, "GBP"), 0);
    ASSERT_TRUE(noBudget);
    EXPECT_EQ(noBudget->note, "Extra usage beyond your plan. Set a budget in Settings to get warned.");
    const auto limitFallback = ExtraUsageCardPresenter::present(usage(true, 5, 10, "GBP"), 0);
    ASSERT_TRUE(limitFallback);
    EXPECT_EQ(limitFallback->barFraction, 0.5);
    // Dollars ignore the pound budget: the reported limit is the cap.
    const auto dollars = ExtraUsageCardPresenter::present(usage(true, 40, 100, "USD"), 50);
    ASSERT_TRUE(dollars);
    EXPECT_EQ(dollars->barFraction, 0.4);

    // The amount reads in the status's tint; the bar is filled with its saturated colour.
    struct Case {
        double used;
        RgbaColour colour;
        RgbaColour barColour;
        double fraction;
        std::string percent;
    };
    // Colour follows the exact fraction while the text is rounded. 40 / 50 = 0.8 is watch, but
    // 39.9 / 50 = 0.798 stays safe although it also prints "80%". At or above the budget the
    // colour is limited. 65 prints "130%", but the bar is capped at 1.
    for (const Case& c : {Case{40, Palette::watchText, Palette::watchFill, 0.8, "80%"},
                          Case{39.9, Palette::safeText, Palette::safeFill, 0.798, "80%"},
                          Case{50, Palette::limitedText, Palette::limitedFill, 1, "100%"},
                          Case{65, Palette::limitedText, Palette::limitedFill, 1, "130%"}}) {
        const auto model = ExtraUsageCardPresenter::present(usage(true, c.used, std::nullopt, "GBP"), 50);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->colour, c.colour) << c.used;
        EXPECT_EQ(model->barColour, c.barColour) << c.used;
        EXPECT_NEAR(*model->barFraction, c.fraction, 1e-9);
        EXPECT_NE(model->budgetLine.find("budget \u00B7 " + c.percent), std::string::npos)
            << model->budgetLine;
        // The used amount always ends with " used", whatever its currency formatting.
        EXPECT_EQ(model->used.substr(model->used.size() - 5), " used");
    }
}

namespace {

// Codex gets seven days of zero tokens, except a single token on the fourth day. Its weekly totals
// 0, 0, 0 and 500,000 feed the trend, and its 12,345.9 daily average prints as "12K". Claude and
// Antigravity sit on the dashboard with no figures, so they exercise the no-history rows.
HistoryCardsInput historyInput() {
    HistoryCardsInput input;
    input.dashboardProviders = {DisplayProvider::codex, DisplayProvider::claude,
                                DisplayProvider::antigravity};
    input.historyProviders = {Provider::codex};
    HistoryCardsInput::ProviderFigures codex;
    for (int day = 1; day <= 7; ++day)
        codex.days.push_back({"2025-03-0" + std::to_string(day), 0});
    codex.days[3].tokens = 1;
    codex.averageDailyTokens = 12'345.9;
    codex.spendThisWeek = "$4.20";
    codex.trend = HistoryLabels::weekTrend(std::vector<std::int64_t>{0, 0, 0, 500'000});
    input.figures.emplace(Provider::codex, codex);
    input.showSpendTracking = true;
    input.spendToday = "$1.20";
    input.spendLast30Days = "$40.00";
    return input;
}

} // namespace

// A 4.6 change rounds to "+5%" but keeps the tertiary colour, while exactly 5 turns watch and -5
// turns safe. So the threshold applies to the unrounded value. -0.3 prints "0%" with no sign but
// keeps the down arrow. A missing or non-finite delta reads "new" with no symbol.
TEST(TrendsCardPresenter, ChangeRoundsButColoursByTheExactValue) {
    struct Case {
        std::optional<double> delta;
        std::string text, symbol;
        RgbaColour colour;
    };
    const Case cases[] = {
        {4.6, "+5%", "arrow.up.right", Palette::textTertiary},
        {5.0, "+5%", "arrow.up.right", Palette::watchText},
        {-5.0, "-5%", "arrow.down.right", Palette::safeText},
        {-0.3, "0%", "arrow.down.right", Palette::textTertiary},
        {0.3, "+0%", "arrow.up.right", Palette::textTertiary},
        {12.4, "+12%", "arrow.up.right", Palette::watchText},
        {std::nullopt, "new", "", Palette::textTertiary},
        {std::numeric_limits<double>::quiet_NaN(), "new", "", Palette::textTertiary},
        {std::numeric_limits<double>::infinity(), "new", "", Palette::textTertiary},
    };
    for (const auto& c : cases) {
        TrendRow row;
        TrendsCardPresenter::change(row, c.delta);
        EXPECT_EQ(row.change, c.text);
        EXPECT_EQ(row.symbol, c.symbol) << c.text;
        EXPECT_EQ(row.changeColour, c.colour) << c.text;
    }
}

TEST(TrendsCardPresenter, RowsInDashboardOrderWithStubsAndNoHistoryRows) {
    // Clearing historyProviders removes the card, even though figures are still present.
    HistoryCardsInput empty = historyInput();
    empty.historyProviders.clear();
    EXPECT_FALSE(TrendsCardPresenter::present(empty));

    const auto model = TrendsCardPresenter::present(historyInput());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Trend \u00B7 this week vs last");
    // There is one row per dashboard provider, in dashboard order. Only Codex has figures, and the
    // other two rows are no-history stubs.
    ASSERT_EQ(model->rows.size(), 3u);
    const TrendRow& codex = model->rows[0];
    EXPECT_EQ(codex.name, "Codex");
    EXPECT_EQ(codex.thisWeek, "500K");
    EXPECT_EQ(codex.change, "new"); // last week below 100,000 tokens
    ASSERT_EQ(codex.sparkline.size(), 4u);
    // The three empty weeks get a minimum height of 2, and the 500K week is the tallest at 20 in
    // the accent colour.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(codex.sparkline[i].height, 2);
    EXPECT_EQ(codex.sparkline[3].height, 20);
    EXPECT_EQ(codex.sparkline[3].colour, Palette::accent);
    EXPECT_TRUE(model->rows[1].noHistory);
    EXPECT_EQ(model->rows[1].name, "Claude Code");
    EXPECT_TRUE(model->rows[2].noHistory);
    // A previous week under 5 % of this one is no comparison either.
    EXPECT_FALSE(HistoryLabels::weekTrend(std::vector<std::int64_t>{0, 0, 120'000, 3'000'000}).deltaPct);
    EXPECT_TRUE(HistoryLabels::weekTrend(std::vector<std::int64_t>{0, 0, 200'000, 3'000'000}).deltaPct);
}

TEST(DailyUsageCardPresenter, ColumnsScaleBarsAndWordTheDays) {
    // Bars scale to the busiest day, so the lone 1-token day reaches the full 36.
    const auto oneToken = DailyUsageCardPresenter::columns(historyInput().figures.at(Provider::codex).days);
    ASSERT_EQ(oneToken.size(), 7u);
    EXPECT_EQ(oneToken[3].barHeight, 36); // the only day, 1 token, at full height
    EXPECT_EQ(oneToken[3].count, "1");
    // A zero day gets a 1-high stub, no count and "no usage" help. The day label is the
    // day-of-month part of the date. The last column is full accent, and the one before it is
    // accent at 0.55 opacity.
    EXPECT_EQ(oneToken[0].barHeight, 1);
    EXPECT_EQ(oneToken[0].count, "");
    EXPECT_EQ(oneToken[0].help, "2025-03-01: no usage");
    EXPECT_EQ(oneToken[0].dayLabel, "01");
    EXPECT_EQ(oneToken[6].barColour, Palette::accent);
    EXPECT_EQ(oneToken[5].barColour, Palette::accent.withOpacity(0.55));

    const auto mixed = DailyUsageCardPresenter::columns({{"2025-03-03", 12'000}, {"2025-03-04", 1'000'000}});
    // 12,000 beside 1,000,000 would scale to under half a unit, but any nonzero day is raised to
    // 3. The help text abbreviates the day's tokens the same way, as "12K tokens".
    EXPECT_EQ(mixed[0].barHeight, 3); // small beside the busiest day, never thinner than 3
    EXPECT_EQ(mixed[0].help, "2025-03-03: 12K tokens");
    EXPECT_EQ(mixed[1].barHeight, 36);
    // A lone zero day has no busiest day to scale against, and it still gets the 1-high stub.
    const auto none = DailyUsageCardPresenter::columns({{"2025-03-04", 0}});
    EXPECT_EQ(none[0].barHeight, 1);
}

TEST(DailyUsageCardPresenter, SpendFootnoteAndNoHistoryRows) {
    // Demo mode does not bring the card back without history providers.
    HistoryCardsInput empty = historyInput();
    empty.historyProviders.clear();
    empty.demoMode = true;
    EXPECT_FALSE(DailyUsageCardPresenter::present(empty));

    HistoryCardsInput input = historyInput();
    input.peakWindow = "14:00\u201318:00";
    // The header spend joins today and the last 30 days. The Codex average is followed by its
    // weekly spend. The peak window becomes the "Most active" line, and the footnote adds the
    // spend sentence because spend tracking is on.
    auto model = DailyUsageCardPresenter::present(input);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title, "Daily usage");
    EXPECT_EQ(model->spend, "Today $1.20 \u00B7 30d $40.00");
    ASSERT_EQ(model->rows.size(), 3u);
    EXPECT_EQ(model->rows[0].average, "avg 12K/day \u00B7 approx $4.20/wk");
    EXPECT_TRUE(model->rows[1].noHistory);
    EXPECT_TRUE(model->rows[2].noHistory);
    EXPECT_EQ(model->rows[2].name, "Google Antigravity");
    EXPECT_EQ(model->mostActive, "Most active 14:00\u201318:00");
    EXPECT_EQ(model->footnote, "This computer's local logs only. Spend is estimated metered cost; on a flat "
                               "plan it's the equivalent value you're getting.");

    // Demo mode drops only the header spend. The row average still carries the weekly spend.
    input.demoMode = true; // no header spend, but the rows keep theirs
    model = DailyUsageCardPresenter::present(input);
    EXPECT_FALSE(model->spend);
    EXPECT_NE(model->rows[0].average.find("/wk"), std::string::npos);

    // With spend tracking off, no spend appears in the header or the rows, and the footnote keeps
    // only its first sentence. Without a peak window there is no "Most active" line.
    input.showSpendTracking = false;
    input.demoMode = false;
    input.peakWindow.reset();
    model = DailyUsageCardPresenter::present(input);
    EXPECT_FALSE(model->spend);
    EXPECT_EQ(model->rows[0].average, "avg 12K/day");
    EXPECT_EQ(model->footnote, "This computer's local logs only.");
    EXPECT_FALSE(model->mostActive);
}
