/*
 * Drives AppState's user-facing actions through AppStateHarness. The harness builds the state in a
 * temporary home with fake providers, a manually stepped main loop and a utility queue, and it
 * logs monitor starts and stops, refreshes, pings and revealed paths. Each test makes a fresh
 * harness, calls make() and usually settle() before acting. It then checks settings(), the
 * published state, the harness counters and the files under the temporary home. Hook, bridge and
 * login-item cases write real configuration files, so the installers' own parsing decides whether
 * each step succeeds or fails.
 */
#include "core/App/AppState.h"
#include "core/App/ProviderConnectListState.h"
#include "core/Platform/LoginItemManager.h"
#include "core/Presenters/ProviderConnectListPresenter.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Claude/ClaudeProvider.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Providers/Codex/CodexActivityHookInstaller.h"
#include "core/Utilities/AppLogger.h"
#include "support/AppStateHarness.h"
#include "support/Readings.h"
#include "support/StateProbes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::readText;
using lumetra::testing::TempHome;

namespace fs = std::filesystem;

namespace {

// Settings that Claude Code's hook editor and Codex's notify editor each refuse to touch.
const char* kBrokenClaudeSettings = "{\"hooks\":";
// Written into the temporary home so that one installer fails while the other can still succeed;
// the test also checks that a refused settings file stays byte for byte as written.
const char* kBrokenCodexConfig = "notify = \"say done\"\n";

// Shortens calls to lumetra::testing::recentReading; every argument passes through unchanged and
// in the same order.
UsageSnapshot reading(Provider provider, WindowKind window, Date now, double ago, double used) {
    return lumetra::testing::recentReading(provider, window, now, ago, used);
}

using lumetra::testing::SettingsWrites;

} // namespace

