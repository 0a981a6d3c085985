/*
 * Builds the constant table of provider rows, one for each display provider. A row says how the
 * live provider is made, how its connection is probed, how its signed-in account is found, what
 * demo series and profile it fakes, and how long a reading counts as live. The rows are constexpr
 * aggregates that point at constexpr DemoSeries by address. Two static_asserts tie the table to
 * DisplayProvider's order, which lets row() index it directly. Lookup by Provider first maps to
 * the display provider.
 */
#include "core/Providers/ProviderRegistry.h"

#include "core/Providers/Claude/ClaudeOAuthUsage.h"
#include "core/Providers/Claude/ClaudeProvider.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Providers/Codex/CodexAccount.h"
#include "core/Providers/Codex/CodexProvider.h"
#include "core/Providers/Copilot/CopilotProvider.h"
#include "core/Providers/Grok/GrokBilling.h"
#include "core/Providers/Grok/GrokProvider.h"
#include "core/Utilities/Shell.h"

namespace lumetra {

namespace {

using Curve = DemoSeries::Curve;

// A connected provider gets an empty hint, so the hint text only appears for a failed probe. For
// example, connection(false, "Install…") gives {false, "Install…"}, while connection(true,
// "Install…") gives {true, ""}.
ProviderConnection connection(bool connected, const char* hint) {
    return {connected, connected ? std::string() : std::string(hint)};
}

// These are the seconds a reading stays "live": 2 minutes for Codex, 20 for Claude, 35 for Grok
// and Copilot, and 6 for Antigravity. The 35 minutes for the monthly providers is five more than
// the schedule's normal 30-minute poll.
constexpr double kCodexLiveAge = 120;
constexpr double kClaudeLiveAge = 1200;
constexpr double kMonthlyLiveAge = 2100;
constexpr double kAntigravityLiveAge = 360;

// The demo week of the providers other than Codex: daily token totals in millions, and the week's spend.
constexpr std::array<std::int64_t, 7> kOthersDailyMillions{12, 15, 9, 18, 11, 14, 10};
constexpr double kOthersWeekSpendUSD = 23;

// Codex

constexpr DemoSeries kCodexFiveHour{WindowKind::fiveHour, 300,           13, 12000, 6000, 22, Curve::power,
                                    "codex-5h",           "5-hour limit"};
// In every demo series, resetAfter plus length equals the window, so the points cover the window
// from its start up to now. Here 328320 + 276480 = 604800 s, which is 10080 minutes. The five-hour
// series do the same: 12000 + 6000 = 18000 s. So do the monthly ones: 2073600 + 518400 = 2592000
// s, which is 43200 minutes.
constexpr DemoSeries kCodexSevenDay{
    WindowKind::sevenDay, 10080, 10, 328320, 276480, 34, Curve::straight, "codex-sevenDay", "7-day range"};

// Codex is the only row built by a factory function instead of make_shared. It is also the only
// row with its own demo week (its own daily totals and a spend of 11) instead of the shared
// kOthers values.
constexpr ProviderRow kCodex{
    .facts = providerFacts(DisplayProvider::codex),
    .make = [](const ProviderServices& services) -> std::shared_ptr<UsageProvider> {
        return CodexProvider::create(services.store, services.loop);
    },
    .checkConnection = [](ClaudeOAuthUsage&) -> ProviderConnection {
        // The probe only looks for a codex executable through Shell::which; it does not check for
        // a sign-in.
        return connection(Shell::which("codex").has_value(), "Install the Codex CLI and sign in.");
    },
    .signedInAccount = [](const ClaudeOAuthUsage*) -> std::optional<SignedInAccount> {
        // The key and label come straight from CodexAccount's current identity. When there is no
        // identity, no account is reported.
        if (auto identity = CodexAccount::current())
            return SignedInAccount{identity->key, identity->label};
        return std::nullopt;
    },
    .demo = {{"gpt-5.5", "GPT-5.5", "medium", std::nullopt, "standard", "Pro"},
             {&kCodexFiveHour, &kCodexSevenDay},
             {9, 6, 14, 7, 12, 8, 5},
             11},
    .liveAgeSeconds = kCodexLiveAge,
};

// Claude

constexpr DemoSeries kClaudeFiveHour{WindowKind::fiveHour, 300,           13, 10080, 7920, 28, Curve::power,
                                     "claude-5h",          "5-hour limit"};
constexpr DemoSeries kClaudeSevenDay{
    WindowKind::sevenDay, 10080, 10, 311040, 293760, 41, Curve::straight, "claude-sevenDay", "7-day range"};

// Claude's provider gets its sources and a settings source built from the shared OAuth reader. The
// settings source also receives the latest model context and the run loop.
constexpr ProviderRow kClaude{
    .facts = providerFacts(DisplayProvider::claude),
    .make = [](const ProviderServices& services) -> std::shared_ptr<UsageProvider> {
        return std::make_shared<ClaudeProvider>(
            services.store, services.loop, ClaudeProvider::sources(services.claudeOAuth),
            ClaudeProvider::settingsSource(services.claudeOAuth, services.latestClaudeContext,
                                           services.loop));
    },
    .checkConnection = [](ClaudeOAuthUsage& claudeOAuth) -> ProviderConnection {
        // Either source counts as connected: a readable OAuth credential, or a status-line bridge
        // in any state other than notInstalled.
        const bool connected =
            claudeOAuth.readCredential().has_value() ||
            ClaudeStatusLineBridgeInstaller::currentStatus().state != ClaudeBridgeStatus::State::notInstalled;
        return connection(connected, "Open Claude Code and sign in, then tap Connect Claude.");
    },
    .signedInAccount = [](const ClaudeOAuthUsage* claudeOAuth) -> std::optional<SignedInAccount> {
        // The reader may be null. A null reader, or a reader with no account key, gives no
        // account.
        if (!claudeOAuth)
            return std::nullopt;
        auto key = claudeOAuth->accountKey();
        if (!key)
            return std::nullopt;
        return SignedInAccount{*key, ClaudeOAuthUsage::accountLabel(claudeOAuth->personalTierLabel(),
                                                                    claudeOAuth->subscriptionType())};
    },
    .demo = {{"claude-opus-4-8", "Opus 4.8", "medium", true, nullptr, "Max"},
             {&kClaudeFiveHour, &kClaudeSevenDay},
             kOthersDailyMillions,
             kOthersWeekSpendUSD},
    .liveAgeSeconds = kClaudeLiveAge,
};

// Grok

constexpr DemoSeries kGrokMonthly{
    WindowKind::monthly, 43200, 10, 2073600, 518400, 18, Curve::straight, "grok-monthly", "Monthly range"};

// Grok and Copilot are both built as MonthlyQuotaProvider subclasses with their default token
// reader and quota fetcher. Copilot also gets the quota state store.
constexpr ProviderRow kGrok{
    .facts = providerFacts(DisplayProvider::grok),
    .make = [](const ProviderServices& services) -> std::shared_ptr<UsageProvider> {
        return std::make_shared<GrokProvider>(services.loop, services.store, GrokProvider::defaultReadToken(),
                                              GrokProvider::defaultFetchQuota());
    },
    .checkConnection = [](ClaudeOAuthUsage&) -> ProviderConnection {
        // The probe passes when GrokBilling finds a token. Grok has no account identity, so
        // signedInAccount is null.
        return connection(GrokBilling::token().has_value(),
                          "Sign in with the grok CLI (writes ~/.grok/auth.json).");
    },
    .signedInAccount = nullptr,
    .demo = {{"", "", nullptr, std::nullopt, nullptr, "Credits"},
             {&kGrokMonthly, nullptr},
             kOthersDailyMillions,
             kOthersWeekSpendUSD},
    .liveAgeSeconds = kMonthlyLiveAge,
};

// GitHub Copilot

constexpr DemoSeries kCopilotMonthly{
    WindowKind::monthly, 43200, 10, 1641600, 950400, 46, Curve::straight, "copilot-monthly", "Monthly range"};

// Copilot's probe is null, so its connection is never probed. Its demo has one monthly series, and
// the second slot is null.
constexpr ProviderRow kCopilot{
    .facts = providerFacts(DisplayProvider::copilot),
    .make = [](const ProviderServices& services) -> std::shared_ptr<UsageProvider> {
        return std::make_shared<CopilotProvider>(
            services.loop, services.store, CopilotProvider::defaultReadToken(),
            CopilotProvider::defaultFetchQuota(), services.quotaStateStore);
    },
    .checkConnection = nullptr,
    .signedInAccount = nullptr,
    .demo = {{"", "", nullptr, std::nullopt, nullptr, "Pro"},
             {&kCopilotMonthly, nullptr},
             kOthersDailyMillions,
             kOthersWeekSpendUSD},
    .liveAgeSeconds = kMonthlyLiveAge,
};

// Google Antigravity: shown beside the quota providers, read by the application state itself, never in
// demo mode.

constexpr ProviderRow kAntigravity{
    .facts = providerFacts(DisplayProvider::antigravity),
    .make = nullptr,
    .checkConnection = nullptr,
    .signedInAccount = nullptr,
    .demo = {},
    .liveAgeSeconds = kAntigravityLiveAge,
};

// In the order of `DisplayProvider`.
constexpr ProviderRow kRows[] = {kCodex, kClaude, kGrok, kCopilot, kAntigravity};

// The check runs at compile time through the static_assert. For example, swapping kGrok and
// kCopilot in kRows would make row 2's display value 3, and the build would fail.
constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<std::size_t>(kRows[i].facts.display) != i)
            return false;
    return true;
}

// Together with the order check, this makes every DisplayProvider value an index of its own row.
static_assert(std::size(kRows) == kDisplayProviderCount, "one row per DisplayProvider");
static_assert(rowsInEnumOrder(), "rows in the order of DisplayProvider");

} // namespace

std::span<const ProviderRow> ProviderRegistry::rows() {
    return kRows;
}

// This indexes the table directly, relying on the static_asserts above for the order.
const ProviderRow& ProviderRegistry::row(DisplayProvider provider) {
    return kRows[static_cast<std::size_t>(provider)];
}

// A Provider is first mapped to its DisplayProvider, and the row comes from there.
const ProviderRow& ProviderRegistry::row(Provider provider) {
    return row(displayProvider(provider));
}

} // namespace lumetra
