/*
 * Tests RememberedAccountTracking. recordActiveAccounts takes an AccountRegistry kept in a JSON
 * file, the settings, current readings and a lookup of who is signed in, and returns the other
 * remembered accounts to list. The tests check that demo mode bypasses the registry, the order in
 * which accounts are listed, filtering by enabled providers, forgetting after fourteen days, and
 * that publish reports only real changes. The helpers build five-hour readings tagged with an
 * account key, and a lookup over a map the test edits between calls. Claude label wording and a
 * system identity with no Claude reader are checked last.
 */
#include "core/App/RememberedAccountTracking.h"
#include "core/Platform/Files.h"
#include "support/Readings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumetra;
using namespace lumetra::RememberedAccountTracking;
using lumetra::testing::readText;
using lumetra::testing::TempHome;

namespace {

const Date kStart = fromUnixSeconds(1'760'000'000);
constexpr double kDay = 86400;

// Builds a five-hour reading taken at `at` that resets an hour later and carries the account key.
// The source string is chosen by provider, and used defaults to 30 percent.
UsageSnapshot fresh(Provider provider, const std::string& key, Date at, double used = 30) {
    return lumetra::testing::Reading(provider, WindowKind::fiveHour)
        .at(at)
        .used(used)
        .resets(addSeconds(at, 3600))
        .account(key)
        .source(provider == Provider::codex ? "codex.app-server" : "claude.oauth");
}

// Who is signed in, as the test says.
struct SignIns {
    std::map<Provider, std::string> keys;
    IdentityLookup lookup() const {
        // The lookup captures this, so the SignIns must outlive it, and later edits to keys change
        // what it answers. Each label is the key plus " label", which the test later checks.
        return [this](Provider provider) -> std::optional<ActiveAccount> {
            const auto found = keys.find(provider);
            if (found == keys.end())
                return std::nullopt;
            return ActiveAccount{found->second, found->second + " label"};
        };
    }
};

std::vector<std::string> ids(const std::vector<RememberedAccount>& accounts) {
    std::vector<std::string> out;
    for (const auto& a : accounts)
        out.push_back(a.id());
    return out;
}

} // namespace

TEST(RememberedAccountTracking, DemoModeShowsOnlyTheDemoAccountAndLeavesTheRegistryAlone) {
    TempHome home;
    const auto file = home.path() / "accounts.json";
    ASSERT_TRUE(Files::writeAtomic(file, "[ ]"));
    AccountRegistry registry(file);
    AppSettings settings;
    settings.demoMode = true;
    bool asked = false;
    // In demo mode the lookup is never called and the registry file is left as written. The result
    // is one fixed demo Claude account whose windows are set from now: five-hour at 100% resetting
    // 8040 s later, and seven-day at 0% resetting 259200 s later.
    const auto others = recordActiveAccounts(
        registry, settings, {fresh(Provider::claude, "real", kStart)},
        [&](Provider) -> std::optional<ActiveAccount> {
            asked = true;
            return ActiveAccount{"real", "Real"};
        },
        kStart);

    ASSERT_EQ(others.size(), 1u);
    const RememberedAccount& demo = others[0];
    EXPECT_EQ(demo.provider, Provider::claude);
    EXPECT_EQ(demo.accountKey, "demo");
    EXPECT_EQ(demo.label, "Max 5x · other account");
    EXPECT_EQ(demo.windows,
              (std::vector<RememberedWindow>{{WindowKind::fiveHour, 100.0, addSeconds(kStart, 8040)},
                                             {WindowKind::sevenDay, 0.0, addSeconds(kStart, 259200)}}));
    EXPECT_EQ(demo.lastSeen, kStart);
    EXPECT_EQ(demo.verifiedObservation, std::nullopt);
    EXPECT_FALSE(asked);
    EXPECT_EQ(readText(file), "[ ]");
    EXPECT_TRUE(registry.accounts().empty());
}

TEST(RememberedAccountTracking, SwitchedAccountsAreListedInAStableOrderUntilForgotten) {
    TempHome home;
    AccountRegistry registry(home.path() / "accounts.json");
    AppSettings settings; // codex and claude
    SignIns signIns;
    std::vector<RememberedAccount> published;

    // First seen: nobody else is remembered yet.
    signIns.keys = {{Provider::codex, "codex-a"}, {Provider::claude, "personal"}};
    const Date t0 = kStart;
    auto others = recordActiveAccounts(
        registry, settings,
        {fresh(Provider::codex, "codex-a", t0), fresh(Provider::claude, "personal", t0, 100)},
        signIns.lookup(), t0);
    // The signed-in accounts are recorded but not listed. publish returns false because the empty
    // result matches the empty published list.
    EXPECT_TRUE(others.empty());
    EXPECT_FALSE(publish(published, others));

    // Both switch accounts; the earlier ones are listed with their last windows, provider by provider.
    signIns.keys = {{Provider::codex, "codex-b"}, {Provider::claude, "work"}};
    const Date t1 = addSeconds(t0, 3600);
    const std::vector<UsageSnapshot> working = {fresh(Provider::codex, "codex-b", t1),
                                                fresh(Provider::claude, "work", t1)};
    others = recordActiveAccounts(registry, settings, working, signIns.lookup(), t1);
    // Codex comes before Claude, and each old account keeps the window it was last read with, so
    // personal still shows 100%.
    ASSERT_EQ(ids(others), (std::vector<std::string>{"codex:codex-a", "claude:personal"}));
    EXPECT_EQ(others[1].label, "personal label");
    EXPECT_EQ(others[1].windows.at(0).usedPercent, 100);
    // publish stores the new list in published and returns true because it differs.
    EXPECT_TRUE(publish(published, others));

    // The same registry gives the same list: nothing to publish.
    EXPECT_EQ(recordActiveAccounts(registry, settings, working, signIns.lookup(), t1), published);
    EXPECT_FALSE(publish(published, recordActiveAccounts(registry, settings, working, signIns.lookup(), t1)));

    // Signed out of Claude: every verified Claude account is another account, newest first.
    signIns.keys.erase(Provider::claude);
    // With no Claude sign-in, both Claude accounts are others; work, last seen at t1, comes before
    // personal, last seen at t0.
    EXPECT_EQ(ids(recordActiveAccounts(registry, settings, {}, signIns.lookup(), t1)),
              (std::vector<std::string>{"codex:codex-a", "claude:work", "claude:personal"}));
    signIns.keys[Provider::claude] = "work";

    // Codex switched off: its accounts leave the list but stay remembered.
    settings.enabledProviders = {Provider::claude};
    // Only Claude is enabled, so the Codex account is filtered from the output. work is signed in
    // again, which leaves personal alone.
    EXPECT_EQ(ids(recordActiveAccounts(registry, settings, {}, signIns.lookup(), t1)),
              std::vector<std::string>{"claude:personal"});
    EXPECT_TRUE(registry.accounts().contains("codex:codex-a"));

    // Forgotten 14 days after they were last seen, and not a second earlier.
    EXPECT_EQ(ids(recordActiveAccounts(registry, settings, {}, signIns.lookup(), addSeconds(t0, 14 * kDay))),
              std::vector<std::string>{"claude:personal"});
    EXPECT_TRUE(recordActiveAccounts(registry, settings, {}, signIns.lookup(), addSeconds(t0, 14 * kDay + 1))
                    .empty());
    EXPECT_FALSE(registry.accounts().contains("claude:personal"));
    EXPECT_FALSE(registry.accounts().contains("codex:codex-a"));
    EXPECT_TRUE(registry.accounts().contains("claude:work"));
}

TEST(RememberedAccountTracking, ClaudeAccountLabels) {
    struct Case {
        std::optional<std::string> tier, subscription;
        std::string label;
    };
    // A tier wins when present. Otherwise each word of the subscription is capitalised with the
    // rest lowercased, and with neither a generic label is used.
    const Case cases[] = {
        {"Max 5x", "claude max", "Max 5x"},
        {std::nullopt, "team plan", "Team Plan"},
        {std::nullopt, "PRO", "Pro"},
        {std::nullopt, std::nullopt, "Claude account"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(claudeAccountLabel(c.tier, c.subscription), c.label);

    // Without a Claude reader, or for providers with no identity, nobody is signed in.
    TempHome home;
    const auto identity = systemIdentity(nullptr);
    EXPECT_EQ(identity(Provider::claude), std::nullopt);
    EXPECT_EQ(identity(Provider::grok), std::nullopt);
    EXPECT_EQ(identity(Provider::codex), std::nullopt);
}
