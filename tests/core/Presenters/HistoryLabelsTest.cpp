/*
 * Checks the HistoryLabels functions that turn snapshots, Antigravity readings and usage history
 * into freshness words, week trends, peak windows, spend strings and Claude extra usage.
 * CodexHistory writes one Codex session log into a temporary home and refreshes a UsageHistory
 * over it in UTC. HistoryLabels::figures then condenses that history at the fixed kNow, and the
 * spend, token, trend and peak functions read only those figures. Most tests are tables of inputs
 * with the exact string, number or nullopt each call must return.
 */
#include "core/Presenters/HistoryLabels.h"
#include "core/Forecasting/UsageHistory.h"
#include "core/Utilities/JSONLines.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

// Dereferences the parsed optional without a check, so only well-formed literal timestamps may be
// passed.
Date utc(const std::string& text) {
    return *JSONLines::parseDate(text);
}

// One fixed clock for every case, so snapshot ages and the today, week and 30-day windows come out
// the same on each run.
const Date kNow = utc("2026-06-30T12:00:00Z");

// A UTC history over one Codex session log; every event's input tokens cost 1.25 dollars a million.
class CodexHistory {
public:
    // Each event becomes one Codex log line with the token count in both numeric fields, and an
    // empty list writes an empty log. The refresh at the end runs synchronously, so the history is
    // loaded when the constructor returns.
    explicit CodexHistory(const std::vector<std::pair<Date, std::int64_t>>& events = {}) {
        std::string text;
        for (const auto& [at, tokens] : events)
            text += codexLine(at, tokens, tokens);
        const fs::path file = m_home.path() / ".codex/sessions/s.jsonl";
        // The folders are created first because an ofstream does not create missing parent
        // directories.
        fs::create_directories(file.parent_path());
        // Binary mode writes the lines byte for byte, with no newline translation on any platform.
        std::ofstream(file, std::ios::binary) << text;
        UsageHistory::Options options;
        // Pinning the zone to UTC keeps day and hour boundaries from depending on the machine
        // running the tests.
        options.timeZone = [] { return std::string("UTC"); };
        m_history = std::make_shared<UsageHistory>(m_home.dataFolder(), m_home.path(), options);
        m_history->refreshSync({Provider::codex});
    }
    const UsageHistory& operator*() const { return *m_history; }

private:
    TempHome m_home;
    // Declared after m_home, so it is destroyed first, before the temporary home and its log are
    // removed.
    std::shared_ptr<UsageHistory> m_history;
};

// A snapshot taken ageSeconds before kNow; for example, an age of 1200 gives a timestamp twenty
// minutes old.
UsageSnapshot reading(Provider provider, double ageSeconds, std::string source = "") {
    UsageSnapshot snapshot;
    snapshot.provider = provider;
    snapshot.timestamp = addSeconds(kNow, -ageSeconds);
    snapshot.source = std::move(source);
    return snapshot;
}

} // namespace

// The table fixes these rules. Claude status-line readings are live, but oauth at 1200 s already
// reads "synced 20m ago", and transcript readings alone give "estimated". Codex is live at 119 s
// and "as of 2m ago" at 150 s. Grok is still live at 30 minutes, while Copilot is not at 35. A
// health error prefixes "stale · " to the age text.
TEST(HistoryLabels, FreshnessByProviderAgeAndHealth) {
    struct Case {
        const char* what;
        Provider provider;
        SnapshotList snapshots;
        bool healthError = false;
        bool unavailable = false;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"claude status line 30 s",
         Provider::claude,
         {reading(Provider::claude, 30, "claude.statusline")},
         false,
         false,
         "live"},
        {"claude live but unhealthy",
         Provider::claude,
         {reading(Provider::claude, 30, "claude.statusline")},
         true,
         false,
         "stale · synced <1m ago"},
        {"claude oauth at the bound",
         Provider::claude,
         {reading(Provider::claude, 1200, "claude.oauth")},
         false,
         false,
         "synced 20m ago"},
        {"claude newest live source wins over an older one",
         Provider::claude,
         {reading(Provider::claude, 3000, "claude.oauth"), reading(Provider::claude, 60, "claude.statusline"),
          reading(Provider::claude, 5, "claude.transcript")},
         false,
         false,
         "live"},
        {"claude estimates only",
         Provider::claude,
         {reading(Provider::claude, 5, "claude.transcript")},
         false,
         false,
         "estimated"},
        {"claude without readings",
         Provider::claude,
         {reading(Provider::codex, 5)},
         false,
         false,
         std::nullopt},
        {"codex 150 s", Provider::codex, {reading(Provider::codex, 150)}, false, false, "as of 2m ago"},
        {"codex 119 s", Provider::codex, {reading(Provider::codex, 119)}, false, false, "live"},
        {"codex newest reading counts",
         Provider::codex,
         {reading(Provider::codex, 900), reading(Provider::codex, 30)},
         false,
         false,
         "live"},
        {"codex unhealthy",
         Provider::codex,
         {reading(Provider::codex, 30)},
         true,
         false,
         "stale · as of <1m ago"},
        {"grok 30 min", Provider::grok, {reading(Provider::grok, 1800)}, false, false, "live"},
        {"copilot 35 min",
         Provider::copilot,
         {reading(Provider::copilot, 2100)},
         false,
         false,
         "as of 35m ago"},
        {"copilot with a quota reason",
         Provider::copilot,
         {reading(Provider::copilot, 10)},
         false,
         true,
         std::nullopt},
        {"grok without readings", Provider::grok, {}, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The fields are, in order: demo flag, unavailable, health error, the snapshot list by
        // pointer and the clock. The pointer stays valid because cases outlives the loop.
        HistoryLabels::Freshness input{false, c.unavailable, c.healthError, &c.snapshots, kNow};
        EXPECT_EQ(HistoryLabels::freshnessLabel(c.provider, input), c.expected) << c.what;
    }
    // Demo mode answers before anything else, even with a quota reason.
    const SnapshotList none;
    EXPECT_EQ(HistoryLabels::freshnessLabel(Provider::grok, {true, true, true, &none, kNow}), "demo");
}

