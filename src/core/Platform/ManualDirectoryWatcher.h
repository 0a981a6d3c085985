#pragma once

#include "core/Platform/DirectoryWatcher.h"

#include <optional>
#include <utility>

namespace lumetra {

// A watcher for tests: the test says when the folder changed, and the handler runs at once.
class ManualDirectoryWatcher final : public DirectoryWatcher {
public:
    bool start(const std::filesystem::path& folder, Handler onChange) override {
        if (m_failing)
            return false;
        m_folder = folder;
        m_handler = std::move(onChange);
        return true;
    }
    void stop() override {
        m_folder.reset();
        m_handler = nullptr;
    }

    // Makes the next starts fail, as for a folder that cannot be opened.
    void setFailing(bool failing) { m_failing = failing; }
    bool watching() const { return m_folder.has_value(); }
    const std::optional<std::filesystem::path>& folder() const { return m_folder; }
    // Reports a change; does nothing while stopped.
    void fire() {
        if (m_handler)
            m_handler();
    }

private:
    bool m_failing = false;
    std::optional<std::filesystem::path> m_folder;
    Handler m_handler;
};

} // namespace lumetra
