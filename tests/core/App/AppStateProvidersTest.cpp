/*
 * Checks how AppState creates, restarts and listens to its usage providers. The harness factory
 * hands out FakeProvider objects, which record starts, stops and availability checks and expose
 * the update callback the state gave them, so tests can send batches as a provider would.
 * Callbacks reach the state through the main loop, and each restart makes earlier callbacks stale.
 * Further tests cover quota-unavailable reasons, account keys, connection probes and the default
 * factory that builds the real provider classes.
 */
#include "core/App/AppState.h"
#include "core/Platform/Files.h"
#include "core/Providers/Claude/ClaudeCredentialSource.h"
#include "core/Providers/Claude/ClaudeProvider.h"
#include "core/Providers/Codex/CodexProvider.h"
#include "core/Providers/Copilot/CopilotProvider.h"
#include "core/Providers/Grok/GrokProvider.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::FakeProvider;

namespace {

using Batch = std::vector<UsageSnapshot>;

// A non-empty batch, which makes the state send the first-read ping; an empty batch does not.
Batch oneReading() {
    UsageSnapshot s;
    s.provider = Provider::claude;
    return {s};
}

// A claude credential source that returns whatever text holds, which is std::nullopt unless a test
// sets it.
struct FixedCredential final : ClaudeCredentialSource {
    std::optional<std::string> text;
    std::optional<std::string> read() const override { return text; }
};

// Each pair matches one entry of the harness ping log: a ping name and the state's key for it.
const std::pair<std::string, std::string> kFirstRead{"first-local-read", AppState::kFirstLocalReadKey};
const std::pair<std::string, std::string> kProviderFound{"provider-found", AppState::kProviderFoundKey};

} // namespace

// Only enabled providers are started, even those without a credential, and only available ones
// send the provider-found ping.
TEST(AppStateProviders, StartsEnabledProvidersWithHealthAndPings) {
    AppStateHarness h;
    h.shape = [](FakeProvider& fake) {
        fake.available = fake.provider() != Provider::grok; // no credential: still started
        fake.healthValue.detail = rawString(fake.provider());
    };
    // Only grok and claude are enabled at start.
    h.home.write(".local/share/Lumetra/settings.json", R"({"enabledProviders": ["grok", "claude"]})");
    auto& state = h.make();
    h.settle();
    ASSERT_EQ(h.made->size(), 2u);

    // Copilot is switched on at run time only.
    state.updateSettings([](AppSettings& s) { s.enabledProviders.insert(Provider::copilot); });
    // The counters are cleared so the checks below see only this restart.
    h.made->clear();
    h.log->pings.clear();
    state.startProviders();
    // The sorted order differs from insertion order: claude, grok, copilot.
    EXPECT_EQ(state.sortedEnabledProviders(),
              (std::vector{Provider::claude, Provider::grok, Provider::copilot}));
    ASSERT_EQ(h.made->size(), 3u);
    for (const auto& fake : *h.made) {
        EXPECT_EQ(fake->starts, 1);
        EXPECT_EQ(state.liveProvider(fake->provider()), fake);
        EXPECT_EQ(state.providerHealth().at(fake->provider()).detail, rawString(fake->provider()));
    }
    EXPECT_EQ(std::count(h.log->pings.begin(), h.log->pings.end(), kProviderFound), 2)
        << "only the available providers send the provider-found ping";
}