// Each row turns activity on or off against hook files that may be unreadable, then checks the
// stored flag, the error sentence and how often the activity monitor started and stopped.
TEST(AppStateActions, ActivityHooksTellWhatFailedAndKeepActivityOnWhileAHookStays) {
    struct Case {
        const char* name;
        bool on;
        bool claudeBroken, codexBroken;
        // Only used when activity is being switched off, so that removal has hooks to take out.
        bool installedBefore; // both hooks in place before the change
        bool enabledAfter;
        // std::nullopt means the action must leave no error sentence at all.
        std::optional<std::string> error;
        // starts is counted from just before the action; stops is the total since the harness was
        // made.
        int starts, stops;
    };
    // The expected error is lead + the refused providers' names (joined with " and " when both
    // fail) + tail, e.g. both refused gives lead + "Claude Code and Codex" + tail.
    const std::string tail = ". Check the provider configuration and try again.";
    const std::string lead = "Couldn\u2019t update activity for ";
    const Case cases[] = {
        {"both installed", true, false, false, false, true, std::nullopt, 1, 0},
        {"Claude refused, Codex installed", true, true, false, false, true, lead + "Claude Code" + tail, 1,
         0},
        {"both refused", true, true, true, false, false, lead + "Claude Code and Codex" + tail, 0, 1},
        {"both removed", false, false, false, true, false, std::nullopt, 0, 1},
        // Codex's hook is still there, so activity stays on and its monitor keeps running.
        {"Codex removal refused", false, false, true, true, true, lead + "Codex" + tail, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto& state = h.make();
        h.settle();
        // Both hooks are installed and the setting is switched on so that the "off" rows remove
        // real hooks.
        if (c.installedBefore) {
            ASSERT_TRUE(ClaudeActivityHookInstaller::setInstalled(true));
            ASSERT_TRUE(CodexActivityHookInstaller::edit(true));
            state.updateSettings([](AppSettings& s) { s.activityOrbEnabled = true; });
        }
        // The broken files go in after any install, so both install and removal run into them.
        if (c.claudeBroken)
            h.home.write(".claude/settings.json", kBrokenClaudeSettings);
        if (c.codexBroken)
            h.home.write(".codex/config.toml", kBrokenCodexConfig);
        // Starts are measured as a delta because make(), settle() or updateSettings may already
        // have started the monitor.
        const int starts = h.log->activityStarts;

        state.setActivityOrbEnabled(c.on);
        // The prompt counts as answered after any change, whether or not it worked.
        EXPECT_TRUE(state.settings().activityHooksPrompted);
        EXPECT_EQ(state.settings().activityOrbEnabled, c.enabledAfter);
        EXPECT_EQ(state.activityHookError(), c.error);
        EXPECT_EQ(h.log->activityStarts - starts, c.starts);
        EXPECT_EQ(h.log->activityStops, c.stops);
        // A refused edit must leave the user's settings file exactly as it was written.
        if (c.claudeBroken) {
            EXPECT_EQ(readText(h.home.path() / ".claude/settings.json"), kBrokenClaudeSettings);
        }
    }

    // The next change that works for both clears the sentence.
    AppStateHarness h;
    // A fresh state with no settle, so only the two calls below act on the hooks.
    auto& state = h.make();
    // Only the codex config is unreadable, so the first call installs the claude hook and still
    // records an error.
    h.home.write(".codex/config.toml", kBrokenCodexConfig);
    state.setActivityOrbEnabled(true);
    ASSERT_TRUE(state.activityHookError());
    // With the file gone, the codex edit can succeed on the repeated call.
    fs::remove(h.home.path() / ".codex/config.toml");
    // The same value is set again, yet the installers still run and a fully working pass clears
    // the stored error.
    state.setActivityOrbEnabled(true);
    EXPECT_EQ(state.activityHookError(), std::nullopt);
}

// Each row writes settings and hooks before the state is made, so the answer comes from start-up
// loading.
TEST(AppStateActions, ConsentIsAskedOnlyWhileActivityIsOnUnpromptedAndNoHookIsInstalled) {
    struct Case {
        const char* name;
        bool activity, prompted;
        const char* installed; // which hook is in place: "", "claude" or "codex"
        bool needed;
    };
    const Case cases[] = {
        {"never asked", true, false, "", true},
        {"asked before", true, true, "", false},
        {"activity off", false, false, "", false},
        {"Claude hook in place", true, false, "claude", false},
        {"Codex hook in place", true, false, "codex", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        // Hooks go in before make() so the constructor sees them when it decides whether to ask.
        if (std::string(c.installed) == "claude") {
            ASSERT_TRUE(ClaudeActivityHookInstaller::setInstalled(true));
        }
        if (std::string(c.installed) == "codex") {
            ASSERT_TRUE(CodexActivityHookInstaller::edit(true));
        }
        AppSettings settings;
        settings.hasOnboarded = true;
        settings.activityOrbEnabled = c.activity;
        settings.activityHooksPrompted = c.prompted;
        // The settings file is written to the data folder before make(), so the state loads these
        // flags at start instead of defaults.
        h.home.write(".local/share/Lumetra/settings.json", *settings.encodeFile());
        auto options = h.options();
        // Clearing the seam makes activityConsentNeeded look at the installed hook files.
        options.seams.activityConsentNeeded = nullptr; // the real hook checks
        auto& state = h.make(std::move(options));
        EXPECT_EQ(state.activityConsentNeeded(), c.needed);
        // The monitor runs only once the user has agreed (or activity needs no question).
        EXPECT_EQ(h.log->activityStarts, c.activity && !c.needed ? 1 : 0);

        // Only rows that would ask go on to decline.
        if (c.needed) {
            // SettingsWrites counts the settings writes made from this point on.
            SettingsWrites writes(state);
            state.declineActivityOrb();
            // Declining saves the settings twice, not once.
            EXPECT_EQ(writes.count, 2);
            EXPECT_TRUE(state.settings().activityHooksPrompted);
            EXPECT_FALSE(state.settings().activityOrbEnabled);
            EXPECT_FALSE(state.activityConsentNeeded());
            EXPECT_FALSE(ClaudeActivityHookInstaller::isInstalled()) << "declining touches no hook";
            // Declining must not create the codex config file either.
            EXPECT_FALSE(fs::exists(h.home.path() / ".codex/config.toml"));
        }
    }
}

// Demo mode must stop the live providers, clear health and refresh at once; leaving it must build
// new provider objects.
TEST(AppStateActions, DemoModeRestartsTheProvidersAndRefreshesAtOnce) {
    AppStateHarness h;
    auto& state = h.make();
    h.settle();
    // The codex fake is kept so its stop count can be read after the switch.
    auto codex = h.last(Provider::codex);
    ASSERT_NE(codex, nullptr);
    const int refreshes = h.log->refreshes;
    state.setDemoMode(true);
    EXPECT_TRUE(state.settings().demoMode);
    EXPECT_EQ(codex->stops, 1);
    // Health entries go because no live provider runs in demo mode.
    EXPECT_TRUE(state.providerHealth().empty());
    // Exactly one refresh happens inside setDemoMode, before any loop turn.
    EXPECT_EQ(h.log->refreshes, refreshes + 1);
    // The demo series only appears after the loop and queues have run.
    h.settleIdle();
    EXPECT_FALSE(state.workingSnapshots().empty()) << "the demo series";

    state.setDemoMode(false);
    // A different object means the providers were rebuilt rather than resumed, and the new one has
    // started once.
    EXPECT_NE(h.last(Provider::codex), codex);
    EXPECT_EQ(h.last(Provider::codex)->starts, 1);
}

// Disabling the focused provider must move the focus and drop its live object; enabling one must
// create its live object right away.
TEST(AppStateActions, TogglingAProviderMovesTheFocusAndRestartsTheProviders) {
    AppStateHarness h;
    auto& state = h.make();
    h.settle();
    // Focus is put on codex first so that disabling it forces the focus to move.
    state.updateSettings([](AppSettings& s) { s.focusedProvider = Provider::codex; });
    const int refreshes = h.log->refreshes;
    state.toggleProvider(Provider::codex, false);
    EXPECT_FALSE(state.settings().enabledProviders.count(Provider::codex));
    // With codex off, the focus falls back to Provider::claude.
    EXPECT_EQ(state.settings().focusedProvider, Provider::claude);
    EXPECT_EQ(state.liveProvider(Provider::codex), nullptr);
    EXPECT_GT(h.log->refreshes, refreshes);
    // Grok is off by default here; enabling it gives it a live provider without waiting for a loop
    // turn.
    state.toggleProvider(Provider::grok, true);
    EXPECT_NE(state.liveProvider(Provider::grok), nullptr);
}

// Changing the focus or the forecast basis must write only when something changes, in a single
// write, and refresh only where needed.
TEST(AppStateActions, FocusAndBasisChangeOnlyWhatTheyMust) {
    AppStateHarness h;
    auto& state = h.make();
    h.settleIdle();
    const Date now = h.loop.now();
    // Only fiveHour and sevenDay readings exist for claude, so a monthly focus has no window to
    // match there.
    state.snapshotStore()->append(reading(Provider::claude, WindowKind::fiveHour, now, 120, 20));
    state.snapshotStore()->append(reading(Provider::claude, WindowKind::sevenDay, now, 60, 30));
    // Codex is hidden from the dashboard and the Antigravity tab is enabled, which sets up the "no
    // change" case below.
    state.updateSettings([](AppSettings& s) {
        s.showAntigravityUsage = true;
        s.hiddenDashboardProviders = {DisplayProvider::codex};
        s.focusAuto = true;
        s.focusedProvider = Provider::codex;
        s.focusedWindow = WindowKind::monthly;
    });
    // The refresh and the finished Antigravity reads let the tab become selectable.
    state.refresh();
    h.settleIdle();
    h.finishAntigravityReads();
    state.selectAntigravityTab();
    ASSERT_TRUE(state.antigravityTabSelected());
    // The focus fields are set again after the tab selection, so each block below starts from the
    // same codex/monthly focus.
    state.updateSettings([](AppSettings& s) {
        s.focusAuto = true;
        s.focusedProvider = Provider::codex;
        s.focusedWindow = WindowKind::monthly;
    });

    {
        // Codex is off the dashboard: nothing happens, not even to the Antigravity tab.
        SettingsWrites writes(state);
        // Focusing a hidden provider is ignored entirely.
        state.setFocusedProvider(Provider::codex);
        EXPECT_EQ(writes.count, 0);
        EXPECT_TRUE(state.antigravityTabSelected());
    }
    {
        SettingsWrites writes(state);
        const int refreshes = h.log->refreshes;
        // Focusing claude turns off auto focus, clears the tab selection and picks sevenDay,
        // because claude has no monthly reading.
        state.setFocusedProvider(Provider::claude);
        EXPECT_EQ(writes.count, 1) << "one write for all three fields";
        EXPECT_FALSE(state.antigravityTabSelected());
        EXPECT_FALSE(state.settings().focusAuto);
        EXPECT_EQ(state.settings().focusedProvider, Provider::claude);
        EXPECT_EQ(state.settings().focusedWindow, WindowKind::sevenDay)
            << "without the focused window, the long one";
        EXPECT_EQ(h.log->refreshes, refreshes) << "no refresh";
    }
    {
        // The present basis: no write and no refresh, now or later.
        SettingsWrites writes(state);
        const int refreshes = h.log->refreshes;
        // Setting the current basis again is a no-op even after pending loop work runs.
        state.setBasis(state.settings().forecastBasis);
        h.loop.runPending();
        EXPECT_EQ(writes.count, 0);
        EXPECT_EQ(h.log->refreshes, refreshes);

        // Another basis is stored at once and refreshed on the next turn.
        const ForecastBasis other = state.settings().forecastBasis == ForecastBasis::last1h
                                        ? ForecastBasis::last6h
                                        : ForecastBasis::last1h;
        state.setBasis(other);
        EXPECT_EQ(writes.count, 1);
        EXPECT_EQ(state.settings().forecastBasis, other);
        EXPECT_EQ(h.log->refreshes, refreshes);
        // The refresh for the new basis is deferred to the next loop turn.
        h.loop.runPending();
        EXPECT_EQ(h.log->refreshes, refreshes + 1);
    }
    {
        const int refreshes = h.log->refreshes;
        // Flipping the reset notification refreshes synchronously, unlike the basis.
        state.setNotifyOnReset(!state.settings().notifyOnReset);
        EXPECT_EQ(h.log->refreshes, refreshes + 1);
    }
}

// The reset must run every step even when one fails, report that failure through its return value,
// and refuse to run in demo mode.
TEST(AppStateActions, HistoryResetRunsEveryStepAndIsRefusedInDemoMode) {
    {
        AppStateHarness h;
        auto& state = h.make();
        h.settle();
        // One journal entry gives the refusal something visible to keep.
        state.snapshotStore()->append(reading(Provider::codex, WindowKind::fiveHour, h.loop.now(), 60, 10));
        state.setDemoMode(true);
        h.settle();
        // In demo mode the reset returns false and touches no provider's history.
        EXPECT_FALSE(state.resetLocalHistory());
        EXPECT_EQ(state.snapshotStore()->all().size(), 1u) << "demo mode keeps the journal";
        // Every provider object made during the test is checked, not only the current ones.
        for (const auto& made : *h.made)
            EXPECT_EQ(made->historyResetsPrepared + made->historyResetsFollowed, 0);
    }

    // The same reset runs with a writable and an unwritable accounts registry.
    for (bool registryWritable : {true, false}) {
        SCOPED_TRACE(registryWritable);
        AppStateHarness h;
        auto& state = h.make();
        h.settle();
        const fs::path data = h.home.dataFolder();
        state.snapshotStore()->append(reading(Provider::codex, WindowKind::fiveHour, h.loop.now(), 60, 10));
        // A non-empty ledger makes its clearing to "[]" observable.
        h.home.write(".local/share/Lumetra/forecast-ledger.json", "[{}]");
        if (!registryWritable) {
            // A folder where the remembered accounts go: that one step fails.
            fs::remove(data / "accounts.json");
            h.home.write(".local/share/Lumetra/accounts.json/keep", "");
        }
        const int refreshes = h.log->refreshes;

        // The return value follows the registry step alone; the other checks show the remaining
        // steps still ran.
        EXPECT_EQ(state.resetLocalHistory(), registryWritable);
        EXPECT_TRUE(state.snapshotStore()->all().empty()) << "the journal is emptied whatever failed";
        EXPECT_EQ(readText(state.forecastLedger()->url()), "[]") << "and so is the ledger, after the failure";
        // Each provider is prepared for the reset and then follows it exactly once, even after the
        // failure.
        for (Provider provider : {Provider::codex, Provider::claude}) {
            EXPECT_EQ(h.last(provider)->historyResetsPrepared, 1);
            EXPECT_EQ(h.last(provider)->historyResetsFollowed, 1);
        }
        // One refresh follows the reset in both rows.
        EXPECT_EQ(h.log->refreshes, refreshes + 1);
    }
}

// Export writes a fixed-name CSV into the data folder and reveals it; demo mode exports nothing.
TEST(AppStateActions, ExportIsRevealedAndNeverMadeInDemoMode) {
    AppStateHarness h;
    auto& state = h.make();
    h.settle();
    state.snapshotStore()->append(reading(Provider::codex, WindowKind::fiveHour, h.loop.now(), 60, 10));
    // exportCSV returns the written path, or std::nullopt when nothing was written.
    auto written = state.exportCSV();
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, h.home.dataFolder() / "lumetra-export.csv");
    // The revealed list must hold exactly the one exported path.
    EXPECT_EQ(h.log->revealed, std::vector<fs::path>{*written});

    state.setDemoMode(true);
    EXPECT_EQ(state.exportCSV(), std::nullopt);
    // The refused export reveals nothing new.
    EXPECT_EQ(h.log->revealed.size(), 1u);
}

// The start-at-login setting must follow what the desktop autostart file actually allows.
TEST(AppStateActions, StartAtLoginStoresWhatTheAutostartFileSays) {
    AppStateHarness h;
    auto& state = h.make();
    const fs::path config = h.home.path() / "config";
    // Pointing XDG_CONFIG_HOME into the temporary home keeps the autostart file out of the real
    // user profile.
    h.home.setEnv("XDG_CONFIG_HOME", config.string());
    const fs::path file = config / "autostart" / "lumetra.desktop";

    state.setStartAtLogin(true);
    EXPECT_TRUE(state.settings().startAtLogin);
    ASSERT_TRUE(fs::exists(file));
    const std::string entry = readText(file);
    // The entry must start with the desktop-entry header and carry a quoted Exec line.
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\""), std::string::npos) << entry;
    EXPECT_TRUE(LoginItemManager::isEnabled());

    // Switched off elsewhere (the desktop's session settings): read back from the file.
    h.home.write("config/autostart/lumetra.desktop", entry + "Hidden=true\n");
    // isEnabled reads the file itself, so a Hidden=true line counts as off even though the file
    // exists.
    EXPECT_FALSE(LoginItemManager::isEnabled());
    // The original entry is put back so that switching off below removes an ordinary file.
    h.home.write("config/autostart/lumetra.desktop", entry);

    state.setStartAtLogin(false);
    EXPECT_FALSE(state.settings().startAtLogin);
    // Switching off deletes the file rather than hiding it.
    EXPECT_FALSE(fs::exists(file));

    // The system refuses: a file where the configuration folder should be. False, and one log line.
    h.home.write("blocked", "");
    // A plain file as the configuration home makes the autostart folder impossible to create.
    h.home.setEnv("XDG_CONFIG_HOME", (h.home.path() / "blocked").string());
    state.setStartAtLogin(true);
    // The setting stays false when the file cannot be written, and the failure is logged exactly
    // once.
    EXPECT_FALSE(state.settings().startAtLogin);
    EXPECT_EQ(lumetra::testing::logCount(h.home, "Login item update failed: "), 1);
}

