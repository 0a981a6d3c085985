/*
 * Exercises install, uninstall and currentStatus against a temporary home, with settings in
 * .claude/settings.json, a restoration record in the data folder and a backup beside the settings
 * file. Fixture gives those paths and the exact command the installer writes, and GuardedWriteHook
 * lets a test inject another writer just before the installer's guarded write. Installing over a
 * foreign statusLine stores it in the record and reports wrapping; uninstall writes it back and
 * deletes the record. Refusals and failures must leave the settings bytes, the record and the
 * backup exactly as found, and must name the reason in the outcome message.
 */
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Utilities/AppLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
using nlohmann::json;
using State = ClaudeBridgeStatus::State;
namespace Installer = lumetra::ClaudeStatusLineBridgeInstaller;
namespace fs = std::filesystem;

namespace {

// Both paths are relative to the temporary home; TempHome::write creates them there.
const char* kSettings = ".claude/settings.json";
const char* kRecord = ".local/share/Lumetra/claude-prev-statusline.json";

struct Fixture {
    TempHome home;
    fs::path settings() const { return home.path() / kSettings; }
    fs::path record() const { return home.path() / kRecord; }
    // The command install is expected to write: python3 and the single-quoted path of the deployed
    // script.
    std::string ours() const { return Installer::command(home.dataFolder() / Installer::scriptName); }
    json settingsJson() const { return json::parse(readText(settings())); }
    void writeSettings(const json& j) const { home.write(kSettings, j.dump()); }
};

// Restores the write hook even when an assertion fails half-way.
struct GuardedWriteHook {
    // Installs a callback the installer runs just before its guarded write; the destructor clears
    // it so no later test inherits it.
    explicit GuardedWriteHook(std::function<void()> hook) {
        Installer::testing::setBeforeGuardedWrite(std::move(hook));
    }
    ~GuardedWriteHook() { Installer::testing::setBeforeGuardedWrite(nullptr); }
};

} // namespace

TEST(ClaudeStatusLineBridgeInstaller, InstallRefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> settings; // none: a folder stands where the file should be
        std::optional<std::string> record;   // written into the data folder when present
        std::string message;
    };
    const std::string unsupported =
        "This Claude status-line format is not supported. No settings were changed.";
    const std::string recordExists =
        "A saved status-line restoration record already exists. No settings were "
        "changed; resolve it before installing another wrapper.";
    const std::string bridge = "python3 '/x/lumetra-claude-statusline-bridge.py'";
    // A leftover record blocks install unless settings already hold our command; under our
    // command, a record that is unparsable or whose saved entry has no command counts as
    // unreadable and is not read in the legacy shape.
    const Case cases[] = {
        {"a folder", std::nullopt, std::nullopt,
         "Claude settings could not be read: ~/.claude/settings.json (a folder, not a file). No settings "
         "were changed."},
        {"not JSON", std::string("{\"statusLine\":"), std::nullopt,
         "Claude settings could not be read as a JSON object. No settings were changed."},
        {"top level not an object", std::string("[1, 2]"), std::nullopt,
         "Claude settings could not be read as a JSON object. No settings were changed."},
        {"type not command", std::string(R"({"statusLine":{"type":"static","command":"echo hi"}})"),
         std::nullopt, unsupported},
        {"no type", std::string(R"({"statusLine":{"command":"echo hi"}})"), std::nullopt, unsupported},
        {"command not text", std::string(R"({"statusLine":{"type":"command","command":7}})"), std::nullopt,
         unsupported},
        {"empty entry", std::string(R"({"statusLine":{}})"), std::nullopt, unsupported},
        {"entry not an object", std::string(R"({"statusLine":"echo hi"})"), std::nullopt, unsupported},
        {"record left behind, no status line", std::string(R"({"model":"opus"})"),
         std::string(R"({"command":"echo old"})"), recordExists},
        {"record left behind, foreign status line",
         std::string(R"({"statusLine":{"type":"command","command":"echo mine"}})"),
         std::string(R"({"command":"echo old"})"), recordExists},
        {"record unreadable under our status line",
         std::string(R"({"statusLine":{"type":"command","command":")" + bridge + R"("}})"),
         std::string("{oops"),
         "The saved status-line restoration record is unreadable. No settings were changed."},
        {"record with an unusable entry gets no legacy reading",
         std::string(R"({"statusLine":{"type":"command","command":")" + bridge + R"("}})"),
         std::string(R"({"command":"echo old","statusLine":{"type":"command"}})"),
         "The saved status-line restoration record is unreadable. No settings were changed."},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.settings)
            f.home.write(kSettings, *c.settings);
        else
            fs::create_directories(f.settings());
        if (c.record)
            f.home.write(kRecord, *c.record);

        Installer::Outcome outcome = Installer::install();
        EXPECT_EQ(outcome.status.state, State::error) << c.name;
        EXPECT_EQ(outcome.status.errorText, c.message) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        if (c.settings) {
            EXPECT_EQ(readText(f.settings()), *c.settings) << c.name;
        }
        // Neither a backup nor a deployed script exists, so each refusal happens before anything
        // is written.
        EXPECT_FALSE(fs::exists(Installer::backupPath())) << c.name;
        EXPECT_FALSE(fs::exists(f.home.dataFolder() / Installer::scriptName)) << c.name;
        if (c.record) {
            EXPECT_EQ(readText(f.record()), *c.record) << c.name;
        }
    }
}

