/*
 * Plugs GrokBilling into the shared monthly-quota provider. The defaults read the key from the
 * sign-in file and run GrokBilling::fetch. handle turns each outcome into a schedule record, a
 * health state and a report.
 */
#include "core/Providers/Grok/GrokProvider.h"

namespace lumetra {

GrokProvider::ReadToken GrokProvider::defaultReadToken() {
    return [] { return GrokBilling::token(); };
}

GrokProvider::FetchQuota GrokProvider::defaultFetchQuota() {
    return [](const std::string& token, const Clock& clock) { return GrokBilling::fetch(token, clock); };
}

GrokProvider::GrokProvider(RunLoop& loop, SnapshotStore& store, ReadToken readToken, FetchQuota fetchQuota)
    : MonthlyQuotaProvider(Provider::grok, loop, store, std::move(readToken), std::move(fetchQuota)) {}

void GrokProvider::handle(std::optional<GrokBilling::FetchResult> result, Date now) {
    using State = ProviderHealth::State;
    if (!result) {
        // A missing credential counts as a success on the schedule, not a failure; health turns
        // unavailable and an empty report goes out.
        mutableSchedule().recordSuccess();
        setHealth({State::unavailable, "No Grok credential", std::nullopt, std::nullopt});
        report({});
        return;
    }
    if (auto* error = std::get_if<GrokBilling::FetchError>(&*result)) {
        mutableSchedule().recordFailure();
        setHealth({State::error, "billing fetch failed", std::nullopt, error->message});
        report({});
        return;
    }
    const UsageSnapshot& reading = std::get<UsageSnapshot>(*result);
    mutableSchedule().recordSuccess();
    // The label follows the reading's window, so a weekly credit report shows "weekly credits".
    setHealth({State::connected,
               reading.windowKind == WindowKind::sevenDay ? "weekly credits" : "monthly credits", now,
               std::nullopt});
    // reading refers into result, so the callback handed to journal captures its own copy.
    journal(reading, [this, reading] { report({reading}); });
}

} // namespace lumetra
