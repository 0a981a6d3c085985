#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace lumetra::testing {

// Whether the process exists and is not a zombie, asked once.
inline bool processRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return false;
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// Whether the process is gone (or a zombie waiting for its parent): a killed process may linger briefly
// until its new parent reaps it, so this asks a few times before it says no.
inline bool processGone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (!processRunning(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The pid a script wrote to `file`, once it is all there (a number and its line break).
inline std::optional<pid_t> pidIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() < 2 || text.back() != '\n')
        return std::nullopt;
    try {
        return static_cast<pid_t>(std::stol(text));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lumetra::testing