// Update callbacks trigger a refresh only if they come from the current generation of an enabled
// provider.
TEST(AppStateProviders, UpdateCallbacksRefreshOnlyForTheCurrentGeneration) {
    AppStateHarness h;
    auto& state = h.make();
    h.settle();
    auto firstClaude = h.last(Provider::claude);
    auto refreshes = [&] { return h.log->refreshes; };

    // A batch reaches the state on the main loop, not on the provider's thread.
    int before = refreshes();
    firstClaude->callback(oneReading());
    EXPECT_EQ(refreshes(), before);
    h.loop.runPending();
    EXPECT_EQ(refreshes(), before + 1);
    // The first non-empty batch sends the first-read ping.
    EXPECT_EQ(h.log->pings.back(), kFirstRead);

    // An empty batch refreshes without the first-read ping.
    auto pings = h.log->pings.size();
    firstClaude->callback({});
    h.loop.runPending();
    EXPECT_EQ(refreshes(), before + 2);
    EXPECT_EQ(h.log->pings.size(), pings);

    // A restart makes every older callback stale, even with readings.
    state.startProviders();
    EXPECT_EQ(firstClaude->stops, 1);
    auto secondClaude = h.last(Provider::claude);
    ASSERT_NE(secondClaude, firstClaude);
    before = refreshes();
    // The old object's callback is ignored even though it carries a reading.
    firstClaude->callback(oneReading());
    h.loop.runPending();
    EXPECT_EQ(refreshes(), before);
    secondClaude->callback(oneReading());
    h.loop.runPending();
    EXPECT_EQ(refreshes(), before + 1);

    // Switched off without a restart: the callback is dropped because Claude is no longer enabled.
    state.updateSettings([](AppSettings& s) { s.enabledProviders.erase(Provider::claude); });
    before = refreshes();
    secondClaude->callback(oneReading());
    h.loop.runPending();
    EXPECT_EQ(refreshes(), before);

    // Off with a restart, then on again: a new object with a new generation.
    state.startProviders();
    EXPECT_EQ(secondClaude->stops, 1);
    // After a restart with claude disabled, no live claude object remains.
    EXPECT_FALSE(state.liveProvider(Provider::claude));
    state.updateSettings([](AppSettings& s) { s.enabledProviders.insert(Provider::claude); });
    state.startProviders();
    auto thirdClaude = h.last(Provider::claude);
    ASSERT_NE(thirdClaude, secondClaude);
    before = refreshes();
    // The second object's callback stays stale once a third generation exists.
    secondClaude->callback(oneReading());
    h.loop.runPending();
    EXPECT_EQ(refreshes(), before);
    thirdClaude->callback(oneReading());
    h.loop.runPending();
    EXPECT_EQ(refreshes(), before + 1);
}

// Demo mode stops every provider, clears health and ignores their callbacks.
TEST(AppStateProviders, DemoModeRunsNoProvider) {
    AppStateHarness h;
    auto& state = h.make();
    h.settle();
    ASSERT_FALSE(state.providerHealth().empty());
    auto codex = h.last(Provider::codex);

    // Demo mode is set through updateSettings rather than setDemoMode, so any refresh here would
    // come from startProviders alone.
    state.updateSettings([](AppSettings& s) { s.demoMode = true; });
    int before = h.log->refreshes;
    state.startProviders();
    EXPECT_TRUE(state.providerHealth().empty());
    EXPECT_FALSE(state.liveProvider(Provider::codex));
    EXPECT_EQ(codex->stops, 1);
    EXPECT_EQ(h.log->refreshes, before) << "entering demo mode starts no refresh here";

    // The stopped provider's callback causes no refresh.
    codex->callback(oneReading());
    h.loop.runPending();
    EXPECT_EQ(h.log->refreshes, before);
}

// After the state is destroyed, a provider's callback and any queued work must run without effect;
// the test passes if nothing fails.
TEST(AppStateProviders, ALateCallbackAfterTheStateIsGoneDoesNothing) {
    AppStateHarness h;
    h.make();
    h.settle();
    auto codex = h.last(Provider::codex);
    // Ending the state stops its providers.
    h.endState();
    EXPECT_EQ(codex->stops, 1);
    codex->callback(oneReading());
    h.loop.runPending();
    // An hour of loop time lets any timers left behind fire.
    h.loop.advance(Seconds(3600));
}