// Bridge install and uninstall must change the stored settings only when the installer succeeds.
TEST(AppStateActions, ClaudeBridgeSettingsFollowTheInstallerOutcome) {
    AppStateHarness h;
    auto& state = h.make();
    // An existing command status line makes the install wrap it and remember its command.
    h.home.write(".claude/settings.json", R"({"statusLine": {"type": "command", "command": "my-line"}})");
    EXPECT_EQ(state.installClaudeBridge(), "Installed Lumetra bridge wrapping your existing status line.");
    EXPECT_TRUE(state.settings().claudeBridgeInstalled);
    EXPECT_EQ(state.settings().previousClaudeStatusLineCommand, "my-line");

    EXPECT_EQ(state.uninstallClaudeBridge(), "Removed bridge and restored your previous status line.");
    EXPECT_FALSE(state.settings().claudeBridgeInstalled);
    // Uninstalling restores the previous line and forgets the remembered command.
    EXPECT_EQ(state.settings().previousClaudeStatusLineCommand, std::nullopt);

    // An installer error leaves the settings alone.
    h.home.write(".claude/settings.json", "[]");
    const AppSettings before = state.settings();
    EXPECT_EQ(state.installClaudeBridge(),
              "Claude settings could not be read as a JSON object. No settings were changed.");
    // The whole settings value is compared, so no field may change on failure.
    EXPECT_TRUE(state.settings() == before);
}

