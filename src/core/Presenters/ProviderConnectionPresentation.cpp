/*
 * Turns one provider's probe result, health report, snapshots and demo flag into a single status
 * line by testing rules in a fixed order, where the first match wins. Codex has its own branch
 * keyed on readings whose source is its app server. The other providers count any non-demo reading
 * as real and also honour a quota-unavailable reason.
 */
#include "core/Presenters/ProviderConnectionPresentation.h"

#include <algorithm>

namespace lumetra {

namespace {

// Only unavailable and error count as failing; a missing health report does not.
bool failing(const std::optional<ProviderHealth>& health) {
    return health && (health->state == ProviderHealth::State::unavailable ||
                      health->state == ProviderHealth::State::error);
}

// Connected health counts only once it carries a last update time.
bool reportedConnected(const std::optional<ProviderHealth>& health) {
    return health && health->state == ProviderHealth::State::connected && health->lastUpdate.has_value();
}

// A probe that ran and found nothing; a missing probe result is not a refusal.
bool refused(const std::optional<ProviderConnection>& connection) {
    return connection && !connection->connected;
}

} // namespace

ProviderConnectionPresentation ProviderConnectionPresentation::resolve(
    Provider provider, const std::optional<ProviderConnection>& connection,
    const std::optional<ProviderHealth>& health, const SnapshotList& snapshots, bool demoMode,
    const std::optional<std::string>& unavailableQuotaReason) {
    if (demoMode)
        return {"Sample data", false};

    // For Codex, failing health is tested first, and a refused probe's hint appears only under
    // failing health or at the end, after any received quota reading.
    if (provider == Provider::codex) {
        const bool appServerReading =
            std::any_of(snapshots.begin(), snapshots.end(), [](const UsageSnapshot& s) {
                return s.provider == Provider::codex && s.source == "codex.app-server";
            });
        if (failing(health)) {
            if (refused(connection))
                return {connection->hint, false};
            return {appServerReading ? "Limits unavailable · last reading retained"
                                     : "Limits unavailable · check Codex",
                    false};
        }
        if (reportedConnected(health) && appServerReading)
            return {"Quota reading received", true};
        if (!connection)
            return {"Checking…", false};
        return {connection->connected ? "Codex CLI found · waiting for limits" : connection->hint, false};
    }

    // For the other providers a refused probe outranks every health state, failing health
    // included.
    if (refused(connection))
        return {connection->hint, false};
    const bool realReading =
        std::any_of(snapshots.begin(), snapshots.end(), [provider](const UsageSnapshot& s) {
            return s.provider == provider && s.source != "demo";
        });
    if (failing(health)) {
        if (realReading)
            return {"Limits unavailable · last reading retained", false};
        // Without a retained reading, the health report's last error is shown, or its detail when
        // there is none.
        return {health->lastError.value_or(health->detail), false};
    }
    if (unavailableQuotaReason)
        return {*unavailableQuotaReason, health.has_value() && health->lastUpdate.has_value()};
    if (reportedConnected(health) && realReading)
        return {"Quota reading received", true};
    if (!connection)
        return {"Checking…", false};
    return {provider == Provider::claude ? "Claude connected · waiting for limits"
                                         : "Signed in · waiting for limits",
            false};
}

} // namespace lumetra
