#pragma once

#include "core/Forecasting/ClaudeModelContext.h"
#include "core/Models/ProviderFacts.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Providers/ProviderConnection.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lumetra {

class ClaudeOAuthUsage;
class CopilotQuotaStateStore;
class RunLoop;
class SnapshotStore;
class UsageProvider;

// The account a provider is signed in to on this computer.
struct SignedInAccount {
    std::string key; // the account key the provider stamps on its readings
    std::string label;
};

// What the live providers are made from: the application's shared services.
struct ProviderServices {
    SnapshotStore& store;
    RunLoop& loop;
    ClaudeOAuthUsage& claudeOAuth;
    CopilotQuotaStateStore& quotaStateStore;
    // The newest model context the usage history has seen, for the Claude status line's settings.
    std::function<std::optional<ClaudeModelContext>()> latestClaudeContext;
};

// One synthetic quota series of demo mode.
struct DemoSeries {
    enum class Curve { power, straight };
    WindowKind window;
    double windowMinutes;
    int points;
    double resetAfter; // seconds from now
    double length;     // seconds from the first point to now; five-hour series start from their window
    double peak;       // used percent at the last point
    Curve curve;
    const char* limitId;
    const char* limitName;
};

// The model and plan that demo readings carry.
struct DemoProfile {
    const char* modelId;
    const char* modelDisplayName;
    const char* effortLevel; // null: none
    std::optional<bool> thinkingEnabled;
    const char* speedMode; // null: none
    const char* planType;
};

struct DemoData {
    DemoProfile profile;
    // In the order they are listed.
    std::array<const DemoSeries*, 2> series;
    // A fixed week of daily token totals, in millions.
    std::array<std::int64_t, 7> dailyMillions;
    // The history card's spend this week.
    double weekSpendUSD;
};

// One provider: its facts plus how it is made, started, checked and faked. Rows without a quota provider
// (Antigravity) leave the behaviour empty.
struct ProviderRow {
    const ProviderFacts& facts;
    // Makes the live provider; the application state starts it.
    std::shared_ptr<UsageProvider> (*make)(const ProviderServices& services);
    // Whether the provider can be read on this computer, with a hint when not; null when never probed.
    ProviderConnection (*checkConnection)(ClaudeOAuthUsage& claudeOAuth);
    // The signed-in account; null for providers without an account identity. The Claude reader may be
    // absent.
    std::optional<SignedInAccount> (*signedInAccount)(const ClaudeOAuthUsage* claudeOAuth);
    DemoData demo;
    // A reading younger than this is shown as "live".
    double liveAgeSeconds;
};

namespace ProviderRegistry {

// Every row, in the order of `DisplayProvider`.
std::span<const ProviderRow> rows();
const ProviderRow& row(DisplayProvider provider);
const ProviderRow& row(Provider provider);

} // namespace ProviderRegistry

} // namespace lumetra