// What reads the bridge (Claude's health, the Diagnostics rows, the connection list) follows each bridge
// button at once, in the change the button publishes, not at the next refresh or connection probe.
TEST(AppStateActions, BridgeButtonsRepublishWhatReadsTheBridgeAtOnce) {
    // Bridge buttons must update claude's health and its connection row within the call itself,
    // and publish when what is shown changes.
    AppStateHarness h;
    // The claude fake computes its health from the real bridge status, so every bridge action
    // shows up in its health detail.
    h.shape = [](lumetra::testing::FakeProvider& provider) {
        if (provider.provider() == Provider::claude)
            provider.readHealth = [] {
                return ClaudeProvider::resolveHealth(ClaudeStatusLineBridgeInstaller::currentStatus(), {},
                                                     std::nullopt, Date{});
            };
    };
    const std::string other = R"({"statusLine": {"type": "command", "command": "my-line"}})";
    h.home.write(".claude/settings.json", other);
    auto& state = h.make();
    h.settle();
    // The connection probe is run to completion first, so the rows start from settled values.
    state.refreshConnections();
    h.utility.runAll();
    h.loop.runPending();
    int changes = 0;
    // The observer counts every publish of the state.
    const auto token = state.addObserver([&] { ++changes; });
    // shown pairs claude's health detail with its connection-list row status, built through the
    // same presenter the UI uses.
    const auto shown = [&] {
        const auto rows = ProviderConnectListPresenter::rows(
            providerConnectListInputs(state, {Provider::claude}, h.loop.now()));
        return std::pair(state.providerHealth().at(Provider::claude).detail, rows.at(0).status);
    };
    const std::string other_line = "another status line is installed";
    ASSERT_EQ(shown(), std::pair(other_line, other_line));

    const std::string waiting = "bridge installed, awaiting first response";
    const std::string connected = "Claude connected \u00b7 waiting for limits";
    struct Case {
        const char* action;
        std::optional<std::string> settingsFile; // written before the action
        std::string health, row;
    };
    // The order matters: uninstall after an install over "{}" has no earlier status line to
    // restore, so both texts fall back to the sign-in hints.
    for (const Case& c : {
             Case{"install", std::nullopt, waiting, connected},
             Case{"repair", std::nullopt, waiting, connected},
             Case{"uninstall", std::nullopt, other_line, other_line},
             Case{"install", std::string("{}"), waiting, connected},
             Case{"uninstall", std::nullopt, "Open Claude Code and sign in, or connect its status line.",
                  "Open Claude Code and sign in, then tap Connect Claude."},
         }) {
        // The trace names the action and, where one was written, the settings file it ran over.
        SCOPED_TRACE(std::string(c.action) + (c.settingsFile ? " over " + *c.settingsFile : ""));
        if (c.settingsFile)
            h.home.write(".claude/settings.json", *c.settingsFile);
        const int before = changes;
        const auto was = shown();
        const std::string action = c.action;
        if (action == "install")
            state.installClaudeBridge();
        else if (action == "repair")
            state.repairClaudeBridge();
        else
            state.uninstallClaudeBridge();
        // Nothing run on the loop or the queues in between.
        EXPECT_EQ(shown(), std::pair(c.health, c.row));
        // A publish is only required when something shown changed; repair leaves the pair as it
        // was.
        if (shown() != was) {
            EXPECT_GT(changes, before) << "published";
        }
    }
}

