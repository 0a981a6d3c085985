/*
 * Loads the JSON object once in the constructor, then serves reads and writes from memory under
 * one mutex; each set or remove rewrites the whole object while still holding the lock.
 */
#include "core/App/UserDefaults.h"

#include "core/Platform/Files.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Utilities/JSONFileText.h"

namespace lumetra {

UserDefaults::UserDefaults(std::optional<std::filesystem::path> url) : m_url(std::move(url)) {
    if (!m_url)
        return;
    m_file = std::make_unique<StoredFile>(*m_url, "user defaults", 1u << 20);
    auto parsed = m_file->load([](const std::string& text) -> std::optional<nlohmann::json> {
        auto json = JSONFileText::parse(text);
        // A file whose JSON is not an object is treated as unreadable, so the store starts empty.
        if (!json.is_object())
            return std::nullopt;
        return json;
    });
    if (parsed)
        m_values = std::move(*parsed);
}

std::shared_ptr<UserDefaults> UserDefaults::file(std::filesystem::path url) {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(url)));
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::nullopt));
}

std::optional<nlohmann::json> UserDefaults::value(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

bool UserDefaults::boolValue(const std::string& key) const {
    auto stored = value(key);
    // A missing key, a non-boolean value or a stored false all read as false.
    return stored && stored->is_boolean() && stored->get<bool>();
}

bool UserDefaults::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
    return save();
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_values.erase(key);
    return save();
}

bool UserDefaults::save() {
    // Without a file the in-memory store reports every save as successful.
    if (!m_url)
        return true;
    std::error_code ignored;
    // Errors from creating the directory are ignored; only the write's result is returned.
    std::filesystem::create_directories(m_url->parent_path(), ignored);
    m_file->setAsideBeforeWrite();
    // Written as JSON indented by two spaces with a trailing newline, and with permissions 0600,
    // so only the owner can read or write it.
    return WriteOutcomes::shared().writeAtomic(*m_url, m_values.dump(2) + "\n", 0600);
}

} // namespace lumetra
