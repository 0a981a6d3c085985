/*
 * Gives the settings path, parses settings bytes into a JSON object, reads and parses the file in
 * one step, serialises for rewriting, and quotes text for a POSIX shell. `readSettings` returns
 * none unless the read succeeds and the top level is an object. `serialise` ends its output with a
 * newline.
 */
#include "core/Providers/Claude/ClaudeCodeConfig.h"

#include "core/Platform/ClaudePaths.h"
#include "core/Platform/Files.h"
#include "core/Providers/ActivityConfigFile.h"
#include "core/Utilities/JSONFileText.h"

namespace fs = std::filesystem;

namespace lumetra::ClaudeCodeConfig {

fs::path settingsPath() {
    return ClaudePaths::settingsFile();
}

std::optional<nlohmann::json> parseObject(std::string_view bytes) {
    nlohmann::json j = JSONFileText::parse(bytes);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

std::optional<nlohmann::json> readSettings() {
    Files::ReadResult read = ActivityConfigFile::read(settingsPath());
    if (!read.ok())
        return std::nullopt;
    return parseObject(read.data);
}

// Any nlohmann exception raised while encoding, for example for a string that is not valid UTF-8,
// becomes none instead of escaping to the caller.
std::optional<std::string> serialise(const nlohmann::json& settings) {
    try {
        // Sorted and indented, with every "/" in a string written as "\/", like the app's own JSON files.
        return JSONFileText::dump(settings, 2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Each ' closes the quoting, adds an escaped quote and reopens it. For example, it's becomes
// 'it'\''s', and empty text becomes ''.
std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

} // namespace lumetra::ClaudeCodeConfig
