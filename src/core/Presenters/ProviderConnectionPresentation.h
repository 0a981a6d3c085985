#pragma once

#include "core/Models/Enumerations.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Providers/ProviderConnection.h"
#include "core/Providers/ProviderHealth.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One provider's status line in the connection list: whether it was found and whether its quota was
// read. `ready` draws it in the healthy green.
struct ProviderConnectionPresentation {
    std::string text;
    bool ready = false;

    bool operator==(const ProviderConnectionPresentation&) const = default;

    // The first rule that applies: demo mode, then for Codex its health and app-server readings, for the
    // others a probe that found nothing, their health, a quota-unavailable reason and real (non-demo)
    // readings; otherwise what the probe found.
    static ProviderConnectionPresentation resolve(Provider provider,
                                                  const std::optional<ProviderConnection>& connection,
                                                  const std::optional<ProviderHealth>& health,
                                                  const SnapshotList& snapshots, bool demoMode,
                                                  const std::optional<std::string>& unavailableQuotaReason);
};

} // namespace lumetra
