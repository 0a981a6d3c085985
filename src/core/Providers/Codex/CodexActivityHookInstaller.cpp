#include "core/Providers/Codex/CodexActivityHookInstaller.h"

#include "core/Platform/CodexPaths.h"
#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Providers/ActivityConfigFile.h"
#include "core/Providers/ScriptDeployer.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdio>
#include <string_view>
#include <unicode/utf8.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace lumetra::CodexActivityHookInstaller {

namespace {

// The user's entry as it stood before installation: the content of the restoration record.
struct Previous {
    std::vector<std::string> argv;
    std::optional<std::string> field; // the entry's lines joined with "\n"
};

// A located notify entry: lines [begin, end) of the configuration.
struct Field {
    size_t begin = 0;
    size_t end = 0;
    Previous previous;
};

// The reader refuses whatever the top-level section holds that it cannot delimit with certainty.
struct Unreadable {};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool validUtf8(std::string_view text) {
    if (text.size() > static_cast<size_t>(INT32_MAX))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// Length of the line break at `i` (U+000A to U+000D, U+0085, U+2028, U+2029), or 0.
size_t lineBreakAt(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    unsigned char c = byte(i);
    if (c >= 0x0A && c <= 0x0D)
        return 1;
    if (c == 0xC2 && byte(i + 1) == 0x85)
        return 2;
    if (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
        return 3;
    return 0;
}

// The elements of a notify value, or none when the text ends before the closing bracket (more lines
// are needed). Throws Unreadable when the text is not an array of strings on the key's own line.
std::optional<std::vector<std::string>> parseArray(std::string_view text) {
    size_t i = 0;
    auto skipBlanksAndComments = [&] {
        for (;;) {
            while (i < text.size() && isBlank(text[i]))
                ++i;
            if (i < text.size() && text[i] == '#') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
                continue;
            }
            return;
        }
    };

    skipBlanksAndComments();
    if (i >= text.size() || text[i] != '[')
        throw Unreadable{};
    ++i;
    std::vector<std::string> elements;
    bool justRead = false;
    for (;;) {
        skipBlanksAndComments();
        if (i >= text.size())
            return std::nullopt;
        if (text[i] == ']') {
            ++i;
            break;
        }
        if (justRead) {
            if (text[i] != ',')
                throw Unreadable{};
            ++i;
            justRead = false;
            continue;
        }
        char quote = text[i];
        if (quote != '"' && quote != '\'')
            throw Unreadable{};
        size_t start = i++;
        for (;;) {
            if (i >= text.size() || lineBreakAt(text, i))
                throw Unreadable{};
            if (text[i] == quote) {
                ++i;
                break;
            }
            // In a basic string the escaped character never closes it; the JSON decoder judges the escape.
            if (quote == '"' && text[i] == '\\') {
                ++i;
                if (i >= text.size() || lineBreakAt(text, i))
                    throw Unreadable{};
            }
            ++i; // quotes and backslashes are ASCII, so stepping by bytes never splits them
        }
        std::string_view token = text.substr(start, i - start);
        if (quote == '\'') {
            elements.emplace_back(token.substr(1, token.size() - 2));
        } else {
            json decoded = JSONFileText::parse(token);
            if (decoded.is_discarded() || !decoded.is_string())
                throw Unreadable{};
            elements.push_back(decoded.get<std::string>());
        }
        justRead = true;
    }
    skipBlanksAndComments();
    if (i != text.size())
        throw Unreadable{};
    return elements;
}

bool isNotifyKey(std::string_view key) {
    return key == "notify" || key == "\"notify\"" || key == "'notify'";
}

// A dotted key below notify, in any of its spellings ("notify.x", "notify . x", "'notify'.x"): Codex
// would read notify as a table, so a notify array added beside it would break the file.
bool isBelowNotify(std::string_view key) {
    for (std::string_view first : {"notify", "\"notify\"", "'notify'"}) {
        if (key.substr(0, first.size()) != first)
            continue;
        std::string_view rest = trimmed(key.substr(first.size()));
        if (!rest.empty() && rest.front() == '.')
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& lines, size_t begin, size_t end) {
    std::string text;
    for (size_t k = begin; k < end; ++k) {
        if (k > begin)
            text += '\n';
        text += lines[k];
    }
    return text;
}

// The top-level notify entry, or none. Throws Unreadable when the top-level section holds something
// that could hide or disguise an entry.
std::optional<Field> locate(const std::vector<std::string>& lines) {
    std::optional<Field> found;
    for (size_t k = 0; k < lines.size(); ++k) {
        std::string_view line = trimmed(lines[k]);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[')
            return found; // a table header ends the top-level section
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw Unreadable{};
        std::string_view key = trimmed(line.substr(0, equals));
        if (isNotifyKey(key)) {
            if (found)
                throw Unreadable{};
            size_t first = k;
            std::string value(line.substr(equals + 1));
            std::optional<std::vector<std::string>> argv = parseArray(value);
            while (!argv) {
                if (k + 1 >= lines.size())
                    throw Unreadable{};
                ++k;
                value += '\n';
                value += lines[k];
                argv = parseArray(value);
            }
            found = Field{first, k + 1, Previous{std::move(*argv), joined(lines, first, k + 1)}};
            continue;
        }
        std::string_view value = trimmed(line.substr(equals + 1));
        if (key.find('\\') != std::string_view::npos || isBelowNotify(key) ||
            value.find("\"\"\"") != std::string_view::npos || value.find("'''") != std::string_view::npos ||
            (!value.empty() && value.front() == '[' && value.back() != ']'))
            throw Unreadable{};
    }
    return found;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A TOML basic string. Control characters are escaped as well as the quote and the backslash, so no
// argument can end the line or the string early; the escapes are also JSON's, which the reader decodes.
std::string basicString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            out += "\\\\";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        char escape[8];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            out += escape;
            continue;
        }
        // Unicode line breaks are legal in TOML but would end a string for the reader above.
        if (size_t length = lineBreakAt(text, i); length > 1) {
            out += length == 2 ? "\\u0085"
                               : (static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
            i += length - 1;
            continue;
        }
        out += static_cast<char>(c);
    }
    out += '"';
    return out;
}

std::string notifyLine(const std::vector<std::string>& argv) {
    std::string line = "notify = [";
    for (size_t k = 0; k < argv.size(); ++k) {
        if (k > 0)
            line += ", ";
        line += basicString(argv[k]);
    }
    line += "]";
    return line;
}

std::vector<std::string> ourArgv() {
    return {scriptPath().string()};
}

// The argument names a copy of our script, whatever folder it lives in.
bool namesOurScript(std::string_view argument) {
    while (argument.size() > 1 && argument.back() == '/')
        argument.remove_suffix(1);
    size_t slash = argument.rfind('/');
    std::string_view last = slash == std::string_view::npos ? argument : argument.substr(slash + 1);
    return last == scriptName;
}

struct Configuration {
    std::optional<std::string> original; // the bytes read; none when the file did not exist
    std::vector<std::string> lines;
    std::optional<Field> entry;
};

bool refused(const fs::path& file, const std::string& why) {
    return ActivityConfigFile::refuse("Codex notify hook", file, why);
}

// None when the configuration cannot be read safely; `why` then says why.
std::optional<Configuration> readConfiguration(std::string* why = nullptr) {
    auto fail = [why](std::string reason) -> std::optional<Configuration> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    Files::ReadResult read = ActivityConfigFile::read(CodexPaths::configFile());
    if (read.status == Files::ReadStatus::error)
        return fail("could not be read (" + read.reason + ")");
    Configuration config;
    if (read.ok())
        config.original = std::move(read.data);
    std::string_view text = config.original ? std::string_view(*config.original) : std::string_view();
    if (!validUtf8(text))
        return fail("is not UTF-8 text");
    config.lines = splitLines(text);
    try {
        config.entry = locate(config.lines);
    } catch (const Unreadable&) {
        return fail("has a top-level section that cannot be edited safely");
    }
    return config;
}

bool writeConfiguration(const Configuration& config, size_t begin, size_t end,
                        const std::vector<std::string>& replacement) {
    std::vector<std::string> lines(config.lines.begin(), config.lines.begin() + static_cast<long>(begin));
    lines.insert(lines.end(), replacement.begin(), replacement.end());
    lines.insert(lines.end(), config.lines.begin() + static_cast<long>(end), config.lines.end());
    // A read-only file was named in the log when it was refused.
    const auto written =
        ActivityConfigFile::write(joined(lines, 0, lines.size()), CodexPaths::configFile(), config.original);
    if (written == ActivityConfigFile::Written::no)
        return refused(CodexPaths::configFile(), "changed since it was read, or could not be written");
    return written == ActivityConfigFile::Written::yes;
}

bool deployScript() {
    return ScriptDeployer::deploy(scriptName, "Codex notify deploy failed: ").path.has_value();
}

bool writeRecord(const Previous& previous) {
    json record = {{"argv", previous.argv}};
    if (previous.field)
        record["field"] = *previous.field;
    std::string bytes;
    try {
        bytes = record.dump();
    } catch (const json::exception&) {
        return false;
    }
    return Files::writeAtomic(recordPath(), bytes);
}

// The lines that take the installed entry's place on removal; none when the record cannot be trusted.
std::optional<std::vector<std::string>> restoration() {
    Files::ReadResult read = Files::read(recordPath());
    if (read.status == Files::ReadStatus::missing)
        return std::vector<std::string>{};
    if (!read.ok())
        return std::nullopt;
    json record = JSONFileText::parse(read.data);
    if (!record.is_object())
        return std::nullopt;
    auto argvIt = record.find("argv");
    if (argvIt == record.end() || !argvIt->is_array())
        return std::nullopt;
    std::vector<std::string> argv;
    for (const auto& item : *argvIt) {
        if (!item.is_string())
            return std::nullopt;
        argv.push_back(item.get<std::string>());
    }
    auto fieldIt = record.find("field");
    if (fieldIt != record.end() && !fieldIt->is_null()) {
        if (!fieldIt->is_string())
            return std::nullopt;
        // The kept text goes back verbatim only while it still reads as the same command.
        std::vector<std::string> lines = splitLines(fieldIt->get_ref<const std::string&>());
        std::optional<Field> entry;
        try {
            entry = locate(lines);
        } catch (const Unreadable&) {
            return std::nullopt;
        }
        if (!entry || entry->begin != 0 || entry->end != lines.size() || entry->previous.argv != argv)
            return std::nullopt;
        return lines;
    }
    if (argv.empty())
        return std::vector<std::string>{};
    return std::vector<std::string>{notifyLine(argv)};
}

bool install(const Configuration& config) {
    const std::optional<Field>& entry = config.entry;
    if (entry && entry->previous.argv == ourArgv())
        return deployScript();
    // An entry that already runs some copy of the script must never be kept as the user's own.
    if (entry)
        for (const auto& argument : entry->previous.argv)
            if (namesOurScript(argument))
                return refused(CodexPaths::configFile(), "already runs the notify script in another form");
    if (!deployScript())
        return false;
    if (!writeRecord(entry ? entry->previous : Previous{}))
        return refused(recordPath(), "could not be written");
    std::vector<std::string> installed{notifyLine(ourArgv())};
    if (entry)
        return writeConfiguration(config, entry->begin, entry->end, installed);
    return writeConfiguration(config, 0, 0, installed);
}

bool remove(const Configuration& config) {
    const std::optional<Field>& entry = config.entry;
    if (!entry || entry->previous.argv != ourArgv())
        return true;
    std::optional<std::vector<std::string>> replacement = restoration();
    if (!replacement)
        return refused(recordPath(), "cannot be used to put the earlier notify entry back");
    if (!writeConfiguration(config, entry->begin, entry->end, *replacement))
        return false;
    Files::remove(recordPath());
    return true;
}

} // namespace

fs::path scriptPath() {
    return LocalFileStore::baseDirectory() / scriptName;
}

fs::path recordPath() {
    return LocalFileStore::baseDirectory() / recordName;
}

std::optional<std::vector<std::string>> currentNotifyArgv() {
    std::optional<Configuration> config = readConfiguration();
    if (!config || !config->original || !config->entry)
        return std::nullopt;
    return config->entry->previous.argv;
}

bool isInstalled() {
    std::optional<std::vector<std::string>> argv = currentNotifyArgv();
    return argv && *argv == ourArgv();
}

bool edit(bool installing) {
    std::string why;
    std::optional<Configuration> config = readConfiguration(&why);
    if (!config)
        return refused(CodexPaths::configFile(), why);
    return installing ? install(*config) : remove(*config);
}

} // namespace lumetra::CodexActivityHookInstaller
