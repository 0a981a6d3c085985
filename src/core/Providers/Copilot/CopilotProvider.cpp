#include "core/Providers/Copilot/CopilotProvider.h"

namespace lumetra {

CopilotProvider::ReadToken CopilotProvider::defaultReadToken() {
    return [] {
        if (auto token = CopilotQuota::ghCliToken())
            return token;
        return CopilotQuota::copilotFileToken();
    };
}

CopilotProvider::FetchQuota CopilotProvider::defaultFetchQuota() {
    return [](const std::string& token, const Clock& clock) { return CopilotQuota::fetch(token, clock); };
}

CopilotProvider::CopilotProvider(RunLoop& loop, SnapshotStore& store, ReadToken readToken,
                                 FetchQuota fetchQuota, const CopilotQuotaStateStore& quotaStateStore)
    : MonthlyQuotaProvider(Provider::copilot, loop, store, std::move(readToken), std::move(fetchQuota)),
      m_quotaStateStore(quotaStateStore) {
    // A stored reason holds however old it is, until a reading replaces or clears it.
    if (auto observation = m_quotaStateStore.load())
        m_unavailableQuotaReason = observation->unavailableReason;
}

void CopilotProvider::handle(std::optional<CopilotQuota::FetchResult> result, Date now) {
    using State = ProviderHealth::State;
    if (!result) {
        mutableSchedule().recordSuccess();
        setHealth({State::unavailable, "No Copilot credential", std::nullopt, std::nullopt});
        report({});
        return;
    }
    if (auto* error = std::get_if<CopilotQuota::FetchError>(&*result)) {
        mutableSchedule().recordFailure();
        setHealth({State::error, "quota fetch failed", std::nullopt, error->message});
        report({});
        return;
    }
    const auto& quota = std::get<CopilotQuota::Quota>(*result);
    mutableSchedule().recordSuccess();
    if (!quota.isGauge()) {
        m_unavailableQuotaReason = quota.reason();
        saveState(now);
        setHealth({State::idle, quota.reason(), now, std::nullopt});
        report({});
        return;
    }
    const UsageSnapshot& reading = *quota.reading();
    m_unavailableQuotaReason.reset();
    saveState(now);
    setHealth({State::connected, "monthly premium requests", now, std::nullopt});
    journal(reading, [this, reading] { report({reading}); });
}

void CopilotProvider::saveState(Date now) {
    // Off the loop's thread, like the journal; a copy of the store, which only names the file, so the
    // write needs nothing of the provider. A failed write is logged by the store and changes nothing else.
    onStoreQueue([store = m_quotaStateStore,
                  observation = CopilotQuotaStateStore::Observation{now, m_unavailableQuotaReason}] {
        store.save(observation);
    });
}

} // namespace lumetra