// With no settings file, install writes one holding only the statusLine entry and needs neither
// record nor backup.
TEST(ClaudeStatusLineBridgeInstaller, InstallWithoutSettingsCreatesOnlyTheEntry) {
    Fixture f;
    Installer::Outcome outcome = Installer::install();
    EXPECT_EQ(outcome.status.state, State::installed);
    EXPECT_EQ(outcome.status.previousCommand, std::nullopt);
    EXPECT_EQ(outcome.message, "Installed Lumetra bridge as the Claude status line.");

    EXPECT_EQ(f.settingsJson(), (json{{"statusLine", {{"type", "command"}, {"command", f.ours()}}}}));
    EXPECT_EQ(f.ours(), "python3 '" + (f.home.dataFolder() / Installer::scriptName).string() + "'");
    EXPECT_FALSE(fs::exists(Installer::backupPath()));
    EXPECT_FALSE(fs::exists(f.record()));

    auto script = Files::stat(f.home.dataFolder() / Installer::scriptName);
    ASSERT_TRUE(script);
    // The deployed script is executable by everyone and writable by the owner.
    EXPECT_EQ(script->mode, 0755u);
    // The marker tells SnapshotStore that the deployed script takes the journal lock, which lets
    // maintenance rewrite the journal.
    EXPECT_NE(readText(f.home.dataFolder() / Installer::scriptName).find("LUMETRA_SNAPSHOT_LOCK_V1"),
              std::string::npos);
    EXPECT_EQ(Installer::currentStatus().state, State::installed);
}

// Every "/" inside a JSON string of the file is written as "\/".
static ::testing::AssertionResult slashesEscaped(const std::string& text) {
    // Checks every slash in the text, not only inside strings, which works because these files
    // hold slashes only in strings; "a\/b" passes, while "a/b" fails at offset 1 and a leading
    // slash fails at 0.
    for (size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1))
        if (at == 0 || text[at - 1] != '\\')
            return ::testing::AssertionFailure() << "plain slash at " << at << " in " << text;
    return ::testing::AssertionSuccess();
}

// The settings, the record and the restored settings all escape slashes, and a URL under another
// key still parses back unchanged.
TEST(ClaudeStatusLineBridgeInstaller, WrittenSettingsAndRecordEscapeSlashes) {
    Fixture f;
    const json foreign = {{"type", "command"}, {"command", "~/bin/my-line.sh"}};
    f.writeSettings({{"statusLine", foreign}, {"docs", "https://example.com/a/b"}});

    ASSERT_EQ(Installer::install().status.state, State::wrapping);
    const std::string installed = readText(f.settings());
    EXPECT_TRUE(slashesEscaped(installed));
    EXPECT_NE(installed.find("\\/lumetra-claude-statusline-bridge.py"), std::string::npos) << installed;
    EXPECT_EQ(json::parse(installed)["docs"], "https://example.com/a/b");
    const std::string record = readText(f.record());
    EXPECT_TRUE(slashesEscaped(record));
    EXPECT_EQ(json::parse(record), (json{{"command", "~/bin/my-line.sh"}, {"statusLine", foreign}}));

    ASSERT_EQ(Installer::uninstall().status.state, State::notInstalled);
    const std::string restored = readText(f.settings());
    EXPECT_TRUE(slashesEscaped(restored));
    EXPECT_EQ(json::parse(restored)["statusLine"], foreign);
}