// Finishing onboarding must mark it done, start the providers again and queue one connection
// probe.
TEST(AppStateActions, CompletingOnboardingStartsTheServices) {
    AppStateHarness h;
    auto& state = h.make();
    h.settle();
    // Providers made so far; a larger count afterwards means new objects were created.
    const auto made = h.made->size();
    state.completeOnboarding();
    EXPECT_TRUE(state.settings().hasOnboarded);
    EXPECT_GT(h.made->size(), made) << "the providers start again";
    EXPECT_EQ(h.utility.pending(), 1u) << "the connection probe";
}

TEST(AppStateActions, DiagnosticsTextIsRedactedAndLaidOutLineByLine) {
    // 2026-01-05 14:03:09 UTC.
    AppStateHarness h(fromUnixSeconds(1767621789));
    // One "codex" on the search path, so the answer does not depend on this machine.
    h.home.write("bin/codex", "#!/bin/sh\n");
    ::chmod((h.home.path() / "bin/codex").c_str(), 0755);
    // PATH is limited to the temporary bin folder.
    h.home.setEnv("PATH", (h.home.path() / "bin").string());
    // Claude's health carries a bearer token in its detail, so redaction can be checked there.
    h.shape = [](lumetra::testing::FakeProvider& fake) {
        if (fake.provider() == Provider::claude) {
            fake.healthValue = {ProviderHealth::State::error,
                                "Request failed: Bearer sk-live-0123456789abcdef", std::nullopt,
                                std::nullopt};
        }
    };
    // Three providers are enabled, in the order the golden text expects to list them.
    h.home.write(".local/share/Lumetra/settings.json",
                 R"({"enabledProviders": ["claude", "codex", "grok"]})");
    auto& state = h.make();
    h.settleIdle();
    // A logged error with an authorization header feeds the "last error" line.
    AppLogger::shared().error("Usage request failed: Authorization: Bearer abc.def.ghi");

    const std::string golden = "Lumetra diagnostics\n"
                               "mode: live\n"
                               "last update: 2026-01-05 14:03:09 +0000\n"
                               "Codex: connected \u2014 fake\n"
                               "Claude Code: error \u2014 Request failed: Bearer <token>\n"
                               "Grok: connected \u2014 fake\n"
                               "codex in PATH: yes\n"
                               "claude bridge: notInstalled\n"
                               "last error: Usage request failed: Authorization: Bearer <token>";
    const std::string text = state.diagnosticsText();
    EXPECT_EQ(text, golden);
    // Neither secret may survive anywhere in the text.
    EXPECT_EQ(text.find("abc.def.ghi"), std::string::npos);
    EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos);

    // A forecast adds its line below the provider; a monthly window stands in under the five-hour label.
    state.snapshotStore()->append(reading(Provider::grok, WindowKind::monthly, h.loop.now(), 60, 42.5));
    state.refresh();
    h.settleIdle();
    // The forecast must exist before its line is looked for.
    ASSERT_TRUE(state.forecast(Provider::grok, WindowKind::monthly));
    const std::string withForecast = state.diagnosticsText();
    const auto grok = withForecast.find("Grok: connected \u2014 fake\n  5h: used 43%, status ");
    EXPECT_NE(grok, std::string::npos) << withForecast;
    // The burn figure is looked for after the grok line, so it belongs to that provider.
    EXPECT_NE(withForecast.find(", burn ", grok), std::string::npos) << withForecast;

    // Demo mode: no health entries, so each provider reads "demo".
    state.setDemoMode(true);
    // Demo mode shows in the mode line and in each provider's line.
    EXPECT_NE(state.diagnosticsText().find("\nmode: demo\n"), std::string::npos);
    EXPECT_NE(state.diagnosticsText().find("\nCodex: demo\n"), std::string::npos);
}
