/*
 * Tests for AccountRegistry, which keeps usage windows for each account under the id
 * "provider:accountKey" and saves them to a JSON file. Each test runs inside a TempHome, so the
 * default file lives under a temporary home. reading() builds snapshots around the fixed instant
 * kNow; mark() and written() show whether a call rewrote the file by planting a marker beforehand.
 * The cases cover which readings qualify, which window of each kind is kept, when the file is
 * rewritten, reloading after a restart, loading damaged files, pruning and reset.
 */
#include "core/Accounts/AccountRegistry.h"
#include "core/Platform/Files.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;

namespace {

// Every time in these tests is relative to this instant. ago() subtracts seconds from it, so
// ago(-1) is one second after kNow.
const Date kNow = fromReferenceSeconds(790'000'000);

Date ago(double seconds) {
    return addSeconds(kNow, -seconds);
}

// By default a qualifying reading: taken at kNow, high confidence, resetting an hour after kNow,
// account "acct-1". remainingPercent is 100 minus used, and any provider other than codex gets the
// "claude.oauth" source.
UsageSnapshot reading(Provider provider, WindowKind kind, double used, Date at = kNow,
                      const std::string& key = "acct-1") {
    UsageSnapshot s;
    s.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    s.provider = provider;
    s.timestamp = at;
    s.windowKind = kind;
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.resetAt = addSeconds(kNow, 3600);
    s.accountKey = key;
    s.source = provider == Provider::codex ? "codex.app-server" : "claude.oauth";
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

// A mark that no save produces: while it stays, nothing has written the file.
const char* const kUntouched = "[ ]";
// The ASSERT inside this helper ends only mark itself, not the calling test.
void mark(const std::filesystem::path& file) {
    ASSERT_TRUE(Files::writeAtomic(file, kUntouched));
}
// Compares the whole file text, so any save counts as written.
bool written(const std::filesystem::path& file) {
    return readText(file) != kUntouched;
}

} // namespace

TEST(RememberedWindow, ResetState) {
    struct Case {
        std::optional<Date> resetAt;
        RememberedResetState expected;
    } cases[] = {
        {addSeconds(kNow, 2460), RememberedResetState::expected(addSeconds(kNow, 2460))},
        {ago(1), RememberedResetState::elapsed(ago(1))},
        {kNow, RememberedResetState::elapsed(kNow)},
        {std::nullopt, RememberedResetState::unknown()},
    };
    // A reset one second ago or exactly at kNow is already elapsed; only a later time is expected,
    // and no time at all is unknown.
    for (const auto& c : cases)
        EXPECT_EQ((RememberedWindow{WindowKind::fiveHour, 10, c.resetAt}.resetState(kNow)), c.expected);
}

TEST(AccountRegistry, OnlyFreshVerifiedAccountReadingsQualify) {
    using Edit = std::function<void(UsageSnapshot&)>;
    struct Case {
        const char* name;
        Provider provider;
        WindowKind kind;
        Edit edit;
        bool qualifies;
    } cases[] = {
        {"claude five-hour", Provider::claude, WindowKind::fiveHour, nullptr, true},
        {"exactly 600 s old", Provider::claude, WindowKind::fiveHour, [](auto& s) { s.timestamp = ago(600); },
         true},
        {"601 s old", Provider::claude, WindowKind::fiveHour, [](auto& s) { s.timestamp = ago(601); }, false},
        {"after now", Provider::claude, WindowKind::fiveHour, [](auto& s) { s.timestamp = ago(-1); }, false},
        {"no reset time", Provider::claude, WindowKind::fiveHour, [](auto& s) { s.resetAt.reset(); }, false},
        {"no account key", Provider::claude, WindowKind::fiveHour, [](auto& s) { s.accountKey.reset(); },
         false},
        {"other account", Provider::claude, WindowKind::fiveHour, [](auto& s) { s.accountKey = "acct-2"; },
         false},
        {"other provider", Provider::claude, WindowKind::fiveHour,
         [](auto& s) { s.provider = Provider::codex; }, false},
        {"medium confidence", Provider::claude, WindowKind::fiveHour,
         [](auto& s) { s.sourceConfidence = SourceConfidence::medium; }, false},
        {"status-line bridge", Provider::claude, WindowKind::fiveHour,
         [](auto& s) { s.source = "claude.statusline"; }, false},
        {"transcript estimate", Provider::claude, WindowKind::fiveHour,
         [](auto& s) { s.source = "claude.estimate"; }, false},
        {"claude weekly", Provider::claude, WindowKind::weekly, nullptr, false},
        {"claude seven-day", Provider::claude, WindowKind::sevenDay, nullptr, true},
        {"claude matching limit", Provider::claude, WindowKind::sevenDay,
         [](auto& s) { s.limitId = "claude-sevenDay"; }, true},
        {"claude five-hour naming seven-day", Provider::claude, WindowKind::fiveHour,
         [](auto& s) { s.limitId = "claude-sevenDay"; }, false},
        {"codex weekly", Provider::codex, WindowKind::weekly, nullptr, true},
        {"codex limit codex", Provider::codex, WindowKind::fiveHour, [](auto& s) { s.limitId = "codex"; },
         true},
        {"codex other limit", Provider::codex, WindowKind::fiveHour,
         [](auto& s) { s.limitId = "codex_other"; }, false},
        {"codex with claude source", Provider::codex, WindowKind::fiveHour,
         [](auto& s) { s.source = "claude.oauth"; }, true},
        {"grok", Provider::grok, WindowKind::monthly, [](auto& s) { s.source = "grok.billing"; }, false},
    };
    // Each case makes one change to a qualifying reading. The edges: 600 s old still qualifies,
    // 601 s does not, and a future timestamp does not. Claude's weekly kind fails where its
    // seven-day kind passes. A limit id passes only when it matches the reading, as
    // "claude-sevenDay" on seven-day or "codex". A codex reading with a claude source still
    // qualifies.
    for (const auto& c : cases) {
        // A new home for each case, so the file's existence shows whether this case alone wrote
        // it.
        TempHome home;
        AccountRegistry registry;
        auto s = reading(c.provider, c.kind, 40);
        if (c.edit)
            c.edit(s);
        registry.record(c.provider, "acct-1", "Pro", {s}, kNow);
        EXPECT_EQ(registry.accounts().size(), c.qualifies ? 1u : 0u) << c.name;
        EXPECT_EQ(Files::exists(registry.url()), c.qualifies) << c.name;
    }
}

// For each kind, the newest reading is kept; between equal timestamps the first one given wins.
// Windows come out in kind order, not in the order given.
TEST(AccountRegistry, KeepsTheNewestReadingOfEachKindInKindOrder) {
    TempHome home;
    AccountRegistry registry;
    auto first = reading(Provider::codex, WindowKind::fiveHour, 10, ago(100));
    auto tie = reading(Provider::codex, WindowKind::fiveHour, 11, ago(100));
    auto older = reading(Provider::codex, WindowKind::weekly, 30, ago(300));
    auto newer = reading(Provider::codex, WindowKind::weekly, 31, ago(50));
    registry.record(Provider::codex, "acct-1", "Plus", {older, first, tie, newer}, kNow);

    const auto& account = registry.accounts().at("codex:acct-1");
    ASSERT_EQ(account.windows.size(), 2u);
    EXPECT_EQ(account.windows[0].windowKind, WindowKind::fiveHour);
    EXPECT_EQ(account.windows[0].usedPercent, 10) << "equal timestamps: the first given wins";
    EXPECT_EQ(account.windows[1].windowKind, WindowKind::weekly);
    EXPECT_EQ(account.windows[1].usedPercent, 31);
    // lastSeen is the newest kept reading, ago(50), not the kNow passed to record.
    EXPECT_EQ(account.lastSeen, ago(50));
    EXPECT_EQ(account.verifiedObservation, true);
    EXPECT_EQ(account.id(), "codex:acct-1");

    // A later record with only a five-hour reading drops the weekly window, and is written.
    mark(registry.url());
    // A record replaces the account's windows, so the weekly window is gone.
    registry.record(Provider::codex, "acct-1", "Plus",
                    {reading(Provider::codex, WindowKind::fiveHour, 10, kNow)}, kNow);
    EXPECT_EQ(registry.accounts().at("codex:acct-1").windows.size(), 1u);
    EXPECT_TRUE(written(registry.url()));

    // Nothing qualifying changes nothing, not even lastSeen.
    mark(registry.url());
    // An empty list of snapshots at kNow+60 leaves lastSeen at kNow.
    registry.record(Provider::codex, "acct-1", "Plus", std::vector<UsageSnapshot>{}, addSeconds(kNow, 60));
    EXPECT_EQ(registry.accounts().at("codex:acct-1").lastSeen, kNow);
    EXPECT_FALSE(written(registry.url()));
}

TEST(AccountRegistry, WritesOnlyChangesOrEverySixHours) {
    TempHome home;
    AccountRegistry registry;
    // This overload takes windows directly, without checking whether readings qualify.
    const std::vector<RememberedWindow> windows{{WindowKind::fiveHour, 20, addSeconds(kNow, 7200)}};
    registry.record(Provider::claude, "k", "Max", windows, kNow);
    ASSERT_TRUE(Files::exists(registry.url()));

    struct Step {
        double after; // seconds after kNow
        std::string label;
        double used;
        bool writes;
    } steps[] = {
        {3600, "Max", 20, false},     // only lastSeen moved
        {21599, "Max", 20, false},    // still under 6 h after the written lastSeen
        {21600, "Max", 20, true},     // 6 h: carries the newer lastSeen
        {21700, "Max 20x", 20, true}, // label changed
        {21800, "Max 20x", 25, true}, // window value changed
        {100, "Max 20x", 25, false},  // older than the persisted lastSeen
    };
    // The six-hour limit is 21600 s and counts from the lastSeen last written. Steps 3600 and
    // 21599 write nothing, so the file still holds kNow and 21600 rewrites it. The step at 100 s
    // comes after one at 21800 and writes nothing.
    for (const auto& step : steps) {
        mark(registry.url());
        const Date at = addSeconds(kNow, step.after);
        registry.record(Provider::claude, "k", step.label,
                        {{WindowKind::fiveHour, step.used, addSeconds(kNow, 7200)}}, at);
        EXPECT_EQ(written(registry.url()), step.writes) << step.after << " " << step.label;
        // In memory, lastSeen follows every record, even backwards in time.
        EXPECT_EQ(registry.accounts().at("claude:k").lastSeen, at) << "memory always moves";
    }
}

TEST(AccountRegistry, SurvivesARestartAndListsInactiveAccounts) {
    TempHome home;
    // A fractional reset time checks that the file keeps fractions exactly.
    const Date reset = fromReferenceSeconds(790'012'345.678);
    {
        // This registry is destroyed at the end of the block, before second loads the file.
        AccountRegistry registry;
        registry.record(Provider::claude, "work", "Team / work", {{WindowKind::fiveHour, 33.3, reset}},
                        ago(50));
        registry.record(Provider::claude, "home", "Pro", {{WindowKind::sevenDay, 70, std::nullopt}}, ago(10));
        registry.record(Provider::claude, "active", "Max", {{WindowKind::fiveHour, 5, reset}}, kNow);
        registry.record(Provider::codex, "other", "Plus", {{WindowKind::weekly, 1, reset}}, kNow);
    }
    // The file stores the slash in the label escaped as "\/".
    EXPECT_NE(readText(AccountRegistry::defaultURL()).find(R"("Team \/ work")"), std::string::npos);

    AccountRegistry second;
    // The other claude accounts besides "active", newest lastSeen first: home at ago(10), then
    // work at ago(50).
    auto inactive = second.inactive(Provider::claude, "active");
    ASSERT_EQ(inactive.size(), 2u);
    EXPECT_EQ(inactive[0].accountKey, "home") << "newest first";
    EXPECT_EQ(inactive[1].accountKey, "work");
    EXPECT_EQ(inactive[1].label, "Team / work");
    EXPECT_EQ(inactive[1].windows, (std::vector<RememberedWindow>{{WindowKind::fiveHour, 33.3, reset}}));
    EXPECT_EQ(inactive[1].lastSeen, ago(50));

    // With no account excluded, all three claude accounts are listed. Codex has only the excluded
    // one, and grok has none.
    EXPECT_EQ(second.inactive(Provider::claude, std::nullopt).size(), 3u);
    EXPECT_EQ(second.inactive(Provider::codex, "other").size(), 0u);
    EXPECT_EQ(second.inactive(Provider::grok, std::nullopt).size(), 0u);

    // Unchanged after the restart: nothing to write within six hours.
    mark(second.url());
    // The values are unchanged and lastSeen moves by only 10 s, far under six hours.
    second.record(Provider::claude, "work", "Team / work", {{WindowKind::fiveHour, 33.3, reset}}, ago(40));
    EXPECT_FALSE(written(second.url()));
}

// A registry on a file of its own writes that file only: the application's data folder stays unmade.
TEST(AccountRegistry, ARegistryElsewhereLeavesTheDataFolderAlone) {
    TempHome home;
    const auto file = home.path() / "elsewhere" / "accounts.json";
    std::filesystem::create_directories(file.parent_path());
    const RememberedWindow window{WindowKind::fiveHour, 100, addSeconds(kNow, 2460)};
    // Two separate registries on the same file: the second reads back what the first wrote.
    AccountRegistry(file).record(Provider::claude, "remembered", "Claude account", {window}, kNow);

    EXPECT_EQ(AccountRegistry(file).inactive(Provider::claude, "active").at(0).windows,
              std::vector<RememberedWindow>{window});
    EXPECT_FALSE(std::filesystem::exists(home.dataFolder()));
}

TEST(AccountRegistry, LoadingSkipsEntriesItCannotRead) {
    // good carries verifiedObservation; legacy lacks it and has no windows.
    const std::string good =
        R"({"provider":"claude","accountKey":"a","label":"A","windows":[{"windowKind":"fiveHour","usedPercent":4,"resetAt":790000100}],"lastSeen":790000000,"verifiedObservation":true})";
    const std::string legacy =
        R"({"provider":"codex","accountKey":"b","label":"B","windows":[],"lastSeen":789999000})";
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> ids;
    } cases[] = {
        {"all good", "[" + good + "," + legacy + "]", {"claude:a", "codex:b"}},
        {"unknown provider",
         "[" + good + R"(,{"provider":"gemini","accountKey":"c","label":"C","windows":[],"lastSeen":1}])",
         {"claude:a"}},
        {"unknown window kind",
         "[" + legacy +
             R"(,{"provider":"claude","accountKey":"c","label":"C","windows":[{"windowKind":"daily","usedPercent":1}],"lastSeen":1}])",
         {"codex:b"}},
        {"date as text",
         "[" + good +
             R"(,{"provider":"claude","accountKey":"c","label":"C","windows":[],"lastSeen":"2026-01-01"}])",
         {"claude:a"}},
        {"missing label",
         "[" + good + R"(,{"provider":"claude","accountKey":"c","windows":[],"lastSeen":1}])",
         {"claude:a"}},
        {"not an object", "[" + good + ",42]", {"claude:a"}},
        {"not an array", good, {}},
        {"not JSON", "[" + good, {}},
    };
    // Entries that cannot be read are dropped one at a time. A file that is not a JSON array loses
    // every entry. The ids are expected in the order accounts() yields them.
    for (const auto& c : cases) {
        TempHome home;
        home.write(".local/share/Lumetra/accounts.json", c.file);
        AccountRegistry registry;
        std::vector<std::string> ids;
        for (const auto& [id, account] : registry.accounts())
            ids.push_back(id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }

    TempHome home;
    home.write(".local/share/Lumetra/accounts.json", "[" + legacy + "]");
    AccountRegistry registry;
    // An entry without verifiedObservation loads with it unset.
    EXPECT_EQ(registry.accounts().at("codex:b").verifiedObservation, std::nullopt);
    EXPECT_TRUE(registry.inactive(Provider::codex, std::nullopt).empty())
        << "unverified entries are not offered";
    mark(registry.url());
    // A record with no windows, at the same lastSeen, still rewrites the entry and marks it
    // verified.
    registry.record(Provider::codex, "b", "B", std::vector<RememberedWindow>{},
                    fromReferenceSeconds(789999000));
    EXPECT_TRUE(written(registry.url())) << "an unverified entry is always rewritten";
    EXPECT_EQ(registry.accounts().at("codex:b").verifiedObservation, true);
}

TEST(AccountRegistry, PruneAndReset) {
    TempHome home;
    AccountRegistry registry;
    registry.record(Provider::claude, "edge", "E", std::vector<RememberedWindow>{}, ago(14 * 86400));
    registry.record(Provider::claude, "old", "O", std::vector<RememberedWindow>{}, ago(14 * 86400 + 1));
    registry.record(Provider::codex, "new", "N", std::vector<RememberedWindow>{}, kNow);

    // 14 days is 1209600 s: an entry exactly that old stays, and one a second older goes.
    registry.prune(14, kNow);
    EXPECT_EQ(registry.accounts().size(), 2u);
    EXPECT_FALSE(registry.accounts().count("claude:old"));
    EXPECT_TRUE(registry.accounts().count("claude:edge")) << "exactly at the cutoff is kept";
    // A new registry reads the file, so the pruned list was saved.
    EXPECT_EQ(AccountRegistry().accounts().size(), 2u) << "the pruned file was written";

    mark(registry.url());
    registry.prune(14, kNow);
    EXPECT_FALSE(written(registry.url())) << "nothing to drop, nothing written";

    // Reset writes an empty array and clears memory.
    EXPECT_TRUE(registry.reset());
    EXPECT_EQ(readText(registry.url()), "[]");
    EXPECT_TRUE(registry.accounts().empty());
    EXPECT_TRUE(AccountRegistry().accounts().empty());

    // A failed reset keeps what is remembered.
    registry.record(Provider::codex, "new", "N", std::vector<RememberedWindow>{}, kNow);
    // A folder in place of the file makes the write fail; reset then returns false and keeps the
    // account in memory.
    std::filesystem::remove(registry.url());
    std::filesystem::create_directories(registry.url() / "blocker");
    EXPECT_FALSE(registry.reset());
    EXPECT_EQ(registry.accounts().size(), 1u);
}
