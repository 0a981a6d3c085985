/*
 * Tests the presenters behind the tool settings sections: the activity switch, the Claude
 * status-line bridge pill, the Codex row and the extra-providers list. The stateful tests build an
 * AppState over a temporary home through AppStateHarness and plant broken or foreign provider
 * config files there. They then press the same buttons the UI would and compare the resulting
 * models and messages exactly. The remaining tests call the presenter functions directly on
 * hand-built settings or statuses.
 */
#include "core/App/AppState.h"
#include "core/Presenters/ActivitySectionPresenter.h"
#include "core/Presenters/ClaudeBridgeSectionPresenter.h"
#include "core/Presenters/CodexSectionPresenter.h"
#include "core/Presenters/MoreProvidersSectionPresenter.h"
#include "core/Presenters/Palette.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::readText;
namespace fs = std::filesystem;

namespace {

// Relative to the harness home; writing a truncated JSON object here is what makes the Claude side
// refuse.
const char* kClaudeSettings = ".claude/settings.json";
// The shared tail of every hook-failure line, appended after the names of the tools that failed.
const std::string kHookFailure = ". Check the provider configuration and try again.";

} // namespace

// Table-driven: each case corrupts none, one or both provider configs, enables activity and checks
// which rows the model shows and what the error names.
TEST(ActivitySectionPresenter, ExtraRowsFollowWhatTookEffectAndTheErrorNamesTheFailedTools) {
    namespace P = ActivitySectionPresenter;
    // claudeBroken and codexBroken pick which file is corrupted; on is the expected activityOn
    // once enabling has been attempted.
    struct Case {
        const char* name;
        bool claudeBroken, codexBroken;
        bool on;
        std::optional<std::string> error;
    };
    // The apostrophe is U+2019, not ASCII, so the expected text must use the same escape to
    // compare equal.
    const std::string lead = "Couldn\u2019t update activity for ";
    const Case cases[] = {
        {"both hooks written", false, false, true, std::nullopt},
        // Only the Codex hook could be written: activity stays on, the line names Claude Code alone.
        {"Claude Code refused", true, false, true, lead + "Claude Code" + kHookFailure},
        {"Codex refused", false, true, true, lead + "Codex" + kHookFailure},
        // Nothing took: the switch springs back, leaving the error line and the first caption.
        {"both refused", true, true, false, lead + "Claude Code and Codex" + kHookFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        // A fresh harness per case, so no file or setting from one case leaks into the next.
        AppState& state = h.make();
        // The files are corrupted only after make and settle, so the breakage is in place just for
        // the enable call below.
        h.settle();
        if (c.claudeBroken)
            h.home.write(kClaudeSettings, "{\"hooks\":");
        if (c.codexBroken)
            h.home.write(".codex/config.toml", "notify = \"say done\"\n");
        // showAgentsInApp is switched off first so the test can check that enabling activity never
        // turns it back on.
        state.updateSettings([](AppSettings& s) { s.showAgentsInApp = false; });

        state.setActivityOrbEnabled(true);
        // The model combines the settings with the state's last hook error, which stays nullopt
        // when both hooks were written.
        const ActivitySectionModel model = P::model(state.settings(), state.activityHookError());
        EXPECT_EQ(model.activityOn, c.on);
        EXPECT_EQ(model.error, c.error);
        // The agents switch is shown exactly when activity actually took effect, not when it was
        // merely requested.
        EXPECT_EQ(model.agentsSwitchShown, c.on);
        EXPECT_FALSE(model.showAgentsInApp);
        // Both captions, hooks then battery, when activity is on; none when it sprang back off.
        const std::vector<std::string> captions =
            c.on ? std::vector<std::string>{P::kHooksCaption, P::kBatteryCaption}
                 : std::vector<std::string>{};
        EXPECT_EQ(model.hookCaptions, captions);
    }
}

// Works on plain AppSettings with no harness, so only the presenter's mapping is exercised.
TEST(ActivitySectionPresenter, TurningOffHidesTheExtraRowsAndKeepsTheAgentsSetting) {
    AppSettings settings;
    settings.activityOrbEnabled = true;
    settings.showAgentsInApp = true;
    const ActivitySectionModel on = ActivitySectionPresenter::model(settings, std::nullopt);
    EXPECT_TRUE(on.agentsSwitchShown);
    EXPECT_EQ(on.hookCaptions.size(), 2u);
    settings.activityOrbEnabled = false;
    const ActivitySectionModel off = ActivitySectionPresenter::model(settings, std::nullopt);
    EXPECT_FALSE(off.agentsSwitchShown);
    EXPECT_TRUE(off.hookCaptions.empty());
    // The presenter hides the row but still reports the stored true value, so turning activity
    // back on restores it.
    EXPECT_TRUE(off.showAgentsInApp) << "hidden, not switched off";
    EXPECT_EQ(off.error, std::nullopt);
}

// Two homes: one with no status line, one with another tool's, each walked through install,
// optional repair, and uninstall.
TEST(ClaudeBridgeSectionPresenter, PillFollowsEachReadAndTheButtonsSayWhatHappened) {
    namespace P = ClaudeBridgeSectionPresenter;
    // Each pill is a label, a text colour and a fill colour; "not installed" uses the neutral
    // colour for both.
    const StatusPillModel notInstalled{"Not installed", Palette::neutral, Palette::neutral};
    const StatusPillModel installed{"Installed", Palette::safeText, Palette::safeFill};
    const StatusPillModel wrapping{"Wrapping existing", Palette::safeText, Palette::safeFill};
    const StatusPillModel foreign{"Other status line", Palette::watchText, Palette::watchFill};

    {
        SCOPED_TRACE("no status line");
        AppStateHarness h;
        AppState& state = h.make();
        // Valid settings with no statusLine key, so install has nothing to wrap.
        h.home.write(kClaudeSettings, R"({"model": "opus"})");
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()), notInstalled);
        EXPECT_EQ(state.installClaudeBridge(), "Installed Lumetra bridge as the Claude status line.");
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()), installed);
        EXPECT_TRUE(state.settings().claudeBridgeInstalled);
        // "Repair" runs the installer again and leaves the settings as they were.
        const AppSettings before = state.settings();
        EXPECT_EQ(state.repairClaudeBridge(), "Installed Lumetra bridge as the Claude status line.");
        EXPECT_EQ(state.settings().claudeBridgeInstalled, before.claudeBridgeInstalled);
        EXPECT_EQ(state.settings().previousClaudeStatusLineCommand, before.previousClaudeStatusLineCommand);
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()), installed);
        EXPECT_EQ(state.uninstallClaudeBridge(), "Removed the Lumetra status line.");
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()), notInstalled);
        EXPECT_FALSE(state.settings().claudeBridgeInstalled);
    }
    {
        SCOPED_TRACE("another tool's status line");
        AppStateHarness h;
        AppState& state = h.make();
        // A command status line owned by another tool; install must keep its command so uninstall
        // can put it back.
        h.home.write(kClaudeSettings, R"({"statusLine": {"type": "command", "command": "other-tool"}})");
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()), foreign);
        EXPECT_EQ(state.installClaudeBridge(),
                  "Installed Lumetra bridge wrapping your existing status line.");
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()), wrapping);
        EXPECT_EQ(state.settings().previousClaudeStatusLineCommand, "other-tool");
        EXPECT_EQ(state.uninstallClaudeBridge(), "Removed bridge and restored your previous status line.");
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()), foreign);
        EXPECT_EQ(state.settings().previousClaudeStatusLineCommand, std::nullopt);
    }
}