TEST(ClaudeStatusLineBridgeInstaller, ForeignStatusLineIsWrappedAndRestoredWhole) {
    Fixture f;
    const std::string original = R"({
    "zeta": {"b": 2, "a": [1, "x/y"]},
    "statusLine": {"type": "command", "command": "~/bin/my-line.sh --short", "padding": 2},
    "alpha": true
})";
    fs::path settings = f.home.write(kSettings, original);
    // Owner-only mode, to check that the rewrite keeps the file's permissions.
    ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
    json foreign = json::parse(original)["statusLine"];

    ClaudeBridgeStatus before = Installer::currentStatus();
    // Before install, the user's entry reads as foreign and its command is reported as the
    // previous one.
    EXPECT_EQ(before.state, State::foreign);
    EXPECT_EQ(before.previousCommand, "~/bin/my-line.sh --short");

    Installer::Outcome outcome = Installer::install();
    EXPECT_EQ(outcome.status.state, State::wrapping);
    EXPECT_EQ(outcome.status.previousCommand, "~/bin/my-line.sh --short");
    EXPECT_EQ(outcome.message, "Installed Lumetra bridge wrapping your existing status line.");

    json installed = f.settingsJson();
    EXPECT_EQ(installed["statusLine"], (json{{"type", "command"}, {"command", f.ours()}}));
    EXPECT_EQ(installed["zeta"], json::parse(original)["zeta"]);
    EXPECT_EQ(installed["alpha"], true);
    std::string text = readText(settings);
    // Keys are written in sorted order (alpha, statusLine, zeta), not in the file's original
    // order.
    EXPECT_LT(text.find("\"alpha\""), text.find("\"statusLine\""));
    EXPECT_LT(text.find("\"statusLine\""), text.find("\"zeta\""));
    EXPECT_NE(text.find("\n  \""), std::string::npos) << "pretty-printed";
    EXPECT_EQ(Files::stat(settings)->mode, 0600u) << "an owner-only settings file stays owner-only";

    // The record keeps every member of the user's entry; the backup holds the bytes before the first write.
    EXPECT_EQ(json::parse(readText(f.record())),
              (json{{"command", "~/bin/my-line.sh --short"}, {"statusLine", foreign}}));
    // The backup holds the exact original text, whitespace included.
    EXPECT_EQ(readText(Installer::backupPath()), original);
    EXPECT_EQ(Files::stat(Installer::backupPath())->mode, 0600u);

    // Installing again (a repair) sees our entry and the record, and writes no new record.
    std::string recordBytes = readText(f.record());
    // A repair keeps the record's bytes, so the saved entry is never overwritten with our own
    // command.
    Installer::Outcome repair = Installer::install();
    EXPECT_EQ(repair.status.state, State::wrapping);
    EXPECT_EQ(repair.status.previousCommand, "~/bin/my-line.sh --short");
    EXPECT_EQ(readText(f.record()), recordBytes);
    EXPECT_EQ(Installer::currentStatus().state, State::wrapping);

    Installer::Outcome removed = Installer::uninstall();
    EXPECT_EQ(removed.status.state, State::notInstalled);
    EXPECT_EQ(removed.message, "Removed bridge and restored your previous status line.");
    // Restored JSON equals the original, extra members of the entry such as padding included,
    // though the formatting may differ.
    EXPECT_EQ(f.settingsJson(), json::parse(original));
    EXPECT_FALSE(fs::exists(f.record()));
    EXPECT_EQ(readText(Installer::backupPath()), original) << "the backup is never replaced";
    EXPECT_EQ(Files::stat(settings)->mode, 0600u);
}

