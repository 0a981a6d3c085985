#pragma once

#include "core/Providers/Copilot/CopilotQuota.h"
#include "core/Providers/MonthlyQuotaProvider.h"
#include "core/Storage/CopilotQuotaStateStore.h"

namespace lumetra {

// GitHub Copilot's monthly premium-request allowance. An account without a meter (unlimited, or billed
// by tokens) has no reading but a reason, kept in the quota-state file so that it survives a restart.
class CopilotProvider final : public MonthlyQuotaProvider<CopilotQuota::FetchResult> {
public:
    // The GitHub CLI's token, else the one in Copilot's token files.
    static ReadToken defaultReadToken();
    static FetchQuota defaultFetchQuota();

    CopilotProvider(RunLoop& loop, SnapshotStore& store, ReadToken readToken, FetchQuota fetchQuota,
                    const CopilotQuotaStateStore& quotaStateStore);

    std::optional<std::string> unavailableQuotaReason() const override { return m_unavailableQuotaReason; }

private:
    void handle(std::optional<CopilotQuota::FetchResult> result, Date now) override;
    void saveState(Date now);

    const CopilotQuotaStateStore& m_quotaStateStore;
    std::optional<std::string> m_unavailableQuotaReason;
};

} // namespace lumetra
