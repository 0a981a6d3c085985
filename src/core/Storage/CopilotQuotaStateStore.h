#pragma once

#include "core/Platform/Clock.h"
#include "core/Storage/StoredFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lumetra {

// The outcome of the last successful Copilot quota fetch ("copilot-quota-state.json"), so that the
// reason for showing no gauge is known again right after a restart.
class CopilotQuotaStateStore final {
public:
    struct Observation {
        Date observedAt;
        std::optional<std::string> unavailableReason; // absent after a fetch that gave a gauge

        bool operator==(const Observation&) const = default;
    };

    explicit CopilotQuotaStateStore(std::filesystem::path url = defaultURL());

    static std::filesystem::path defaultURL();
    const std::filesystem::path& url() const { return m_url; }

    // None when the file is missing, unreadable or lacks a numeric "observedAt"; a file that is there but
    // cannot be used is set aside before the next save.
    std::optional<Observation> load() const;
    // Replaces the file atomically; logs and returns false when that fails.
    bool save(const Observation& observation) const;

private:
    std::filesystem::path m_url;
    // Shared by copies, which stand for the same file; reading and writing it changes no observable state.
    std::shared_ptr<StoredFile> m_file;
};

} // namespace lumetra
