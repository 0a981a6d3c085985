/*
 * Installs and removes this program's bridge as Claude Code's status line by editing the settings
 * file, keeping any status line it replaces in a restoration record so that uninstall can put it
 * back. install and uninstall read the settings and refuse formats and record states they cannot
 * handle before changing any file. Each settings write goes through writeSettings, a
 * compare-and-swap against the bytes first read that backs up the content being replaced.
 * currentStatus derives the bridge state from the settings' status-line command and the record,
 * and failure results carry the record's previous command.
 */
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"

#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/Providers/ActivityConfigFile.h"
#include "core/Providers/Claude/ClaudeCodeConfig.h"
#include "core/Providers/ScriptDeployer.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace fs = std::filesystem;
using nlohmann::json;

namespace lumetra::ClaudeStatusLineBridgeInstaller {

namespace {

using State = ClaudeBridgeStatus::State;

// One process-wide hook, empty unless testing::setBeforeGuardedWrite sets one; writeSettings calls
// it before its first comparison.
std::function<void()>& beforeGuardedWrite() {
    static std::function<void()> hook;
    return hook;
}

// A command belongs to the bridge when `marker` appears anywhere in its text.
bool isOurs(const std::string& command) {
    return command.find(marker) != std::string::npos;
}

// The "command" text of a status-line object, when it is an object holding one.
std::optional<std::string> commandOf(const json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    auto it = entry.find("command");
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Two record layouts are read: the full entry under "statusLine", returned as stored, and a form
// holding only a top-level "command", which is rebuilt as a command entry.
std::optional<json> readPreviousStatusLine() {
    Files::ReadResult read = Files::read(restorationRecordPath());
    if (!read.ok())
        return std::nullopt;
    std::optional<json> record = ClaudeCodeConfig::parseObject(read.data);
    if (!record)
        return std::nullopt;
    if (auto it = record->find("statusLine"); it != record->end()) {
        if (commandOf(*it))
            return *it;
        return std::nullopt; // an unusable entry gets no legacy reading
    }
    if (auto command = commandOf(*record))
        return json{{"type", "command"}, {"command", *command}};
    return std::nullopt;
}

std::optional<std::string> readPreviousCommand() {
    if (auto entry = readPreviousStatusLine())
        return commandOf(*entry);
    return std::nullopt;
}

// Compact {"command", "statusLine"}, written only when no record exists; the bytes written, or none.
std::optional<std::string> writePreviousStatusLine(const json& statusLine) {
    // Callers pass an entry already checked to hold a string "command"; a json::exception from
    // dumping counts as nothing written.
    json record = {{"command", statusLine.at("command")}, {"statusLine", statusLine}};
    std::string bytes;
    try {
        bytes = JSONFileText::dump(record);
    } catch (const json::exception&) {
        return std::nullopt;
    }
    // Owner-only: it copies part of a settings file that may itself be owner-only.
    if (!Files::writeIfAbsent(restorationRecordPath(), bytes, 0600))
        return std::nullopt;
    // The exact bytes are returned so discardUnusedRestoration can later tell whether the record
    // is still the one written here.
    return bytes;
}

// The settings file still holds `replacing` (or is still absent when `replacing` is none).
// `present` tells the caller which of the two it found.
bool unchangedSince(const std::optional<std::string>& replacing, bool& present) {
    // A read error counts as a change, so the write is refused.
    Files::ReadResult current = ActivityConfigFile::read(ClaudeCodeConfig::settingsPath());
    if (current.status == Files::ReadStatus::error)
        return false;
    present = current.ok();
    if (present != replacing.has_value())
        return false;
    // The comparison is byte for byte, so a reformatted file with the same meaning also counts as
    // changed.
    return !present || current.data == *replacing;
}

using ActivityConfigFile::Written;

// Compare-and-swap: compared once before the backup and once more just before the atomic write.
Written writeSettings(const json& settings, const std::optional<std::string>& replacing) {
    // The hook runs before the first comparison, so a change it makes to the settings is caught by
    // that comparison.
    if (beforeGuardedWrite())
        beforeGuardedWrite()();
    std::optional<std::string> bytes = ClaudeCodeConfig::serialise(settings);
    if (!bytes)
        return Written::no;
    bool present = false;
    if (!unchangedSince(replacing, present))
        return Written::no;
    const fs::path path = ClaudeCodeConfig::settingsPath();
    ActivityConfigFile::Opened opened = ActivityConfigFile::open(path);
    // A read-only file is reported apart from other failures, so the caller can name it.
    if (!opened.file)
        return opened.readOnly ? Written::readOnly : Written::no;
    // The backup holds the bytes being replaced and is made only when a file existed; a failed
    // backup stops the write.
    if (present && !ActivityConfigFile::keepBackup(backupPath(), *replacing))
        return Written::no;
    // Second comparison: the file may have changed while it was being opened and backed up.
    if (!unchangedSince(replacing, present))
        return Written::no;
    return ActivityConfigFile::commit(*opened.file, *bytes, path) ? Written::yes : Written::no;
}

void discardUnusedRestoration(const std::string& written) {
    // The record is removed only when it still holds exactly the bytes this install wrote and the
    // settings do not now point at the bridge, since uninstall would need the record in that case.
    Files::ReadResult current = Files::read(restorationRecordPath());
    if (!current.ok() || current.data != written)
        return;
    if (auto settings = ClaudeCodeConfig::readSettings()) {
        if (auto it = settings->find("statusLine"); it != settings->end()) {
            if (auto command = commandOf(*it); command && isOurs(*command))
                return;
        }
    }
    Files::remove(restorationRecordPath());
}

Outcome outcome(State state, std::string message, std::optional<std::string> previous = std::nullopt,
                std::string errorText = {}) {
    Outcome result;
    result.status.state = state;
    result.status.errorText = std::move(errorText);
    result.status.previousCommand = std::move(previous);
    result.message = std::move(message);
    return result;
}

Outcome failure(const std::string& message) {
    // Failures still report the record's previous command, so the status keeps what an uninstall
    // would restore; the message doubles as the error text.
    return outcome(State::error, message, readPreviousCommand(), message);
}

// The settings file the user made read-only: it is theirs to change.
Outcome readOnly() {
    return failure(Paths::forDisplay(ClaudeCodeConfig::settingsPath()) +
                   " is read-only. No settings were changed.");
}

// The settings file that could not be read, named as the user knows it, and why.
Outcome unreadable(const Files::ReadResult& read) {
    return failure(
        "Claude settings could not be read: " + Paths::forDisplay(ClaudeCodeConfig::settingsPath()) + " (" +
        read.reason + "). No settings were changed.");
}

} // namespace

// The script and the restoration record both live in the program's base directory.
fs::path scriptPath() {
    return LocalFileStore::baseDirectory() / scriptName;
}
fs::path restorationRecordPath() {
    return LocalFileStore::baseDirectory() / "claude-prev-statusline.json";
}

fs::path backupPath() {
    // The suffix is appended to the full file name, extension included, so the backup sits beside
    // the settings file.
    fs::path backup = ClaudeCodeConfig::settingsPath();
    backup += ".lumetra-backup";
    return backup;
}

std::string command(const fs::path& script) {
    // The path is shell-quoted, so a base directory containing spaces still reaches python3 as one
    // argument.
    return "python3 " + ClaudeCodeConfig::shellQuote(script.string());
}

// The default status comes back when the settings cannot be read, have no "statusLine", or hold no
// string command there. A command without the marker is foreign and is reported as the previous
// command; the bridge's own is wrapping when the record names a previous command, otherwise
// installed.
ClaudeBridgeStatus currentStatus() {
    ClaudeBridgeStatus status;
    std::optional<json> settings = ClaudeCodeConfig::readSettings();
    if (!settings)
        return status;
    auto it = settings->find("statusLine");
    if (it == settings->end())
        return status;
    std::optional<std::string> command = commandOf(*it);
    if (!command)
        return status;
    if (!isOurs(*command)) {
        status.state = State::foreign;
        status.previousCommand = command;
        return status;
    }
    status.previousCommand = readPreviousCommand();
    status.state = status.previousCommand ? State::wrapping : State::installed;
    return status;
}

Outcome install() {
    Files::ReadResult read = ActivityConfigFile::read(ClaudeCodeConfig::settingsPath());
    std::optional<std::string> original;
    json settings = json::object();
    // A read error stops here; a missing file leaves `settings` an empty object and `original`
    // none, so writeSettings requires the file to still be absent.
    if (read.status == Files::ReadStatus::error)
        return unreadable(read);
    if (read.ok()) {
        original = read.data;
        std::optional<json> parsed = ClaudeCodeConfig::parseObject(read.data);
        if (!parsed)
            return failure("Claude settings could not be read as a JSON object. No settings were changed.");
        settings = std::move(*parsed);
    }

    std::optional<json> existing;
    bool existingIsOurs = false;
    if (auto it = settings.find("statusLine"); it != settings.end()) {
        std::optional<std::string> command = commandOf(*it);
        auto type = it->is_object() ? it->find("type") : it->end();
        // Only a non-empty object of type "command" with a string command is accepted; any other
        // shape stops the install before anything is written.
        bool supported = it->is_object() && !it->empty() && command && type != it->end() &&
                         type->is_string() && type->get<std::string>() == "command";
        if (!supported)
            return failure("This Claude status-line format is not supported. No settings were changed.");
        existing = *it;
        existingIsOurs = isOurs(*command);
    }

    // A record is accepted only when the bridge is already the status line and the record reads
    // back; in every other case installing stops before any file is touched.
    if (Files::exists(restorationRecordPath())) {
        if (!existing || !existingIsOurs)
            return failure("A saved status-line restoration record already exists. No settings were changed; "
                           "resolve it before installing another wrapper.");
        if (!readPreviousStatusLine())
            return failure(
                "The saved status-line restoration record is unreadable. No settings were changed.");
    }

    // The script is deployed before the settings change, so a failed deploy returns before the
    // settings are edited.
    ScriptDeployer::Deployed deployed = ScriptDeployer::deploy(scriptName, "Bridge deploy failed: ");
    if (deployed.resourceMissing())
        return outcome(State::error, "Could not locate the bundled bridge script.", std::nullopt,
                       "Bundle script missing");
    if (!deployed.path)
        return failure(deployed.failure + " No settings were changed.");
    const fs::path script = *deployed.path;

    std::optional<std::string> previous;
    std::optional<std::string> recordWritten;
    // Reinstalling over the bridge keeps the record and reports its command; replacing a foreign
    // line saves that line first, and the save meets no existing record because one would have
    // stopped the install above.
    if (existing && existingIsOurs) {
        previous = readPreviousCommand();
    } else if (existing) {
        recordWritten = writePreviousStatusLine(*existing);
        if (!recordWritten)
            return failure("Could not save your existing status line. No settings were changed.");
        previous = commandOf(*existing);
    }

    // The entry is rebuilt with only type and command, so other fields of an earlier bridge entry
    // are dropped.
    settings["statusLine"] = json{{"type", "command"}, {"command", command(script)}};
    // `original` is the content expected on disk, so an edit made since the read makes the write
    // fail instead of being overwritten.
    if (const Written written = writeSettings(settings, original); written != Written::yes) {
        // A record saved for this attempt is removed again, because the settings were not changed.
        if (recordWritten)
            discardUnusedRestoration(*recordWritten);
        if (written == Written::readOnly)
            return readOnly();
        return outcome(State::error,
                       "Failed to write " + Paths::forDisplay(ClaudeCodeConfig::settingsPath()) + ".",
                       previous, "write failed");
    }
    // Wrapping whenever there is a previous command, whether it came from the record or from the
    // line just replaced.
    if (previous)
        return outcome(State::wrapping, "Installed Lumetra bridge wrapping your existing status line.",
                       previous);
    return outcome(State::installed, "Installed Lumetra bridge as the Claude status line.");
}

Outcome uninstall() {
    Files::ReadResult read = ActivityConfigFile::read(ClaudeCodeConfig::settingsPath());
    // With no settings file there is nothing to remove, and this returns before any record check.
    if (read.status == Files::ReadStatus::missing)
        return outcome(State::notInstalled, "No Claude settings found; nothing to uninstall.");
    if (read.status == Files::ReadStatus::error)
        return unreadable(read);
    std::optional<json> settings = read.ok() ? ClaudeCodeConfig::parseObject(read.data) : std::nullopt;
    if (!settings)
        return failure("Claude settings could not be read. No settings were changed.");

    auto it = settings->find("statusLine");
    std::optional<std::string> active =
        (it != settings->end() && it->is_object() && !it->empty()) ? commandOf(*it) : std::nullopt;
    // When the bridge is not the active line nothing is touched, not even a leftover record, and
    // the result reports the current status.
    if (!active || !isOurs(*active)) {
        Outcome result;
        result.status = currentStatus();
        result.message =
            "The Lumetra bridge is not the active status line. Your settings and restoration record "
            "were left untouched.";
        return result;
    }

    std::optional<json> previous = readPreviousStatusLine();
    bool recordExists = Files::exists(restorationRecordPath());
    // A record that exists but cannot be read blocks uninstall, since going on would erase the
    // status line instead of restoring it.
    if (recordExists && !previous)
        return failure("The saved status-line restoration record is unreadable. No settings were changed.");
    auto notRestored = [](Written written) {
        if (written == Written::readOnly)
            return readOnly();
        return failure("Failed to restore Claude settings. The saved restoration record was retained.");
    };
    // The saved entry is restored whole, and the record is removed only after the settings write
    // succeeds, so a failed write leaves the record for another try.
    if (previous) {
        (*settings)["statusLine"] = *previous;
        if (const Written written = writeSettings(*settings, read.data); written != Written::yes)
            return notRestored(written);
        Files::remove(restorationRecordPath());
        return outcome(State::notInstalled, "Removed bridge and restored your previous status line.");
    }
    // Without a record, the status-line key is removed altogether.
    settings->erase("statusLine");
    if (const Written written = writeSettings(*settings, read.data); written != Written::yes)
        return notRestored(written);
    return outcome(State::notInstalled, "Removed the Lumetra status line.");
}

// Sets or clears the hook that writeSettings calls before each guarded write.
void testing::setBeforeGuardedWrite(std::function<void()> hook) {
    beforeGuardedWrite() = std::move(hook);
}

} // namespace lumetra::ClaudeStatusLineBridgeInstaller
