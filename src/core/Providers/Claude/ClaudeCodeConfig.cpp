#include "Providers/Claude/ClaudeCodeConfig.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Storage/LocalFileStore.h"
#include "Utilities/AppLogger.h"

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace lumetra::ClaudeCodeConfig {

fs::path settingsPath() {
    return Paths::home() / ".claude" / "settings.json";
}

std::optional<nlohmann::json> parseObject(std::string_view bytes) {
    nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

std::optional<nlohmann::json> readSettings() {
    Files::ReadResult read = Files::read(settingsPath());
    if (!read.ok())
        return std::nullopt;
    return parseObject(read.data);
}

std::optional<std::string> serialise(const nlohmann::json& settings) {
    try {
        // nlohmann's objects keep their keys sorted, so this is the sorted, indented form.
        return settings.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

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

std::optional<fs::path> deployScript(const std::string& name, std::string_view failurePrefix) {
    std::optional<fs::path> source = Paths::resource(name);
    if (!source)
        return std::nullopt;
    fs::path target = LocalFileStore::baseDirectory() / name;
    Files::ReadResult bytes = Files::read(*source);
    if (!bytes.ok()) {
        int error = errno;
        AppLogger::shared().error(std::string(failurePrefix) + "could not read " + source->string() + ": " +
                                  std::strerror(error));
        return std::nullopt;
    }
    // Written whole and renamed into place, so a hook never points at a missing or half-written script.
    errno = 0;
    if (!Files::writeAtomic(target, bytes.data, 0755)) {
        int error = errno;
        AppLogger::shared().error(std::string(failurePrefix) + "could not write " + target.string() + ": " +
                                  (error ? std::strerror(error) : "unknown error"));
        return std::nullopt;
    }
    return target;
}

} // namespace lumetra::ClaudeCodeConfig
