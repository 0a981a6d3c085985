#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace lumetra::testing {

// A fresh HOME (and an unset XDG_DATA_HOME) for one test, removed afterwards. Other variables can be
// set for the test's lifetime with setEnv; all are restored on destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The data folder the app uses under this HOME.
    std::filesystem::path dataFolder() const;
    void setEnv(const std::string& name, const std::optional<std::string>& value);
    // Writes a file below HOME, creating folders; returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const;

private:
    std::filesystem::path m_path;
    std::map<std::string, std::optional<std::string>> m_saved;
};

std::string readText(const std::filesystem::path& path);
// Every file below `folder` with its size and modification time: compare two to see what was written. A
// file that is gone by the time the walk looks at it (another thread's temporary file) is left out.
std::map<std::filesystem::path, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
fileStates(const std::filesystem::path& folder);
// How often `needle` occurs in the application log under this HOME, once the logger has caught up.
int logCount(const TempHome& home, const std::string& needle);

} // namespace lumetra::testing
