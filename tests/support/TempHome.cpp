#include "support/TempHome.h"

#include "core/Utilities/AppLogger.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace lumetra::testing {

namespace {

// The logger's thread looks up HOME for every line: let it finish before the environment changes under
// it, so that no line is lost or lands in another test's folder.
void drainLogger() {
    AppLogger::shared().flush();
}

} // namespace

TempHome::TempHome() {
    std::string pattern = (fs::temp_directory_path() / "lumetra-home-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    setEnv("HOME", m_path.string());
    setEnv("XDG_DATA_HOME", std::nullopt);
    setEnv("XDG_CONFIG_HOME", std::nullopt);
}

TempHome::~TempHome() {
    drainLogger();
    for (auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

fs::path TempHome::dataFolder() const {
    return m_path / ".local/share/Lumetra";
}

void TempHome::setEnv(const std::string& name, const std::optional<std::string>& value) {
    drainLogger();
    if (!m_saved.count(name)) {
        const char* old = std::getenv(name.c_str());
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

fs::path TempHome::write(const fs::path& relative, const std::string& content) const {
    fs::path full = m_path / relative;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int logCount(const TempHome& home, const std::string& needle) {
    AppLogger::shared().flush();
    std::ifstream in(home.dataFolder() / "logs" / "app.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    int count = 0;
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
        ++count;
    return count;
}

std::map<std::filesystem::path, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
fileStates(const std::filesystem::path& folder) {
    std::map<std::filesystem::path, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file())
            continue;
        // The logger's thread may rename its temporary file away while the walk passes it: a file gone
        // by the time it is looked at is left out. Any other failure still ends the test.
        std::error_code error;
        const auto size = item.file_size(error);
        const auto time = error ? std::filesystem::file_time_type() : item.last_write_time(error);
        if (error == std::errc::no_such_file_or_directory)
            continue;
        if (error)
            throw std::filesystem::filesystem_error("cannot read the file's state", item.path(), error);
        files[item.path()] = {size, time};
    }
    return files;
}

} // namespace lumetra::testing
