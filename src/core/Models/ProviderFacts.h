#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace lumetra {

// The providers, each named once here: its enumerators and the one row of plain facts about it. Every
// layer that only needs to tell providers apart by fact (names, tints, stored keys) reads this table; the
// behaviour (how one is made, started, checked and faked) lives in Providers/ProviderRegistry.
//
// A new provider adds its enumerator to the lists below and one row to `kProviderFacts`; the static
// checks at the end name whatever else is missing.

// The quota providers, in the fixed order the settings and the menus list them. Raw values equal the names.
#define LUMETRA_QUOTA_PROVIDERS(X) X(codex) X(claude) X(grok) X(copilot)
// The providers as the interface lists them: the quota providers, then those shown without a quota.
#define LUMETRA_DISPLAY_PROVIDERS(X) LUMETRA_QUOTA_PROVIDERS(X) X(antigravity)

#define LUMETRA_PROVIDER_ENUMERATOR(name) name,
#define LUMETRA_PROVIDER_RAW(name) std::string_view(#name),

enum class Provider { LUMETRA_QUOTA_PROVIDERS(LUMETRA_PROVIDER_ENUMERATOR) };
// A provider as the interface lists it: the quota providers plus Google Antigravity.
enum class DisplayProvider { LUMETRA_DISPLAY_PROVIDERS(LUMETRA_PROVIDER_ENUMERATOR) };

// The enumerators' raw values, which the stored files spell out.
inline constexpr std::array kProviderRawValues{LUMETRA_QUOTA_PROVIDERS(LUMETRA_PROVIDER_RAW)};
inline constexpr std::array kDisplayProviderRawValues{LUMETRA_DISPLAY_PROVIDERS(LUMETRA_PROVIDER_RAW)};
inline constexpr std::size_t kProviderCount = kProviderRawValues.size();
inline constexpr std::size_t kDisplayProviderCount = kDisplayProviderRawValues.size();

#undef LUMETRA_PROVIDER_ENUMERATOR
#undef LUMETRA_PROVIDER_RAW

// A tint as plain sRGB components and opacity, 0 ... 1; the presenters turn it into their colour type.
struct ProviderTint {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr ProviderTint rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
    static constexpr ProviderTint white(double level, double a = 1) { return {level, level, level, a}; }
};

struct ProviderFacts {
    DisplayProvider display;
    // The quota provider behind it; none for a provider shown without a quota.
    std::optional<Provider> quota;
    // The raw value the settings ("enabledProviders", "hiddenDashboardProviders", ...) store.
    std::string_view settingsKey;
    // "Claude Code", as the cards, lists and alerts name it.
    std::string_view name;
    // The menu bar's short label ("Cl").
    std::string_view shortName;
    // The forecast tab's and the focused menu bar title's name, where the full name would not fit.
    std::string_view tabName;
    // Whether a drawing of the provider's own mark ships (named after the provider).
    bool hasBrandMark;
    // The symbol drawn where there is no brand mark.
    std::string_view fallbackSymbol;
    // The quota bars' and charts' tint.
    ProviderTint quotaTint;
    // An animated mark's colour while the provider's agent works, on a dark and on a light panel.
    ProviderTint activeOnDark;
    ProviderTint activeOnLight;
    // The quota card's source badge and its help; empty for providers without a quota card.
    std::string_view sourceWord;
    std::string_view sourceHelp;
    // Enabled in fresh settings.
    bool enabledByDefault;
    // Stored settings may enable it and the connection probes and the first-run list walk it.
    bool connectable;
    // Its agent writes local transcripts that the usage history reads for tokens and cost.
    bool hasTranscripts;
    // Its agent's hooks write the working and done records that the activity monitor reads.
    bool hasActivityHooks;
    // Its quota is one monthly window.
    bool monthlyQuota;
    // The reading sources that come from the signed-in account itself (not estimates or local scans).
    std::array<std::string_view, 2> liveAccountSources;
};