// Three kinds of unreadable settings: invalid JSON, a JSON array, and a directory at the file's
// path.
TEST(ClaudeBridgeSectionPresenter, UnreadableClaudeSettingsReadAsNotInstalledAndAreNeverRewritten) {
    namespace P = ClaudeBridgeSectionPresenter;
    struct Case {
        const char* name;
        // Install and repair share one message; uninstall has its own, which for bad content is
        // the generic unreadable text.
        std::optional<std::string> content; // none: a folder stands where the file should be
        std::string installMessage;
        std::string uninstallMessage;
    };
    const std::string unreadable = "Claude settings could not be read. No settings were changed.";
    // The folder case names the path with ~ and uses the same text for every button.
    const std::string folder =
        "Claude settings could not be read: ~/.claude/settings.json (a folder, not a file). No settings were "
        "changed.";
    const Case cases[] = {
        {"not JSON", std::string("{\"statusLine\": "),
         "Claude settings could not be read as a JSON object. No settings were changed.", unreadable},
        {"a JSON array", std::string("[1, 2]"),
         "Claude settings could not be read as a JSON object. No settings were changed.", unreadable},
        {"a folder", std::nullopt, folder, folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        AppState& state = h.make();
        const fs::path path = h.home.path() / kClaudeSettings;
        if (c.content)
            h.home.write(kClaudeSettings, *c.content);
        else
            fs::create_directories(path);
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()),
                  (StatusPillModel{"Not installed", Palette::neutral, Palette::neutral}));
        // Each button is pressed twice to show repeated attempts fail identically and never
        // half-apply.
        for (int press = 0; press < 2; ++press) {
            EXPECT_EQ(state.installClaudeBridge(), c.installMessage);
            EXPECT_EQ(state.repairClaudeBridge(), c.installMessage);
            EXPECT_EQ(state.uninstallClaudeBridge(), c.uninstallMessage);
        }
        EXPECT_FALSE(state.settings().claudeBridgeInstalled);
        // The original bytes, or the directory, must survive every press untouched.
        if (c.content)
            EXPECT_EQ(readText(path), *c.content);
        else
            EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(P::pill(state.claudeBridgeStatus()).text, "Not installed");
    }
}

// An error status shows its own errorText as the label, in the risky colours.
TEST(ClaudeBridgeSectionPresenter, AnErrorStateShowsItsOwnTextInTheFailureColour) {
    ClaudeBridgeStatus status;
    status.state = ClaudeBridgeStatus::State::error;
    status.errorText = "Broken";
    EXPECT_EQ(ClaudeBridgeSectionPresenter::pill(status),
              (StatusPillModel{"Broken", Palette::riskyText, Palette::riskyFill}));
}

// The bool is whether Codex was found in PATH; the model pairs a pill with the caption under it.
TEST(CodexSectionPresenter, FoundAndNotFound) {
    EXPECT_EQ(CodexSectionPresenter::model(true),
              (CodexSectionModel{{"Found in PATH", Palette::safeText, Palette::safeFill},
                                 "Codex usage appears live when demo mode is off."}));
    EXPECT_EQ(CodexSectionPresenter::model(false),
              (CodexSectionModel{{"Not found", Palette::neutral, Palette::neutral},
                                 "Install the Codex CLI to enable live usage."}));
}

// The list holds exactly one name.
TEST(MoreProvidersSectionPresenter, ListsCursorAlone) {
    EXPECT_EQ(MoreProvidersSectionPresenter::names(), std::vector<std::string>{"Cursor"});
}