// currentStatus derives the state from the statusLine command and the record alone; the entry's
// type is not consulted.
TEST(ClaudeStatusLineBridgeInstaller, StatesFollowSettingsAndRecord) {
    struct Case {
        const char* name;
        std::optional<json> statusLine;
        std::optional<std::string> record;
        State state;
        std::optional<std::string> previous;
    };
    // The marker sits inside a larger shell command, showing that containment and not equality
    // decides ownership.
    const std::string wrapper = "bash -c 'python3 ~/x/lumetra-claude-statusline-bridge.py | tee /tmp/l'";
    // A command without the marker is foreign; with it, a readable record makes it wrapping with
    // the record's command, and an unreadable or missing record leaves it installed.
    const Case cases[] = {
        {"no status line", std::nullopt, std::nullopt, State::notInstalled, std::nullopt},
        {"entry without a command", json{{"type", "command"}}, std::nullopt, State::notInstalled,
         std::nullopt},
        {"type is not looked at", json{{"type", "static"}, {"command", "echo x"}}, std::nullopt,
         State::foreign, "echo x"},
        {"the marker anywhere is ours", json{{"type", "command"}, {"command", wrapper}}, std::nullopt,
         State::installed, std::nullopt},
        {"marker is case-sensitive",
         json{{"type", "command"}, {"command", "LUMETRA-CLAUDE-STATUSLINE-BRIDGE"}}, std::nullopt,
         State::foreign, "LUMETRA-CLAUDE-STATUSLINE-BRIDGE"},
        {"legacy record", json{{"type", "command"}, {"command", wrapper}},
         std::string(R"({"command":"echo old"})"), State::wrapping, "echo old"},
        {"unreadable record", json{{"type", "command"}, {"command", wrapper}}, std::string("nope"),
         State::installed, std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        json settings = {{"model", "opus"}};
        if (c.statusLine)
            settings["statusLine"] = *c.statusLine;
        f.writeSettings(settings);
        if (c.record)
            f.home.write(kRecord, *c.record);
        ClaudeBridgeStatus status = Installer::currentStatus();
        EXPECT_EQ(status.state, c.state) << c.name;
        EXPECT_EQ(status.previousCommand, c.previous) << c.name;
    }
}

// A record holding only a command is restored as a full entry of type command.
TEST(ClaudeStatusLineBridgeInstaller, LegacyRecordIsRestoredAsACommandEntry) {
    Fixture f;
    f.writeSettings(
        {{"statusLine",
          {{"type", "command"}, {"command", "python3 '/old/lumetra-claude-statusline-bridge.py'"}}}});
    f.home.write(kRecord, R"({"command":"echo old"})");
    Installer::Outcome outcome = Installer::uninstall();
    EXPECT_EQ(outcome.status.state, State::notInstalled);
    EXPECT_EQ(outcome.message, "Removed bridge and restored your previous status line.");
    EXPECT_EQ(f.settingsJson(), (json{{"statusLine", {{"type", "command"}, {"command", "echo old"}}}}));
    EXPECT_FALSE(fs::exists(f.record()));
}

// Once the record is gone, nothing ties our entry to the user's line, so install reports installed
// and uninstall removes the entry, leaving an empty object.
TEST(ClaudeStatusLineBridgeInstaller, ReinstallAfterTheRecordWasDeletedIsPlainInstalled) {
    Fixture f;
    f.writeSettings({{"statusLine", {{"type", "command"}, {"command", "echo mine"}}}});
    ASSERT_EQ(Installer::install().status.state, State::wrapping);
    fs::remove(f.record());
    Installer::Outcome outcome = Installer::install();
    EXPECT_EQ(outcome.status.state, State::installed);
    EXPECT_EQ(outcome.status.previousCommand, std::nullopt);

    Installer::Outcome removed = Installer::uninstall();
    EXPECT_EQ(removed.status.state, State::notInstalled);
    EXPECT_EQ(removed.message, "Removed the Lumetra status line.");
    EXPECT_EQ(f.settingsJson(), json::object());
}

TEST(ClaudeStatusLineBridgeInstaller, UninstallOutcomes) {
    struct Case {
        const char* name;
        std::optional<std::string> settings;
        std::optional<std::string> record;
        State state;
        std::string message;
    };
    // Returned whenever settings do not hold our command, whatever the record holds.
    const std::string notActive = "The Lumetra bridge is not the active status line. Your settings and "
                                  "restoration record were left untouched.";
    const std::string ours =
        R"({"statusLine":{"type":"command","command":"python3 '/a/lumetra-claude-statusline-bridge.py'"}})";
    // Missing settings is not an error, while settings that are not an object are; a record that
    // is valid JSON but not an object still counts as unreadable.
    const Case cases[] = {
        {"no settings", std::nullopt, std::nullopt, State::notInstalled,
         "No Claude settings found; nothing to uninstall."},
        {"not an object", std::string("true"), std::nullopt, State::error,
         "Claude settings could not be read. No settings were changed."},
        {"foreign", std::string(R"({"statusLine":{"type":"command","command":"echo mine"}})"),
         std::string(R"({"command":"echo old"})"), State::foreign, notActive},
        {"none", std::string(R"({"model":"opus"})"), std::nullopt, State::notInstalled, notActive},
        {"empty entry", std::string(R"({"statusLine":{}})"), std::nullopt, State::notInstalled, notActive},
        {"record unreadable", ours, std::string("[]"), State::error,
         "The saved status-line restoration record is unreadable. No settings were changed."},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.settings)
            f.home.write(kSettings, *c.settings);
        if (c.record)
            f.home.write(kRecord, *c.record);
        Installer::Outcome outcome = Installer::uninstall();
        EXPECT_EQ(outcome.status.state, c.state) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        if (c.settings) {
            EXPECT_EQ(readText(f.settings()), *c.settings) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(f.settings())) << c.name;
        }
        if (c.record) {
            EXPECT_EQ(readText(f.record()), *c.record) << c.name;
        }
        // No uninstall outcome creates a backup.
        EXPECT_FALSE(fs::exists(Installer::backupPath())) << c.name;
    }
}

