#pragma once

#include "core/Providers/Grok/GrokBilling.h"
#include "core/Providers/MonthlyQuotaProvider.h"

namespace lumetra {

// The Grok CLI's billing allowance: weekly or monthly credits, or a monthly limit.
class GrokProvider final : public MonthlyQuotaProvider<GrokBilling::FetchResult> {
public:
    static ReadToken defaultReadToken();
    static FetchQuota defaultFetchQuota();

    GrokProvider(RunLoop& loop, SnapshotStore& store, ReadToken readToken, FetchQuota fetchQuota);

private:
    void handle(std::optional<GrokBilling::FetchResult> result, Date now) override;
};

} // namespace lumetra
