/*
 * Reads the top-level settings of Codex's config.toml with a line scanner rather than a full TOML
 * parser. parse() walks the lines and uses singleLineValue() to cut each trailing comment and
 * reject values that run onto later lines. scalar() turns what is left into a string, and the
 * collected keys are then picked into a CodexConfig. resolvedSpeedMode() maps a service tier or
 * fast-mode setting, together with a model name, to a speed label. read() loads the file with a 4
 * MiB cap and rejects bytes that are not valid UTF-8.
 */
#include "core/Providers/Codex/CodexConfigReader.h"

#include "core/Platform/CodexPaths.h"

#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Utilities/JSONFileText.h"
#include "core/Platform/Text.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <map>
#include <set>

namespace lumetra {

namespace {

// substr clamps to the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimmedHorizontal(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Unlike trimmedHorizontal, this also strips '\r', so CRLF lines scan the same as LF lines.
std::string_view trimmedWhitespace(std::string_view text) {
    constexpr const char* space = " \t\r\n\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The value of one line without its trailing comment, or none when it does not end on this line.
std::optional<std::string_view> singleLineValue(std::string_view value) {
    // An empty value comes back as empty. scalar() rejects it, so the key counts as seen but is
    // not stored.
    if (value.empty())
        return value;
    char quote = 0;
    bool escaped = false;
    int depth = 0;
    std::size_t end = value.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // Inside quotes, '#' and brackets lose their meaning. Backslash escapes count only in
        // double-quoted strings.
        if (quote) {
            if (quote == '"' && escaped) {
                escaped = false;
            } else if (quote == '"' && c == '\\') {
                escaped = true;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        // Example: `"gpt-5.5" # note` is cut here at the '#' and trimmed to `"gpt-5.5"`.
        if (c == '#') {
            end = i;
            break;
        }
        if (c == '"' || c == '\'') {
            // A triple quote opens a multi-line string, so the value cannot end on this line.
            if (startsWith(value.substr(i), std::string(3, c)))
                return std::nullopt;
            quote = c;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth < 0)
                return std::nullopt;
        }
    }
    // An open quote or bracket means the value continues on the next line.
    if (quote || depth != 0)
        return std::nullopt;
    return trimmedHorizontal(value.substr(0, end));
}

// The string a single-line value stands for; none for forms the scanner does not read.
std::optional<std::string> scalar(std::string_view value) {
    if (value == "true" || value == "false")
        return std::string(value);
    if (startsWith(value, "\"")) {
        auto decoded = JSONFileText::parse(value);
        if (decoded.is_string())
            return decoded.get<std::string>();
        return std::nullopt;
    }
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        auto inner = value.substr(1, value.size() - 2);
        if (inner.find('\'') != std::string_view::npos)
            return std::nullopt;
        return std::string(inner);
    }
    return std::nullopt;
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& values, const char* key) {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace

std::optional<std::string>
CodexConfig::resolvedSpeedMode(const std::optional<std::string>& model,
                               const std::optional<std::string>& tierArgument) const {
    // byModel reads the model parameter, not the configured model member it shadows. For example,
    // model "gpt-5.4-mini" with tier "Priority" lowers to "priority" and yields "fast-gpt-5.4".
    auto byModel = [&]() -> std::string {
        if (model && startsWith(*model, "gpt-5.5"))
            return "fast-gpt-5.5";
        if (model && startsWith(*model, "gpt-5.4"))
            return "fast-gpt-5.4";
        return "unknown-fast";
    };
    const std::optional<std::string>& tier = tierArgument ? tierArgument : serviceTier;
    if (tier) {
        std::string lowered = Text::lowercased(*tier);
        if (lowered == "default" || lowered == "standard")
            return "standard";
        if (lowered == "fast" || lowered == "priority")
            return byModel();
        // A tier that is present but not recognized gives none; fast mode is not consulted as a
        // fallback.
        return std::nullopt;
    }
    if (!fastMode)
        return std::nullopt;
    std::string lowered = Text::lowercased(*fastMode);
    if (lowered == "false" || lowered == "standard")
        return "standard";
    if (lowered == "true" || lowered == "fast" || lowered == "fast-gpt-5.5" || lowered == "fast-gpt-5.4" ||
        lowered == "unknown-fast")
        return byModel();
    return std::nullopt;
}

namespace CodexConfigReader {

CodexConfig parse(std::string_view text) {
    std::map<std::string, std::string> values;
    std::set<std::string> seen;
    std::size_t start = 0;
    // The loop runs while start <= size, so a last line without a newline is still read. Setting
    // start past the end then stops the loop. For "a=1", start becomes 4 after its only line.
    while (start <= text.size()) {
        std::size_t newline = text.find('\n', start);
        std::string_view rawLine =
            text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        start = newline == std::string_view::npos ? text.size() + 1 : newline + 1;

        std::string_view line = trimmedWhitespace(rawLine);
        if (line.empty() || line.front() == '#')
            continue;
        // A table header ends the top-level section; nothing after it is read.
        if (line.front() == '[')
            break;
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            break;
        std::string key(trimmedHorizontal(line.substr(0, equals)));
        auto value = singleLineValue(trimmedHorizontal(line.substr(equals + 1)));
        // A value that spans lines stops the whole scan, because the lines that follow belong to
        // it.
        if (!value)
            break;
        // Keys are kept as written, so quoted or dotted keys never match the names looked up
        // below. A repeated key is erased, and seen keeps it erased: model="a" followed by
        // model="b" leaves model unset.
        if (seen.insert(key).second) {
            if (auto parsed = scalar(*value))
                values[key] = *parsed;
        } else {
            values.erase(key);
        }
    }
    CodexConfig config;
    config.model = lookup(values, "model");
    config.modelReasoningEffort = lookup(values, "model_reasoning_effort");
    config.planModeReasoningEffort = lookup(values, "plan_mode_reasoning_effort");
    config.serviceTier = lookup(values, "service_tier");
    // "fast" is used when present; "fast_mode" is read only when it is absent.
    config.fastMode = lookup(values, "fast");
    if (!config.fastMode)
        config.fastMode = lookup(values, "fast_mode");
    return config;
}

CodexConfig read() {
    auto file = Files::read(CodexPaths::home() / "config.toml", 4 * 1024 * 1024);
    // A failed read, or bytes that are not valid UTF-8, gives the empty record.
    if (!file.ok() || !simdjson::validate_utf8(file.data.data(), file.data.size()))
        return {};
    return parse(file.data);
}

} // namespace CodexConfigReader

} // namespace lumetra
