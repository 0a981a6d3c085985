/*
 * Adds or removes one command hook per entry of hookEvents in Claude Code's settings JSON; each
 * hook runs the deployed activity script with its state. `setInstalled` deploys the script before
 * editing when turning the hooks on. `edit` reads the settings and refuses any shape it cannot
 * rewrite without loss. It strips earlier-form hooks, and also current ones when removing, then
 * appends the current hook where it is missing. It writes back only when something changed. A hook
 * is recognised only by exact equality with `command(state)`, so after the data folder moves an
 * old hook is treated as legacy and replaced.
 */
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"

#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Providers/ActivityConfigFile.h"
#include "core/Providers/Claude/ClaudeCodeConfig.h"
#include "core/Providers/ScriptDeployer.h"
#include "core/Utilities/AppLogger.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace lumetra::ClaudeActivityHookInstaller {

namespace {

// For "done" this gives " claude done  # lumetra-activity", with two blanks before the hash.
std::string tail(std::string_view state) {
    return " claude " + std::string(state) + "  # lumetra-activity";
}

// `commandOut` must not be null and is written only when the result is true.
bool isHookObject(const json& hook, std::string* commandOut) {
    if (!hook.is_object())
        return false;
    auto type = hook.find("type");
    auto command = hook.find("command");
    if (type == hook.end() || !type->is_string() || type->get<std::string>() != "command")
        return false;
    if (command == hook.end() || !command->is_string())
        return false;
    *commandOut = command->get<std::string>();
    return true;
}

bool isOurHook(const json& hook, std::string_view state) {
    std::string text;
    return isHookObject(hook, &text) && text == command(state);
}

// Letters and digits (any script), blank, "/", "-", "." and "_".
bool plainPathText(std::string_view text) {
    // U8_NEXT decodes one code point per step and yields a negative value for an ill-formed
    // sequence, which rejects the whole text. Empty text passes; `isLegacy` checks emptiness
    // itself.
    int32_t i = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
        if (!(u_isalnum(c) || c == ' ' || c == '/' || c == '-' || c == '.' || c == '_'))
            return false;
    }
    return true;
}

// An earlier form of our hook: the script named through another data folder, with either quoting.
bool isLegacy(const json& hook, std::string_view state) {
    std::string text;
    // The exact current command is never legacy, so installing never drops and re-adds it.
    if (!isHookObject(hook, &text) || text == command(state))
        return false;
    // For "working" with double quotes, the start is `python3 "/` and the end is
    // `/Lumetra/lumetra-activity.py" claude working  # lumetra-activity`. The text between them
    // must be a non-empty run of plain path characters, so a path holding a quote, "$" or ";"
    // never matches.
    for (char quote : {'"', '\''}) {
        std::string start = std::string("python3 ") + quote + "/";
        std::string end = std::string("/Lumetra/") + scriptName + quote + tail(state);
        // Too short to hold both ends without them overlapping.
        if (text.size() < start.size() + end.size())
            continue;
        if (text.compare(0, start.size(), start) != 0 ||
            text.compare(text.size() - end.size(), end.size(), end) != 0)
            continue;
        std::string_view middle(text.data() + start.size(), text.size() - start.size() - end.size());
        if (!middle.empty() && plainPathText(middle))
            return true;
    }
    return false;
}

// An empty array passes.
bool isArrayOfObjects(const json& value) {
    if (!value.is_array())
        return false;
    for (const auto& item : value)
        if (!item.is_object())
            return false;
    return true;
}

// Some group of `groups` holds our hook for the state.
bool ours(const json* groups, std::string_view state) {
    // A null pointer or a value that is not an array of objects holds no hook.
    if (!groups || !isArrayOfObjects(*groups))
        return false;
    for (const auto& group : *groups) {
        auto hooks = group.find("hooks");
        if (hooks == group.end() || !isArrayOfObjects(*hooks))
            continue;
        for (const auto& hook : *hooks)
            if (isOurHook(hook, state))
                return true;
    }
    return false;
}

bool refused(const fs::path& file, const std::string& why) {
    return ActivityConfigFile::refuse("Activity hooks", file, why);
}