// The copilot quota-unavailable reason comes from the live provider when running, else from the
// stored observation, and never when copilot is off or in demo mode.
TEST(AppStateProviders, QuotaUnavailableReasons) {
    struct Case {
        const char* name;
        bool copilotEnabled;
        bool demo;
        bool running;
        std::optional<std::string> liveReason;
        std::optional<std::string> storedReason;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"from the live provider", true, false, true, "Billed by tokens.", "stored", "Billed by tokens."},
        {"live provider without reason", true, false, true, std::nullopt, "stored", std::nullopt},
        {"not running yet: the stored observation", true, false, false, std::nullopt, "stored", "stored"},
        {"not running, nothing stored", true, false, false, std::nullopt, std::nullopt, std::nullopt},
        {"Copilot disabled", false, false, false, std::nullopt, "stored", std::nullopt},
        {"demo mode", true, true, false, std::nullopt, "stored", std::nullopt},
    };
    for (const auto& c : cases) {
        AppStateHarness h;
        // Every fake gets the live reason, yet only copilot may report one.
        h.shape = [&](FakeProvider& fake) { fake.reason = c.liveReason; };
        // The data folder must exist before the quota store can save into it.
        std::filesystem::create_directories(h.home.dataFolder());
        if (c.storedReason)
            CopilotQuotaStateStore(h.home.dataFolder() / "copilot-quota-state.json")
                .save({h.loop.now(), c.storedReason});
        auto& state = h.make();
        state.updateSettings([&](AppSettings& s) {
            if (c.copilotEnabled)
                s.enabledProviders.insert(Provider::copilot);
            s.demoMode = c.demo;
        });
        // Only running rows settle, which starts the providers.
        if (c.running)
            h.settle();
        auto reasons = state.currentQuotaUnavailableReasons();
        std::optional<std::string> copilot;
        if (reasons.count(Provider::copilot))
            copilot = reasons.at(Provider::copilot);
        EXPECT_EQ(copilot, c.expected) << c.name;
        EXPECT_LE(reasons.size(), 1u) << c.name;
    }
}

// Account keys come from the identity provider when one is given, otherwise from looking up local
// credentials when services are on, and never in demo mode.
TEST(AppStateProviders, AccountKeys) {
    // The codex auth file carries an account_id but no verifiable token.
    const std::string codexAuth = R"({"tokens":{"account_id":"acct-7","access_token":"not-a-jwt"}})";
    // Grok gets no identity, so it never appears in the expected maps.
    auto identity = [](Provider provider) -> std::optional<AppState::AccountIdentity> {
        if (provider == Provider::grok)
            return std::nullopt;
        return AppState::AccountIdentity{"given-" + rawString(provider), "label"};
    };
    struct Case {
        const char* name;
        bool services;
        bool demo;
        bool withIdentity;
        std::map<Provider, std::string> expected;
    };
    // Without an identity provider, codex's key is read from its auth file and unverified claude
    // is left out.
    const Case cases[] = {
        {"signed-in Codex, unverified Claude", true, false, false, {{Provider::codex, "acct-7"}}},
        {"identity provider replaces the lookup",
         true,
         false,
         true,
         {{Provider::codex, "given-codex"}, {Provider::claude, "given-claude"}}},
        {"no services, no identity provider", false, false, false, {}},
        {"no services with an identity provider",
         false,
         false,
         true,
         {{Provider::codex, "given-codex"}, {Provider::claude, "given-claude"}}},
        {"demo mode", true, true, true, {}},
    };
    for (const auto& c : cases) {
        AppStateHarness h;
        h.home.write(".codex/auth.json", codexAuth);
        AppSettings settings;
        settings.enabledProviders = {Provider::codex, Provider::claude, Provider::grok};
        settings.demoMode = c.demo;
        h.home.write(".local/share/Lumetra/settings.json", *settings.encodeFile());
        // options(c.services) decides whether the state can look credentials up itself.
        auto options = h.options(c.services);
        if (c.withIdentity)
            options.accountIdentityProvider = identity;
        auto& state = h.make(std::move(options));
        EXPECT_EQ(state.currentAccountKeys(), c.expected) << c.name;
    }
}

