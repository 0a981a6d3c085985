#pragma once

#include "core/Forecasting/UsageHistory.h"
#include "core/Platform/Clock.h"
#include "core/Providers/UsageProvider.h"

#include <vector>

namespace lumetra {

// Demo mode's stand-in for a live provider: it reads nothing and reports nothing. The data lives in the
// two static functions, which the application state and the console modes call directly.
class DemoProvider final : public UsageProvider {
public:
    explicit DemoProvider(Provider provider, const Clock& clock = SystemClock::shared());

    Provider provider() const override { return m_provider; }
    bool isAvailable() const override { return true; }
    ProviderHealth health() const override;
    void start(UpdateCallback) override {}
    void stop() override {}
    void refreshAfterHistoryReset() override {}

    // A plausible quota history ending at `now`, made afresh on every call (new identifiers): Codex and
    // Claude give a five-hour series then a seven-day one, Grok and Copilot one monthly series.
    static std::vector<UsageSnapshot> history(Provider provider, Date now);
    // The first min(days, 7) entries of a fixed week of daily token totals, labelled "04" ... "10".
    static std::vector<UsageHistory::DayTokens> dailySeries(Provider provider, int days);

private:
    Provider m_provider;
    const Clock& m_clock;
};

} // namespace lumetra
