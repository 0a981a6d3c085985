/*
 * Keeps the account registry in step with who is signed in. systemIdentity turns each provider's
 * registry row into an identity lookup. recordActiveAccounts records every enabled provider's
 * active account, prunes old entries and collects the remembered accounts that are not active.
 * publish replaces the published list only on a real change. Demo mode bypasses the registry with
 * one fixed account.
 */
#include "core/App/RememberedAccountTracking.h"

#include "core/Providers/Claude/ClaudeOAuthUsage.h"
#include "core/Providers/ProviderRegistry.h"

#include <map>

namespace lumetra::RememberedAccountTracking {

RememberedAccount demoAccount(Date now) {
    RememberedAccount account;
    account.provider = Provider::claude;
    account.accountKey = "demo";
    account.label = "Max 5x · other account";
    // The demo five-hour window is full and resets in 8040 s (2 h 14 min); the seven-day window is
    // empty and resets in 259200 s, exactly three days.
    account.windows = {{WindowKind::fiveHour, 100.0, addSeconds(now, 8040)},
                       {WindowKind::sevenDay, 0.0, addSeconds(now, 259200)}};
    account.lastSeen = now;
    return account;
}

std::string claudeAccountLabel(const std::optional<std::string>& personalTierLabel,
                               const std::optional<std::string>& subscriptionType) {
    return ClaudeOAuthUsage::accountLabel(personalTierLabel, subscriptionType);
}

IdentityLookup systemIdentity(const ClaudeOAuthUsage* claude) {
    return [claude](Provider provider) -> std::optional<ActiveAccount> {
        // A provider whose row has no signedInAccount function yields no identity, so nothing is
        // recorded for it.
        const auto signedIn = ProviderRegistry::row(provider).signedInAccount;
        return signedIn ? signedIn(claude) : std::nullopt;
    };
}

std::vector<RememberedAccount> recordActiveAccounts(AccountRegistry& registry, const AppSettings& settings,
                                                    const SnapshotList& workingSnapshots,
                                                    const IdentityLookup& identity, Date now) {
    if (settings.demoMode)
        return {demoAccount(now)};

    std::map<Provider, std::string> activeKeys;
    for (Provider provider : settings.enabledProviders) {
        auto active = identity ? identity(provider) : std::nullopt;
        if (!active)
            continue;
        activeKeys[provider] = active->key;
        registry.record(provider, active->key, active->label, workingSnapshots, now);
    }
    // Pruning runs only after every enabled provider's active account has been recorded at `now`.
    registry.prune(kForgetAfterDays, now);

    std::vector<RememberedAccount> others;
    for (Provider provider : settings.enabledProviders) {
        const auto key = activeKeys.find(provider);
        // A provider with no active key passes nullopt to inactive; the results are appended
        // provider by provider, in the enabled order.
        auto inactive = registry.inactive(
            provider, key == activeKeys.end() ? std::nullopt : std::optional<std::string>(key->second));
        others.insert(others.end(), std::make_move_iterator(inactive.begin()),
                      std::make_move_iterator(inactive.end()));
    }
    return others;
}

bool publish(std::vector<RememberedAccount>& published, std::vector<RememberedAccount> next) {
    // Lists are compared by value, so an identical list leaves `published` and its observers
    // untouched.
    if (published == next)
        return false;
    published = std::move(next);
    return true;
}

} // namespace lumetra::RememberedAccountTracking
