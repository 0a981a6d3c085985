/*
 * Checks which readings AppState keeps for display, when it adds Claude estimates, how it orders
 * windows and how it scales Claude usage for an effort change. Each case builds its readings at
 * fixed offsets from one instant, writes them to a fresh journal or passes them straight in, and
 * compares the result by reading names. A reading's name is turned into a UUID, and the name is
 * recorded so a result can be mapped back. The fixture also checks that kept readings are the
 * journal's own objects and not copies.
 */
#include "core/App/AppState.h"
#include "core/Platform/Crypto.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Platform/LocalFileStore.h"
#include "support/FakeUsageHistory.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace lumetra;
using lumetra::testing::TempHome;

namespace {

// Fixed instant used as "now" everywhere, so age borders such as 1199/1200 s and 3600/3601 s fall
// exactly where the cases say.
const Date kNow = fromUnixSeconds(1'750'000'000);

// The journal keeps UUIDs only: each reading's id is made from its name, and read back by it.
std::map<std::string, std::string>& nameOf() {
    // Function-local static, so it lives across every test in the binary. nameUUID gives the same
    // id for the same name, so reusing a name rewrites the same entry with the same value.
    static std::map<std::string, std::string> names;
    return names;
}

// A reading named `name`, `ago` seconds before kNow.
UsageSnapshot reading(const char* name, Provider provider, WindowKind window, double ago,
                      std::string source = "", std::optional<std::string> account = std::nullopt) {
    // A negative `ago` dates the reading after kNow; for example, -1 is one second in the future.
    // Every reading resets an hour after kNow. Its window length is 300 minutes for the five-hour
    // window and 10080 (a week) otherwise.
    UsageSnapshot s;
    s.id = Crypto::nameUUID(name);
    nameOf()[s.id] = name;
    s.provider = provider;
    s.windowKind = window;
    s.timestamp = addSeconds(kNow, -ago);
    s.usedPercent = 20;
    s.remainingPercent = 80;
    s.resetAt = addSeconds(kNow, 3600);
    s.windowDurationMins = window == WindowKind::fiveHour ? 300 : 10080;
    s.source = std::move(source);
    s.accountKey = std::move(account);
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

using Change = std::function<void(UsageSnapshot&)>;
// Takes the reading by value, applies one change and returns the copy, so a case can change a
// single field inline.
UsageSnapshot with(UsageSnapshot s, const Change& change) {
    change(s);
    return s;
}

// Estimates carry ids that nameOf never saw, so they are named "estimate-" plus their window.
// Every other reading is mapped back through nameOf. The list's order is kept, so the expected
// vectors check order as well as content.
std::vector<std::string> names(const SnapshotList& list) {
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back(s.source == "claude.transcript" ? "estimate-" + rawString(s.windowKind)
                                                      : nameOf()[s.id]);
    return out;
}

struct WorkingSet : ::testing::Test {
    // Members are built before the constructor body runs, so the directories are created inside
    // the temporary home.
    WorkingSet() { LocalFileStore::ensureDirectories(); }

    // The working set of `journal`, written to a journal of its own.
    std::vector<std::string> run(const std::vector<UsageSnapshot>& journal,
                                 const std::map<Provider, std::string>& keys = {},
                                 std::set<Provider> enabled = {Provider::codex, Provider::claude}) {
        // A new numbered file for each call, so one case never sees the readings an earlier case
        // in the same loop appended.
        SnapshotStore store(home.dataFolder() / ("journal-" + std::to_string(++m_journals) + ".ndjson"));
        for (const auto& s : journal)
            store.append(s);
        AppSettings settings;
        settings.enabledProviders = std::move(enabled);
        const SnapshotList working =
            AppState::workingSnapshots(settings, {}, store, history, kNow, keys, std::nullopt);
        // The journal's readings are referred to where the journal holds them, never copied.
        std::set<const UsageSnapshot*> held;
        // Addresses of the store's own elements. A kept reading passes only if its address is one
        // of these, so a copied reading fails even when its fields are equal.
        for (const auto& s : store.all())
            held.insert(&s);
        for (const auto& s : working)
            EXPECT_TRUE(s.source == "claude.transcript" || held.count(&s)) << nameOf()[s.id] << " is a copy";
        return names(working);
    }
    // Claude's anchors: both windows can be estimated.
    void anchorClaude(std::optional<std::string> account) {
        // Saves an anchor for each window under `account` so both estimates can be produced. The
        // ASSERT returns only from this helper, not from the calling test.
        ClaudeEstimator::Anchor anchor;
        anchor.accountKey = std::move(account);
        anchor.fiveHour = ClaudeEstimator::WindowAnchor{
            30, 0.01, addSeconds(kNow, 3600), 300, addSeconds(kNow, -3000), std::nullopt};
        anchor.sevenDay = ClaudeEstimator::WindowAnchor{
            40, 0.001, addSeconds(kNow, 86400), 10080, addSeconds(kNow, -3000), std::nullopt};
        ASSERT_TRUE(ClaudeEstimator::saveAnchor(anchor));
    }

    TempHome home;
    lumetra::testing::FakeUsageHistory history;

private:
    // Counts calls to run so each call gets its own journal file name.
    int m_journals = 0;
};

using P = Provider;
using W = WindowKind;

} // namespace

// Cases run in order and share one fixture. Each case's expected list gives the surviving names in
// journal order.
TEST_F(WorkingSet, JournalReadingsThatBelong) {
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> journal;
        std::map<Provider, std::string> keys;
        std::vector<std::string> kept;
    };
    // A weekly Codex reading 60 s old that carries a limit id and a source.
    const auto codexLimit = [](const char* name, std::optional<std::string> limit, std::string source) {
        return with(reading(name, P::codex, W::weekly, 60, std::move(source)),
                    [&](UsageSnapshot& s) { s.limitId = limit; });
    };
    // A weekly Codex reading from codex.app-server for account "a" that states whether a five-hour
    // limit exists. The newest such reading decides whether five-hour readings are shown.
    const auto evidence = [](const char* name, double ago, bool hasFiveHour) {
        return with(reading(name, P::codex, W::weekly, ago, "codex.app-server", "a"),
                    [=](UsageSnapshot& s) { s.codexHasFiveHourLimit = hasFiveHour; });
    };
    // Tracing the cases: a reading at ago 0 stays while one at ago -1 is dropped. Grok is dropped
    // because the enabled set holds only Codex and Claude. From codex.app-server, only limit id
    // "codex" or no id survives, while codex.cli keeps any id. The newest evidence at 300 s saying
    // false removes new-5h as well, even though new-5h is newer (60 s).
    const Case cases[] = {
        {"a second after now is left out, now itself stays",
         {reading("future", P::codex, W::fiveHour, -1), reading("now", P::codex, W::fiveHour, 0)},
         {},
         {"now"}},
        {"a provider that is off",
         {reading("grok", P::grok, W::monthly, 60), reading("codex", P::codex, W::fiveHour, 60)},
         {},
         {"codex"}},
        {"no Codex account: only readings without a key",
         {reading("bare", P::codex, W::fiveHour, 60), reading("keyed", P::codex, W::fiveHour, 60, "", "a")},
         {},
         {"bare"}},
        {"a Codex account: only its readings",
         {reading("bare", P::codex, W::fiveHour, 60), reading("mine", P::codex, W::fiveHour, 60, "", "a"),
          reading("other", P::codex, W::fiveHour, 60, "", "b")},
         {{P::codex, "a"}},
         {"mine"}},
        {"Codex limit ids",
         {codexLimit("plan", "codex", "codex.app-server"),
          codexLimit("none", std::nullopt, "codex.app-server"),
          codexLimit("model", "codex_bengalfox", "codex.app-server"),
          codexLimit("elsewhere", "x", "codex.cli")},
         {},
         {"plan", "none", "elsewhere"}},
        {"newest Codex evidence says no five-hour window: all of them go",
         {reading("old-5h", P::codex, W::fiveHour, 9000, "codex.app-server", "a"), evidence("yes", 600, true),
          evidence("no", 300, false), reading("new-5h", P::codex, W::fiveHour, 60, "codex.app-server", "a")},
         {{P::codex, "a"}},
         {"yes", "no"}},
        {"a later evidence brings them back",
         {reading("old-5h", P::codex, W::fiveHour, 9000, "codex.app-server", "a"), evidence("no", 600, false),
          evidence("yes", 300, true)},
         {{P::codex, "a"}},
         {"old-5h", "no", "yes"}},
        {"evidence of another account changes nothing",
         {reading("5h", P::codex, W::fiveHour, 60, "codex.app-server", "a"),
          with(evidence("theirs", 30, false), [](UsageSnapshot& s) { s.accountKey = "b"; })},
         {{P::codex, "a"}},
         {"5h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.journal, c.keys), c.kept);
    }
}

// Checks when Claude's seven-day answer removes the five-hour window. It also checks that
// estimates fill a window only where no fresh live reading covers it.
TEST_F(WorkingSet, ClaudeFiveHourAbsence) {
    // A seven-day Claude reading for account "me" with the five-hour-absent flag. The source
    // defaults to the account endpoint.
    const auto weekly = [](const char* name, double ago, std::optional<bool> absent,
                           std::string source = "claude.oauth") {
        return with(reading(name, P::claude, W::sevenDay, ago, std::move(source), "me"),
                    [=](UsageSnapshot& s) { s.claudeFiveHourLimitAbsent = absent; });
    };
    const auto fiveHour = [](const char* name, double ago, std::string source = "claude.oauth") {
        return reading(name, P::claude, W::fiveHour, ago, std::move(source), "me");
    };
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> journal;
        std::vector<std::string> kept;
    };
    // In the first case the 1500 s old weekly answer says absent, so the 1800 s five-hour reading
    // and its estimate go. Its own age of 1500 s (at least 1200) brings in the seven-day estimate.
    // In the second case a five-hour reading as new as the absent answer keeps both, and both are
    // fresh, so no estimate is added.
    const Case cases[] = {
        // Neither live window is fresh, so both could be estimated: only the seven-day one is.
        {"newest weekly answer: absent",
         {fiveHour("5h", 1800), weekly("7d", 1500, true)},
         {"7d", "estimate-sevenDay"}},
        {"absent, but a five-hour answer of the same time",
         {weekly("7d", 60, true), fiveHour("5h", 60)},
         {"7d", "5h"}},
        {"a newer weekly answer without the flag",
         {weekly("absent", 600, true), weekly("7d", 60, std::nullopt)},
         {"absent", "7d", "estimate-fiveHour"}},
        {"the flag from the status line does not count",
         {fiveHour("5h", 1800), weekly("line", 60, true, "claude.statusline")},
         {"5h", "line", "estimate-fiveHour"}},
        {"no weekly answer", {fiveHour("5h", 60)}, {"5h", "estimate-sevenDay"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The anchor is saved again for each case under the same account key that run passes for
        // Claude.
        anchorClaude("me");
        EXPECT_EQ(run(c.journal, {{P::claude, "me"}}), c.kept);
    }
}

// An estimate is added for a window unless a live reading of that window is under 1200 s old. A
// reading dated after now counts as fresh. Transcript-sourced readings never count as live.
// hideShort drops the five-hour estimate. Estimates come five-hour first, then seven-day.
TEST_F(WorkingSet, AnEstimateStandsInOnlyForALiveReadingTwentyMinutesOld) {
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> kept;
        bool hideShort;
        std::vector<std::string> estimates;
    };
    const auto live = [](const char* name, W window, double ago, std::string source) {
        return reading(name, P::claude, window, ago, std::move(source));
    };
    const Case cases[] = {
        {"no live readings", {}, false, {"estimate-fiveHour", "estimate-sevenDay"}},
        {"status line 1199 s old",
         {live("7d", W::sevenDay, 1199, "claude.statusline")},
         false,
         {"estimate-fiveHour"}},
        {"status line 1200 s old",
         {live("7d", W::sevenDay, 1200, "claude.statusline")},
         false,
         {"estimate-fiveHour", "estimate-sevenDay"}},
        {"account endpoint, fresh five-hour",
         {live("5h", W::fiveHour, 60, "claude.oauth")},
         false,
         {"estimate-sevenDay"}},
        {"dated after now", {live("7d", W::sevenDay, -30, "claude.oauth")}, false, {"estimate-fiveHour"}},
        {"a fresh estimate is not a live reading",
         {live("7d", W::sevenDay, 60, "claude.transcript")},
         false,
         {"estimate-fiveHour", "estimate-sevenDay"}},
        {"five-hour hidden", {}, true, {"estimate-sevenDay"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        anchorClaude(std::nullopt);
        EXPECT_EQ(names(AppState::claudeEstimates(referencesTo(c.kept), history, kNow, c.hideShort)),
                  c.estimates);
    }
}

// The same inputs give equal estimates with two different ids, each a parseable UUID. Moving now
// by one second changes the first id, so the ids depend on the time passed in.
TEST_F(WorkingSet, EstimatesKeepTheirIdsAcrossRuns) {
    anchorClaude(std::nullopt);
    const auto first = AppState::claudeEstimates({}, history, kNow, false);
    const auto again = AppState::claudeEstimates({}, history, kNow, false);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_TRUE(Crypto::parseUUID(first[0].id));
    EXPECT_NE(AppState::claudeEstimates({}, history, addSeconds(kNow, 1), false)[0].id, first[0].id);
}

// Windows are ordered by rank, and equal ranks keep their first appearance. Weekly at 30 s comes
// before seven-day at 10 s because it appears earlier. Monthly comes before unknown.
TEST(WorkingSetWindows, DistinctWindowsInDisplayOrder) {
    struct Case {
        const char* name;
        Provider provider;
        std::vector<std::pair<WindowKind, double>> readings; // window, seconds ago
        std::vector<WindowKind> windows;
    };
    const Case cases[] = {
        {"rank, equal ranks in order of appearance",
         P::codex,
         {{W::weekly, 30}, {W::fiveHour, 20}, {W::sevenDay, 10}},
         {W::fiveHour, W::weekly, W::sevenDay}},
        {"unknown last, monthly before it",
         P::copilot,
         {{W::unknown, 30}, {W::monthly, 20}},
         {W::monthly, W::unknown}},
        {"Grok: only the newest reading's", P::grok, {{W::monthly, 60}, {W::weekly, 10}}, {W::weekly}},
        {"Grok: of equal times the earlier", P::grok, {{W::monthly, 10}, {W::weekly, 10}}, {W::monthly}},
        {"Grok without readings of its own", P::grok, {}, {}},
    };
    for (const auto& c : cases) {
        // A newer reading of another provider never counts.
        std::vector<UsageSnapshot> snaps{reading("other", P::claude, W::sevenDay, 0)};
        for (auto [window, ago] : c.readings)
            snaps.push_back(reading("r", c.provider, window, ago));
        EXPECT_EQ(AppState::distinctWindows(c.provider, snaps), c.windows) << c.name;
    }
}

// The scale is 1.0 unless every condition holds. The provider must be Claude with current settings
// that are not mixed and name an effort. The newest status-line reading must be no older than 3600
// s, not dated after now, and for the same model. Its level must differ, ignoring case, and both
// levels must be in the effort table. The expected 1.6 / 0.75 for max after medium is taken from
// that table.
TEST(WorkingSetEffort, ClaudeEffortScale) {
    // Keeps this fixture-less test inside a temporary home as well.
    TempHome home;
    using Current = ClaudeEstimator::CurrentSettings;
    const auto current = [](std::optional<std::string> effort, std::optional<bool> mixed = std::nullopt) {
        Current c;
        c.modelId = "claude-opus-4-1";
        c.effortLevel = std::move(effort);
        c.isMixed = mixed;
        return std::optional<Current>(c);
    };
    const auto line = [](const char* effort, double ago,
                         std::optional<std::string> model = "claude-opus-4-1") {
        auto s = reading("line", P::claude, W::sevenDay, ago, "claude.statusline");
        s.effortLevel = effort;
        s.modelId = std::move(model);
        return s;
    };
    struct Case {
        const char* name;
        Provider provider;
        std::optional<Current> current;
        std::vector<UsageSnapshot> snaps;
        double scale;
    };
    const Case cases[] = {
        {"not Claude", P::codex, current("max"), {line("medium", 60)}, 1.0},
        {"no current settings", P::claude, std::nullopt, {line("medium", 60)}, 1.0},
        {"mixed", P::claude, current("max", true), {line("medium", 60)}, 1.0},
        {"no current effort", P::claude, current(std::nullopt), {line("medium", 60)}, 1.0},
        {"same level, other case", P::claude, current("HIGH"), {line("high", 60)}, 1.0},
        {"max after medium, from the table", P::claude, current("max"), {line("medium", 60)}, 1.6 / 0.75},
        {"the newest reading decides",
         P::claude,
         current("max"),
         {line("low", 60), line("medium", 30)},
         1.6 / 0.75},
        {"a level the table lacks", P::claude, current("turbo"), {line("medium", 60)}, 1.0},
        {"3600 s old still counts", P::claude, current("max"), {line("medium", 3600)}, 1.6 / 0.75},
        {"3601 s old does not", P::claude, current("max"), {line("medium", 3601)}, 1.0},
        {"another model", P::claude, current("max"), {line("medium", 60, "claude-sonnet-4")}, 1.0},
        {"dated after now", P::claude, current("max"), {line("medium", -60)}, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AppState::claudeEffortScale(c.provider, c.snaps, c.current, kNow), c.scale)
            << c.name;
}
