#pragma once

#include "core/Accounts/AccountRegistry.h"
#include "core/Accounts/RememberedAccount.h"
#include "core/Models/SettingsModels.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Providers/ProviderRegistry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {
class ClaudeOAuthUsage;
}

namespace lumetra::RememberedAccountTracking {

// After every applied refresh: remember the signed-in account of each enabled provider with its fresh
// readings, forget accounts unseen for 14 days, and list the remembered accounts that are not signed in
// now (each provider's group newest first, the groups in the enabled providers' fixed order).

using ActiveAccount = SignedInAccount;
using IdentityLookup = std::function<std::optional<ActiveAccount>(Provider)>;

inline constexpr int kForgetAfterDays = 14;

// The one other account shown in demo mode.
RememberedAccount demoAccount(Date now);

// The plan label when known, else the subscription type with each word capitalised, else
// "Claude account".
std::string claudeAccountLabel(const std::optional<std::string>& personalTierLabel,
                               const std::optional<std::string>& subscriptionType);

// The running system's sign-ins: Codex's sign-in file, and the account facts of the Claude reader when
// there is one. Grok and Copilot have no account identity.
IdentityLookup systemIdentity(const ClaudeOAuthUsage* claude);

// Records and prunes the registry (untouched in demo mode) and returns the other accounts to publish.
std::vector<RememberedAccount> recordActiveAccounts(AccountRegistry& registry, const AppSettings& settings,
                                                    const SnapshotList& workingSnapshots,
                                                    const IdentityLookup& identity, Date now);

// Assigns `next` only when it differs from `published`, so observers see no change otherwise. True when
// it assigned.
bool publish(std::vector<RememberedAccount>& published, std::vector<RememberedAccount> next);

} // namespace lumetra::RememberedAccountTracking
