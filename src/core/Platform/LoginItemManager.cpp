/*
 * Builds, reads and writes the XDG autostart entry. isEnabled reads the file fresh on each call,
 * capped at 1 MiB, and looks up two keys with `key`. setEnabled compares the wanted state with
 * that reading, writes or removes the file, then reads it again, so its result is what is on disk
 * and not what was asked for.
 */
#include "core/Platform/LoginItemManager.h"

#include "core/Platform/Files.h"
#include "core/Platform/Log.h"
#include "core/Platform/Paths.h"

#include <sstream>
#include <system_error>

namespace lumetra::LoginItemManager {

namespace fs = std::filesystem;

namespace {

// One argument of an Exec key: quoted with the reserved characters escaped, then escaped once more as a
// string value (so a backslash ends up as four). A percent sign is doubled, or it would be a field code.
std::string execArgument(const std::string& argument) {
    // First pass: the path inside double quotes, with each reserved character escaped. For
    // "/opt/a$b" this gives "/opt/a\$b", which the second pass turns into "/opt/a\\$b".
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // Second pass: each backslash is doubled, the ones added above included. A percent sign is
    // doubled here and not escaped above.
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

// Returns the value of the first `name=` line in the [Desktop Entry] group, with the blanks before
// and after '=' removed and trailing blanks kept. Returns none when there is no such line.
std::optional<std::string> key(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        // Lines ending in CRLF are read like LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Each group header switches the state, so keys in a later group are ignored.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // Only lines that begin with `name` count. "HiddenX=" or "Name[de]=" is passed over
        // because the next character that is not a blank is not '='.
        if (!inEntry || line.rfind(name, 0) != 0)
            continue;
        auto rest = line.substr(name.size());
        auto equals = rest.find_first_not_of(" \t");
        if (equals == std::string::npos || rest[equals] != '=')
            continue;
        auto value = rest.substr(equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
    }
    return std::nullopt;
}

} // namespace

fs::path autostartFile() {
    return Paths::configHome() / "autostart" / "lumetra.desktop";
}

std::string desktopEntry(const fs::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Lumetra\n"
           "Comment=Plan quota forecasts for AI coding assistants\n"
           "Exec=" +
           execArgument(executable.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool isEnabled() {
    auto file = Files::read(autostartFile(), 1 << 20);
    if (!file.ok())
        return false;
    // An absent key compares unequal to its string, so a file with neither key counts as enabled.
    // A missing or unreadable file counts as disabled.
    return key(file.data, "Hidden") != "true" && key(file.data, "X-GNOME-Autostart-enabled") != "false";
}

bool setEnabled(bool enabled) {
    // Already in the wanted state: nothing is written or removed.
    if (isEnabled() == enabled)
        return enabled;
    const fs::path file = autostartFile();
    std::string failure;
    if (enabled) {
        std::error_code ec;
        // The Exec line names the running binary with its symlinks resolved. If that path cannot
        // be read, nothing is written.
        fs::path executable = fs::read_symlink("/proc/self/exe", ec);
        if (ec) {
            failure = ec.message();
        } else {
            fs::create_directories(file.parent_path(), ec);
            if (ec)
                failure = ec.message();
            else if (!Files::writeAtomic(file, desktopEntry(executable)))
                failure = "could not write " + file.string();
        }
    } else {
        std::error_code ec;
        // Removing a file that is already gone is not an error.
        fs::remove(file, ec);
        if (ec)
            failure = ec.message();
    }
    if (!failure.empty())
        Log::error("Login item update failed: " + failure);
    // Read again, so a failed write or removal is reported as the state that stayed.
    return isEnabled();
}

} // namespace lumetra::LoginItemManager