TEST(HistoryLabels, AntigravityFreshness) {
    using Bucket = AntigravityUsage::Bucket;
    // Builds a current reading with one Gemini five-hour bucket at 0.5, whose reset time is the
    // only thing that varies.
    const auto reading = [](std::optional<Date> reset) {
        return AntigravityUsage::current({{"Gemini", {Bucket{Bucket::Window::fiveHour, 0.5, reset}}}});
    };
    const Date fetched = addSeconds(kNow, -60);
    struct Case {
        const char* what;
        AntigravityUsage usage;
        std::optional<Date> fetchedAt;
        Date at;
        std::string expected;
    };
    // A reset one second in the past closes the only window, so the label waits for a refresh,
    // while an unknown reset counts as open. With open windows, 60 s after the fetch is live and
    // exactly 360 s is already "as of 6m ago".
    const std::vector<Case> cases = {
        {"unavailable", AntigravityUsage::unavailable("no tool"), fetched, kNow, "unavailable"},
        {"loading", AntigravityUsage::loading(), fetched, kNow, "checking"},
        {"every window reset", reading(addSeconds(kNow, -1)), fetched, kNow, "awaiting refresh"},
        {"never fetched", reading(std::nullopt), std::nullopt, kNow, "awaiting refresh"},
        {"a minute old", reading(addSeconds(kNow, 3600)), fetched, kNow, "live"},
        {"unknown reset counts as open", reading(std::nullopt), fetched, kNow, "live"},
        {"exactly 360 s", reading(addSeconds(kNow, 3600)), fetched, addSeconds(fetched, 360), "as of 6m ago"},
    };
    // c.at is passed as the current time, so the last case moves the clock rather than the fetch
    // time.
    for (const auto& c : cases)
        EXPECT_EQ(HistoryLabels::antigravityFreshnessLabel(c.usage, c.fetchedAt, false, c.at), c.expected)
            << c.what;
}

TEST(HistoryLabels, WeekTrendDeltaNeedsAComparablePreviousWeek) {
    struct Case {
        std::vector<std::int64_t> weeks;
        std::int64_t thisWeek;
        std::optional<double> delta;
    };
    // Worked deltas: (3,000,000 − 150,000) / 150,000 = 19, so +1900 %. A previous 100,000 is under
    // 5 % of 3,000,000 and gives none. (150,000 − 200,000) / 200,000 gives −25 %.
    const std::vector<Case> cases = {
        {{}, 0, std::nullopt},
        {{500000}, 500000, std::nullopt},
        {{0, 0, 100000, 3000000}, 3000000, std::nullopt}, // below 5 % of this week
        {{0, 0, 150000, 3000000}, 3000000, 1900},         // exactly 5 %
        {{0, 0, 99999, 99999}, 99999, std::nullopt},      // too small to compare
        {{0, 0, 200000, 150000}, 150000, -25},
    };
    for (const auto& c : cases) {
        const auto trend = HistoryLabels::weekTrend(c.weeks);
        EXPECT_EQ(trend.thisWeek, c.thisWeek);
        EXPECT_EQ(trend.weeks, c.weeks);
        // ASSERT ends the case before a missing delta could be dereferenced below.
        ASSERT_EQ(trend.deltaPct.has_value(), c.delta.has_value()) << ::testing::PrintToString(c.weeks);
        if (c.delta) {
            EXPECT_NEAR(*trend.deltaPct, *c.delta, 1e-9);
        }
    }
}