// In the order of `DisplayProvider`.
inline constexpr ProviderFacts kProviderFacts[] = {
    {.display = DisplayProvider::codex,
     .quota = Provider::codex,
     .settingsKey = "codex",
     .name = "Codex",
     .shortName = "C",
     .tabName = "Codex",
     .hasBrandMark = true,
     .fallbackSymbol = "terminal",
     .quotaTint = ProviderTint::rgb(97, 191, 255),
     .activeOnDark = {0.34, 0.75, 1.00},
     .activeOnLight = {0.20, 0.42, 0.74},
     .sourceWord = "live",
     .sourceHelp = "Live from the Codex app-server.",
     .enabledByDefault = true,
     .connectable = true,
     .hasTranscripts = true,
     .hasActivityHooks = true,
     .monthlyQuota = false,
     .liveAccountSources = {"codex.app-server"}},
    {.display = DisplayProvider::claude,
     .quota = Provider::claude,
     .settingsKey = "claude",
     .name = "Claude Code",
     .shortName = "Cl",
     .tabName = "Claude Code",
     .hasBrandMark = true,
     .fallbackSymbol = "sun.max",
     .quotaTint = ProviderTint::rgb(246, 161, 125),
     .activeOnDark = {1.00, 0.62, 0.47},
     .activeOnLight = {0.64, 0.25, 0.14},
     .sourceWord = "account",
     .sourceHelp =
         "Quota syncs from your Claude account (and the terminal status line); usage and cost track "
         "continuously from transcripts.",
     .enabledByDefault = true,
     .connectable = true,
     .hasTranscripts = true,
     .hasActivityHooks = true,
     .monthlyQuota = false,
     .liveAccountSources = {"claude.oauth", "claude.statusline"}},
    {.display = DisplayProvider::grok,
     .quota = Provider::grok,
     .settingsKey = "grok",
     .name = "Grok",
     .shortName = "G",
     .tabName = "Grok",
     .hasBrandMark = true,
     .fallbackSymbol = "circle.slash",
     .quotaTint = ProviderTint::rgb(183, 197, 215),
     .activeOnDark = ProviderTint::white(0.79),
     .activeOnLight = ProviderTint::white(0.23),
     .sourceWord = "credits",
     .sourceHelp = "Weekly or monthly credits from your grok.com account.",
     .enabledByDefault = false,
     .connectable = true,
     .hasTranscripts = false,
     .hasActivityHooks = false,
     .monthlyQuota = true,
     .liveAccountSources = {}},
    {.display = DisplayProvider::copilot,
     .quota = Provider::copilot,
     .settingsKey = "copilot",
     .name = "GitHub Copilot",
     .shortName = "Co",
     .tabName = "GitHub Copilot",
     .hasBrandMark = false,
     .fallbackSymbol = "chevron.left.forwardslash.chevron.right",
     .quotaTint = ProviderTint::white(1, 0.69), // no brand tint: the popover's neutral grey
     .activeOnDark = ProviderTint::white(0.79),
     .activeOnLight = ProviderTint::white(0.23),
     .sourceWord = "requests",
     .sourceHelp = "Monthly premium requests from your GitHub Copilot account.",
     .enabledByDefault = false,
     .connectable = false,
     .hasTranscripts = false,
     .hasActivityHooks = false,
     .monthlyQuota = true,
     .liveAccountSources = {}},
    {.display = DisplayProvider::antigravity,
     .quota = std::nullopt,
     .settingsKey = "antigravity",
     .name = "Google Antigravity",
     .shortName = "Ag",
     .tabName = "Antigravity",
     .hasBrandMark = true,
     .fallbackSymbol = "sparkle",
     .quotaTint = ProviderTint::rgb(152, 151, 239),
     .activeOnDark = {0.61, 0.45, 0.80},
     .activeOnLight = {0.61, 0.45, 0.80},
     .sourceWord = "",
     .sourceHelp = "",
     .enabledByDefault = false,
     .connectable = false,
     .hasTranscripts = false,
     .hasActivityHooks = false,
     .monthlyQuota = false,
     .liveAccountSources = {}},
};

constexpr const ProviderFacts& providerFacts(DisplayProvider provider) {
    return kProviderFacts[static_cast<std::size_t>(provider)];
}

namespace ProviderFactsDetail {

constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kProviderFacts); ++i)
        if (static_cast<std::size_t>(kProviderFacts[i].display) != i ||
            kProviderFacts[i].settingsKey != kDisplayProviderRawValues[i])
            return false;
    return true;
}

// The display provider of each quota provider, found once.
constexpr std::array<DisplayProvider, kProviderCount> quotaRows() {
    std::array<DisplayProvider, kProviderCount> rows{};
    std::array<int, kProviderCount> seen{};
    for (const auto& facts : kProviderFacts)
        if (facts.quota) {
            rows[static_cast<std::size_t>(*facts.quota)] = facts.display;
            ++seen[static_cast<std::size_t>(*facts.quota)];
        }
    for (int count : seen)
        if (count != 1)
            throw "every quota provider needs exactly one row";
    return rows;
}

} // namespace ProviderFactsDetail

static_assert(std::size(kProviderFacts) == kDisplayProviderCount, "one row per DisplayProvider");
static_assert(ProviderFactsDetail::rowsInEnumOrder(),
              "rows in the order of DisplayProvider, keyed by its raw value");
inline constexpr std::array<DisplayProvider, kProviderCount> kDisplayOfProvider =
    ProviderFactsDetail::quotaRows();

constexpr DisplayProvider displayProvider(Provider provider) {
    return kDisplayOfProvider[static_cast<std::size_t>(provider)];
}

constexpr const ProviderFacts& providerFacts(Provider provider) {
    return providerFacts(displayProvider(provider));
}

// The quota providers whose facts pass `test`, in their fixed order.
template <typename Test> std::vector<Provider> quotaProvidersWhere(Test test) {
    std::vector<Provider> providers;
    for (const auto& facts : kProviderFacts)
        if (facts.quota && test(facts))
            providers.push_back(*facts.quota);
    return providers;
}

// Codex and Claude: the providers whose local transcripts the usage history reads.
inline std::set<Provider> transcriptProviders() {
    const auto providers =
        quotaProvidersWhere([](const ProviderFacts& facts) { return facts.hasTranscripts; });
    return {providers.begin(), providers.end()};
}

} // namespace lumetra
