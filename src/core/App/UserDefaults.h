#pragma once

#include "core/Storage/StoredFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumetra {

// A small key-value store for the application's own flags (the usage pings, the download attribution):
// one JSON object, written whole and atomically on every change when it is backed by a file. A missing
// or undecodable file reads as empty; one that is there is set aside before the first write. Safe from any
// thread.
class UserDefaults final {
public:
    static constexpr const char* kFileName = "user-defaults.json";

    // Backed by `url`; the file is read once, here.
    static std::shared_ptr<UserDefaults> file(std::filesystem::path url);
    // Held in memory only, for tests.
    static std::shared_ptr<UserDefaults> inMemory();

    std::optional<nlohmann::json> value(const std::string& key) const;
    bool boolValue(const std::string& key) const;
    // False when the file could not be written; memory keeps the new value either way.
    bool set(const std::string& key, nlohmann::json value);
    bool remove(const std::string& key);

private:
    explicit UserDefaults(std::optional<std::filesystem::path> url);
    bool save();

    std::optional<std::filesystem::path> m_url;
    std::unique_ptr<StoredFile> m_file; // with the url
    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
};

} // namespace lumetra