bool edit(bool installing) {
    fs::path path = ClaudeCodeConfig::settingsPath();
    Files::ReadResult read = ActivityConfigFile::read(path);
    // Only a read error refuses. A settings file that is not there is edited starting from an
    // empty object, with no original content to compare against when writing.
    if (read.status == Files::ReadStatus::error)
        return refused(path, "could not be read (" + read.reason + ")");
    std::optional<std::string> original;
    json settings = json::object();
    if (read.ok()) {
        original = read.data;
        std::optional<json> parsed = ClaudeCodeConfig::parseObject(read.data);
        if (!parsed)
            return refused(path, "could not be read as a JSON object");
        settings = std::move(*parsed);
    }
    const std::string unsupported = "holds hooks in a form that cannot be edited safely";

    // A "hooks" member that is present must be an object; an absent one starts as an empty object.
    json hooks = json::object();
    if (auto it = settings.find("hooks"); it != settings.end()) {
        if (!it->is_object())
            return refused(path, unsupported);
        hooks = *it;
    }

    bool anyChanged = false;
    // Each event is checked and rebuilt in turn. A refusal in any event returns before the write,
    // so the file is never left half edited.
    for (const auto& [eventName, state] : hookEvents) {
        std::string event(eventName);
        json groups = json::array();
        if (auto it = hooks.find(event); it != hooks.end()) {
            if (!isArrayOfObjects(*it))
                return refused(path, unsupported);
            groups = *it;
        }
        // Every group must be a non-empty object whose "hooks" is an array of objects, or the
        // whole edit refuses.
        for (const auto& group : groups) {
            auto inner = group.find("hooks");
            if (group.empty() || inner == group.end() || !isArrayOfObjects(*inner))
                return refused(path, unsupported);
        }

        bool changed = false;
        json rebuilt = json::array();
        // A group with nothing dropped is copied whole, including members other than "hooks". A
        // group that loses all its hooks disappears, and a group that loses some keeps everything
        // except the dropped hooks.
        for (const auto& group : groups) {
            json kept = json::array();
            bool dropped = false;
            for (const auto& hook : group.at("hooks")) {
                if (isLegacy(hook, state) || (!installing && isOurHook(hook, state))) {
                    dropped = true;
                    continue;
                }
                kept.push_back(hook);
            }
            if (!dropped) {
                rebuilt.push_back(group);
                continue;
            }
            changed = true;
            if (kept.empty())
                continue;
            json altered = group;
            altered["hooks"] = std::move(kept);
            rebuilt.push_back(std::move(altered));
        }
        // A new group holding only our hook is appended when no remaining group already has it, so
        // repeated installs never duplicate it.
        if (installing && !ours(&rebuilt, state)) {
            rebuilt.push_back(
                json{{"hooks", json::array({json{{"type", "command"}, {"command", command(state)}}})}});
            changed = true;
        }
        // An untouched event keeps its exact form and position.
        if (!changed)
            continue;
        anyChanged = true;
        // An event left with no groups is removed rather than kept as an empty array.
        if (rebuilt.empty())
            hooks.erase(event);
        else
            hooks[event] = std::move(rebuilt);
    }

    // Nothing changed means nothing is written, and the call succeeds.
    if (!anyChanged)
        return true;
    if (hooks.empty())
        settings.erase("hooks");
    else
        settings["hooks"] = std::move(hooks);
    std::optional<std::string> bytes = ClaudeCodeConfig::serialise(settings);
    if (!bytes)
        return refused(path, "could not be written");
    // A read-only file was named in the log when it was refused.
    const auto written = ActivityConfigFile::write(*bytes, path, original);
    // `write` is given the original bytes so that it can detect a file changed since it was read.
    // Any outcome other than yes or no returns false without a further log line here.
    if (written == ActivityConfigFile::Written::no)
        return refused(path, "changed since it was read, or could not be written");
    return written == ActivityConfigFile::Written::yes;
}

} // namespace

fs::path scriptPath() {
    return LocalFileStore::baseDirectory() / scriptName;
}

std::string command(std::string_view state) {
    // Quoting keeps a script path with blanks or quotes as a single argument. For example,
    // "/home/a b/x.py" becomes '/home/a b/x.py'.
    return "python3 " + ClaudeCodeConfig::shellQuote(scriptPath().string()) + tail(state);
}

// True only when every event in hookEvents holds the exact current command. Unreadable settings or
// a missing "hooks" object give false.
bool isInstalled() {
    std::optional<json> settings = ClaudeCodeConfig::readSettings();
    if (!settings)
        return false;
    auto hooks = settings->find("hooks");
    if (hooks == settings->end() || !hooks->is_object())
        return false;
    for (const auto& [event, state] : hookEvents) {
        auto groups = hooks->find(std::string(event));
        if (groups == hooks->end() || !ours(&*groups, state))
            return false;
    }
    return true;
}

// Removing needs no script. When installing, a failed deploy returns false and leaves the settings
// untouched.
bool setInstalled(bool installed) {
    if (!installed)
        return edit(false);
    ScriptDeployer::Deployed deployed = ScriptDeployer::deploy(scriptName, "Activity script deploy failed: ");
    if (deployed.resourceMissing())
        AppLogger::shared().error("Activity hook: bundled script missing");
    if (!deployed.path)
        return false;
    return edit(true);
}

} // namespace lumetra::ClaudeActivityHookInstaller