// The hook replaces settings between the installer's read and its guarded write; the installer
// must notice the change, leave the other writer's bytes and remove the record it had just
// written.
TEST(ClaudeStatusLineBridgeInstaller, SettingsChangedDuringInstallAreLeftToTheOtherWriter) {
    Fixture f;
    f.writeSettings({{"statusLine", {{"type", "command"}, {"command", "echo mine"}}}});
    const std::string theirs = R"({"statusLine":{"type":"command","command":"echo mine"},"theme":"dark"})";
    Installer::Outcome outcome;
    {
        GuardedWriteHook hook([&] { f.home.write(kSettings, theirs); });
        outcome = Installer::install();
    }
    EXPECT_EQ(outcome.status.state, State::error);
    EXPECT_EQ(outcome.status.errorText, "write failed");
    EXPECT_EQ(outcome.status.previousCommand, "echo mine");
    EXPECT_EQ(outcome.message, "Failed to write ~/.claude/settings.json.");
    EXPECT_EQ(readText(f.settings()), theirs);
    EXPECT_FALSE(fs::exists(f.record())) << "the record this attempt wrote is discarded";
    EXPECT_FALSE(fs::exists(Installer::backupPath()));
}

// A single appended space is enough for the guarded write to refuse; the record must stay so a
// later uninstall can still restore the user's line.
TEST(ClaudeStatusLineBridgeInstaller, SettingsChangedDuringUninstallKeepTheRecord) {
    Fixture f;
    f.writeSettings({{"statusLine", {{"type", "command"}, {"command", "echo mine"}}}});
    ASSERT_EQ(Installer::install().status.state, State::wrapping);
    std::string record = readText(f.record());
    std::string theirs = readText(f.settings()) + " ";
    Installer::Outcome outcome;
    {
        GuardedWriteHook hook([&] { f.home.write(kSettings, theirs); });
        outcome = Installer::uninstall();
    }
    EXPECT_EQ(outcome.status.state, State::error);
    EXPECT_EQ(outcome.message,
              "Failed to restore Claude settings. The saved restoration record was retained.");
    EXPECT_EQ(outcome.status.previousCommand, "echo mine");
    EXPECT_EQ(readText(f.settings()), theirs);
    EXPECT_EQ(readText(f.record()), record);
}

// Settings the uninstall cannot read, or may not change, are named; the record stays for a later try.
TEST(ClaudeStatusLineBridgeInstaller, UninstallNamesSettingsItCannotReadOrMayNotChange) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& settings)> spoil;
        std::string message;
    };
    // One row puts a folder where the settings file was, the other makes the file read-only with
    // mode 0444.
    const Case cases[] = {
        {"a folder",
         [](const fs::path& settings) {
             fs::remove(settings);
             fs::create_directory(settings);
         },
         "Claude settings could not be read: ~/.claude/settings.json (a folder, not a file). No settings "
         "were "
         "changed."},
        {"read-only", [](const fs::path& settings) { ASSERT_EQ(::chmod(settings.c_str(), 0444), 0); },
         "~/.claude/settings.json is read-only. No settings were changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.writeSettings({{"statusLine", {{"type", "command"}, {"command", "echo mine"}}}});
        ASSERT_EQ(Installer::install().status.state, State::wrapping);
        const std::string record = readText(f.record());
        // Read before spoiling; the contents are compared afterwards only if the settings path was
        // and still is a regular file.
        const bool wasFile = fs::is_regular_file(f.settings());
        const std::string installed = readText(f.settings());
        c.spoil(f.settings());

        Installer::Outcome outcome = Installer::uninstall();
        EXPECT_EQ(outcome.status.state, State::error);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.status.previousCommand, "echo mine");
        EXPECT_EQ(readText(f.record()), record);
        if (wasFile && fs::is_regular_file(f.settings())) {
            EXPECT_EQ(readText(f.settings()), installed);
        }
    }
}

