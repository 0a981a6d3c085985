#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Platform/Clock.h"
#include "core/Providers/ProviderHealth.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One provider's line of the Diagnostics card: its name, then its health state and detail.
struct DiagnosticsRow {
    std::string name;
    std::string health;

    friend bool operator==(const DiagnosticsRow&, const DiagnosticsRow&) = default;
};

struct DiagnosticsSectionModel {
    std::vector<DiagnosticsRow> rows;
    std::optional<std::string> lastUpdate; // none before the first refresh

    friend bool operator==(const DiagnosticsSectionModel&, const DiagnosticsSectionModel&) = default;
};

namespace DiagnosticsSectionPresenter {

inline constexpr const char* kCopy = "Copy redacted diagnostics";

// A row for each of `enabled` (in its order) that has a health record; "Last update: HH:mm" in `timeZone`
// (empty: the host's) once there was a refresh.
DiagnosticsSectionModel model(const std::vector<Provider>& enabled,
                              const std::map<Provider, ProviderHealth>& health,
                              const std::optional<Date>& lastRefresh, const std::string& timeZone);

} // namespace DiagnosticsSectionPresenter

} // namespace lumetra