// Connection probes run on the utility queue, report each probed provider's status and hint,
// publish only on change, and wake connected live providers.
TEST(AppStateProviders, ConnectionProbes) {
    AppStateHarness h;
    // The credential starts empty, so claude has nothing to connect with.
    auto credential = std::make_shared<FixedCredential>();
    auto options = h.options();
    options.claudeOAuth.credentials = credential;
    auto& state = h.make(std::move(options));
    h.settle();
    // PATH points at an empty folder, so no CLI is found.
    h.home.setEnv("PATH", (h.home.path() / "bin").string());

    // One probe is one utility task, whose result is delivered on the next loop turn.
    auto probe = [&] {
        state.refreshConnections();
        EXPECT_EQ(h.utility.runAll(), 1u);
        h.loop.runPending();
    };
    const std::string claudeHint = "Open Claude Code and sign in, then tap Connect Claude.";
    probe();
    EXPECT_EQ(state.providerConnections(),
              (std::map<Provider, ProviderConnection>{
                  {Provider::codex, {false, "Install the Codex CLI and sign in."}},
                  {Provider::claude, {false, claudeHint}},
                  {Provider::grok, {false, "Sign in with the grok CLI (writes ~/.grok/auth.json)."}},
              }));

    // Every tool and credential present; copilot is never probed.
    auto codexTool = h.home.write("bin/codex", "#!/bin/sh\n");
    ::chmod(codexTool.c_str(), 0755);
    h.home.write(".grok/auth.json", R"({"xai":{"key":"xai-test-key"}})");
    h.home.write(".claude/settings.json", R"({"statusLine":{"type":"command","command":"echo mine"}})");
    // Copilot is enabled and started, yet it must never be probed.
    state.updateSettings([](AppSettings& s) { s.enabledProviders.insert(Provider::copilot); });
    state.startProviders();
    int published = 0;
    auto token = state.addObserver([&] { ++published; });
    probe();
    for (Provider provider : {Provider::codex, Provider::claude})
        EXPECT_EQ(state.providerConnections().at(provider), (ProviderConnection{true, ""}))
            << rawValue(provider) << " (Claude through a foreign status line)";
    EXPECT_FALSE(state.providerConnections().count(Provider::copilot));
    // The probe that changed the connections published exactly once.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(h.last(Provider::codex)->availabilityChecks, 1);
    EXPECT_EQ(h.last(Provider::claude)->availabilityChecks, 1);
    EXPECT_EQ(h.last(Provider::copilot)->availabilityChecks, 0);

    // Nothing changed: no publish, but connected live providers look again.
    probe();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(h.last(Provider::codex)->availabilityChecks, 2);
    // Grok is connected but not enabled, so no grok object exists to check.
    EXPECT_FALSE(h.last(Provider::grok)) << "Grok is connected but not enabled: nothing to wake";
}

// With no factory given, the state builds the real provider classes and replaces them all on
// restart.
TEST(AppStateProviders, DefaultFactoryMakesTheRealProviders) {
    AppStateHarness h;
    h.home.setEnv("PATH", (h.home.path() / "bin").string()); // no codex, no gh
    auto options = h.options();
    // Clearing the factory makes the state build the real provider classes.
    options.providerFactory = nullptr;
    auto& state = h.make(std::move(options));
    state.updateSettings([](AppSettings& s) {
        s.enabledProviders = {Provider::codex, Provider::claude, Provider::grok, Provider::copilot};
    });
    h.settle();

    EXPECT_TRUE(std::dynamic_pointer_cast<CodexProvider>(state.liveProvider(Provider::codex)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ClaudeProvider>(state.liveProvider(Provider::claude)));
    EXPECT_TRUE(std::dynamic_pointer_cast<GrokProvider>(state.liveProvider(Provider::grok)));
    EXPECT_TRUE(std::dynamic_pointer_cast<CopilotProvider>(state.liveProvider(Provider::copilot)));
    // All four providers report health, even though none is signed in.
    EXPECT_EQ(state.providerHealth().size(), 4u);
    EXPECT_TRUE(h.log->pings.empty()) << "nothing is signed in, so no provider is found";

    // A restart replaces every object; the old ones are stopped and released.
    std::weak_ptr<UsageProvider> oldClaude = state.liveProvider(Provider::claude);
    state.startProviders();
    // Expiry means the state held no reference to the old object after the restart.
    EXPECT_TRUE(oldClaude.expired());
    // Advancing the loop lets the real providers' scheduled work run.
    h.loop.advance(Seconds(120));
}