TEST(HistoryLabels, PeakWindowText) {
    EXPECT_EQ(HistoryLabels::peakWindowText(std::nullopt), std::nullopt);
    // Hours are zero-padded to two digits and joined by an en dash.
    EXPECT_EQ(HistoryLabels::peakWindowText(std::pair(9, 13)), "09:00–13:00");
    // The busiest block never wraps past midnight; the last one ends at 24, read as 00.
    EXPECT_EQ(HistoryLabels::peakWindowText(std::pair(20, 24)), "20:00–00:00");

    // Events at 21:30 and 23:30 UTC both fall in the 20 to 24 block, which reads "20:00–00:00".
    const CodexHistory history({{utc("2026-06-29T21:30:00Z"), 1000}, {utc("2026-06-29T23:30:00Z"), 1000}});
    const auto figures = HistoryLabels::figures({Provider::codex, Provider::claude}, *history, kNow);
    EXPECT_EQ(HistoryLabels::peakUsageWindowLabel({Provider::codex}, figures), "20:00–00:00");
    // Claude has no events in the log, so it has no peak window.
    EXPECT_EQ(HistoryLabels::peakUsageWindowLabel({Provider::claude}, figures), std::nullopt);
}

// Demo spend ignores the empty figures and prints fixed amounts. The second Spend flag turns
// dollars into pounds, here at 8.69 / 11 = 0.79, so $146 becomes £115.
TEST(HistoryLabels, DemoSpendIsFixedAndConverted) {
    const HistoryLabels::HistoryFigures empty;
    const HistoryLabels::Spend dollars{true, false, {Provider::codex, Provider::claude}};
    const HistoryLabels::Spend pounds{true, true, {Provider::codex, Provider::claude}};
    EXPECT_EQ(HistoryLabels::spendThisWeek(Provider::codex, dollars, empty), "$11.00");
    EXPECT_EQ(HistoryLabels::spendThisWeek(Provider::claude, dollars, empty), "$23.00");
    EXPECT_EQ(HistoryLabels::spendTodayTotal(dollars, empty), "$4.00");
    EXPECT_EQ(HistoryLabels::spendLast30DaysTotal(dollars, empty), "$146");
    EXPECT_EQ(HistoryLabels::spendThisWeek(Provider::codex, pounds, empty), "£8.69");
    EXPECT_EQ(HistoryLabels::spendLast30DaysTotal(pounds, empty), "£115");
}

TEST(HistoryLabels, SpendAndTokensFromHistory) {
    // 800,000 input tokens cost one dollar.
    const CodexHistory history({{utc("2026-06-30T01:00:00Z"), 800000},    // today
                                {utc("2026-06-29T23:00:00Z"), 1600000},   // yesterday, within the week
                                {utc("2026-06-20T12:00:00Z"), 2400000},   // within 30 days
                                {utc("2026-05-01T12:00:00Z"), 8000000}}); // older
    const HistoryLabels::Spend spend{false, false, {Provider::codex, Provider::claude}};
    const auto figures = HistoryLabels::figures({Provider::codex, Provider::claude}, *history, kNow);
    // Traced from the history: today is 800,000 tokens, so $1.00. The week adds 1,600,000 for
    // $3.00, and 30 days add 2,400,000 for $6.00. The 8,000,000-token event is outside every
    // window.
    EXPECT_EQ(HistoryLabels::spendTodayTotal(spend, figures), "$1.00");
    EXPECT_EQ(HistoryLabels::spendThisWeek(Provider::codex, spend, figures), "$3.00");
    EXPECT_EQ(HistoryLabels::spendLast30DaysTotal(spend, figures), "$6.00");
    // Claude has no log, so its week reads "$0.00" rather than nothing.
    EXPECT_EQ(HistoryLabels::spendThisWeek(Provider::claude, spend, figures), "$0.00");

    // Only Codex has history, so Claude is left out even though it is passed first.
    EXPECT_EQ(HistoryLabels::dashboardHistoryProviders({Provider::claude, Provider::codex}, figures),
              std::vector<Provider>{Provider::codex});
    EXPECT_DOUBLE_EQ(HistoryLabels::avgDailyTokens(Provider::codex, false, figures), 1200000);
    EXPECT_GT(HistoryLabels::avgDailyTokens(Provider::codex, true, figures), 0);
    const auto trend = HistoryLabels::weekTrend(Provider::codex, figures);
    EXPECT_EQ(trend.weeks.size(), 4u);
    // This week's bucket holds today's and yesterday's events: 800,000 + 1,600,000 = 2,400,000.
    EXPECT_EQ(trend.thisWeek, 2400000);
}

// The extra usage comes back only with the first flag false, the second true, and the third
// argument equal to the fourth. A used amount of 13 against 12.5 already gives nullopt.
TEST(HistoryLabels, ClaudeExtraUsageOnlyWhileTheProviderStillReportsIt) {
    const ClaudeExtraUsage usage{true, 12.5, 50, "USD"};
    ClaudeExtraUsage other = usage;
    other.usedAmount = 13;
    EXPECT_EQ(HistoryLabels::claudeExtraUsage(false, true, usage, usage), usage);
    EXPECT_EQ(HistoryLabels::claudeExtraUsage(false, true, other, usage), std::nullopt);
    EXPECT_EQ(HistoryLabels::claudeExtraUsage(false, true, std::nullopt, usage), std::nullopt);
    EXPECT_EQ(HistoryLabels::claudeExtraUsage(true, true, usage, usage), std::nullopt);
    EXPECT_EQ(HistoryLabels::claudeExtraUsage(false, false, usage, usage), std::nullopt);
}
