/*
 * Keeps one small JSON file holding an observation time, stored as reference seconds, and an
 * optional unavailable reason. load reads through the shared StoredFile and accepts its decoding
 * only after every field checks out. save sets the file aside and then replaces it atomically
 * through WriteOutcomes, logging on failure.
 */
#include "core/Storage/CopilotQuotaStateStore.h"

#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace lumetra {

CopilotQuotaStateStore::CopilotQuotaStateStore(std::filesystem::path url)
    : m_url(std::move(url)), m_file(std::make_shared<StoredFile>(m_url, "Copilot quota state")) {}

std::filesystem::path CopilotQuotaStateStore::defaultURL() {
    return LocalFileStore::baseDirectory() / "copilot-quota-state.json";
}

std::optional<CopilotQuotaStateStore::Observation> CopilotQuotaStateStore::load() const {
    auto file = m_file->read();
    if (file.status != StoredFile::Status::ok)
        return std::nullopt;
    auto json = JSONFileText::parse(file.data);
    StoredFile::Decoding decoding(*m_file, std::move(file.data));
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto observedAt = json.find("observedAt");
    // A missing, non-numeric or non-finite observedAt rejects the whole file; no default time is
    // substituted.
    if (observedAt == json.end() || !observedAt->is_number() || !std::isfinite(observedAt->get<double>()))
        return std::nullopt;
    Observation observation{fromReferenceSeconds(observedAt->get<double>()), std::nullopt};
    // A null reason reads as absent, the same as a missing key. A non-string reason rejects the
    // file: {"observedAt":1,"unavailableReason":5} loads as none.
    if (auto reason = json.find("unavailableReason"); reason != json.end() && !reason->is_null()) {
        if (!reason->is_string())
            return std::nullopt;
        observation.unavailableReason = reason->get<std::string>();
    }
    // Reached only when both fields passed, so any earlier return leaves the decoding unaccepted.
    decoding.accept();
    return observation;
}

bool CopilotQuotaStateStore::save(const Observation& observation) const {
    nlohmann::json json = {{"observedAt", toReferenceSeconds(observation.observedAt)}};
    if (observation.unavailableReason)
        json["unavailableReason"] = *observation.unavailableReason;
    // Runs before every write attempt, including one that then fails.
    m_file->setAsideBeforeWrite();
    if (!WriteOutcomes::shared().writeAtomic(m_url, JSONFileText::dump(json))) {
        AppLogger::shared().error("Could not save Copilot allowance state; usage history preserved.");
        return false;
    }
    return true;
}

} // namespace lumetra