// An existing backup is neither replaced nor chmodded by a later install.
TEST(ClaudeStatusLineBridgeInstaller, ExistingBackupKeepsItsBytesAndMode) {
    Fixture f;
    f.writeSettings({{"model", "opus"}});
    fs::path backup = f.home.write(".claude/settings.json.lumetra-backup", "from last year");
    ASSERT_EQ(chmod(backup.c_str(), 0644), 0);
    ASSERT_EQ(Installer::install().status.state, State::installed);
    EXPECT_EQ(readText(backup), "from last year");
    EXPECT_EQ(Files::stat(backup)->mode, 0644u);
}

// A script that is there but could not be copied into the data folder is not a missing script: the
// message names what is in the way, the folder's problem or the copy with its path and reason.
TEST(ClaudeStatusLineBridgeInstaller, FailedDeployNamesTheRealReason) {
    struct Case {
        const char* name;
        std::function<void(const TempHome&)> arrange;
        std::function<std::string(const TempHome&)> reason;
    };
    // One row blocks the copy with a folder at the script's path, so the message carries the
    // system reason; the other puts a file in place of the data folder.
    const Case cases[] = {
        {"a folder where the script goes",
         [](const TempHome& home) {
             fs::create_directories(home.dataFolder() / Installer::scriptName / "x");
         },
         [](const TempHome& home) {
             return "Could not copy " + Paths::resource(Installer::scriptName)->string() + " to " +
                    (home.dataFolder() / Installer::scriptName).string() + " (Is a directory).";
         }},
        {"a file in the data folder's place",
         [](const TempHome& home) { home.write(".local/share/Lumetra", "notes"); },
         [](const TempHome& home) {
             return "The data folder " + home.dataFolder().string() + " is a file, not a folder.";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.writeSettings({{"model", "opus"}});
        const std::string before = readText(f.settings());
        c.arrange(f.home);
        Installer::Outcome outcome = Installer::install();
        // Every failure message ends with the same sentence saying settings were left alone.
        const std::string expected = c.reason(f.home) + " No settings were changed.";
        EXPECT_EQ(outcome.status.state, State::error);
        EXPECT_EQ(outcome.message, expected);
        EXPECT_EQ(outcome.status.errorText, expected);
        EXPECT_EQ(readText(f.settings()), before);
        EXPECT_FALSE(fs::exists(Installer::backupPath()));
        // Flushed first so the deploy error has reached the logger before lastError is read.
        AppLogger::shared().flush();
        ASSERT_TRUE(AppLogger::shared().lastError());
        EXPECT_EQ(AppLogger::shared().lastError()->rfind("Bridge deploy failed: ", 0), 0u);
    }
}

// Plain states print their name; error prints its text in quotes, with a quote, backslash, newline
// and tab escaped as \", \\, \n and \t.
TEST(ClaudeBridgeStatus, StateDescriptions) {
    struct Case {
        State state;
        std::string error;
        std::string expected;
    };
    const Case cases[] = {
        {State::notInstalled, "", "notInstalled"},
        {State::installed, "", "installed"},
        {State::wrapping, "", "wrapping"},
        {State::foreign, "", "foreign"},
        {State::error, "write failed", "error(\"write failed\")"},
        {State::error, "a \"b\"\\c\nd\te", "error(\"a \\\"b\\\"\\\\c\\nd\\te\")"},
    };
    for (const auto& c : cases) {
        ClaudeBridgeStatus status;
        status.state = c.state;
        status.errorText = c.error;
        EXPECT_EQ(status.stateDescription(), c.expected);
    }
}
