#pragma once

#include "core/Forecasting/UsageHistory.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace lumetra::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One private folder per fuzzing process, made on first use, for targets that read a file by its path.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh `name` folder in the scratch folder: `cache` as the history cache in its "data" folder, and an
// empty "home" beside it.
inline std::filesystem::path historyFolder(const char* name, std::string_view cache) {
    const auto folder = scratchFolder() / name;
    std::filesystem::remove_all(folder);
    writeFile(folder / "data" / UsageHistory::kCacheFileName, cache);
    std::filesystem::create_directories(folder / "home");
    return folder;
}

// A history of `folder` (made by historyFolder) in UTC on one worker, started from what its data folder
// holds.
inline std::shared_ptr<UsageHistory> startedHistory(const std::filesystem::path& folder) {
    UsageHistory::Options options;
    options.timeZone = [] { return std::string("UTC"); };
    options.workers = 1;
    auto history = std::make_shared<UsageHistory>(folder / "data", folder / "home", options);
    history->refreshSync({Provider::claude, Provider::codex});
    return history;
}

} // namespace lumetra::fuzz
