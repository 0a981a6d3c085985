/*
 * Checks that ProviderRegistry holds one row per DisplayProvider and that each row agrees with
 * providerFacts, the raw names, the presenter look and the default settings. Quota providers must
 * each have a factory and demo data. The rows that carry a connection check must be exactly the
 * supported quota providers. Settings keys are pinned in their order because stored settings refer
 * to them.
 */
#include "core/Providers/ProviderRegistry.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/ProviderLook.h"
#include "core/Providers/DemoProvider.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace lumetra {
namespace {

TEST(ProviderRegistryTest, EveryEnumeratorHasItsOwnRow) {
    // Equal counts together with each enumerator finding a row that names it show no row is
    // missing or doubled.
    ASSERT_EQ(ProviderRegistry::rows().size(), allCases<DisplayProvider>().size());
    for (DisplayProvider provider : allCases<DisplayProvider>()) {
        SCOPED_TRACE(rawString(provider));
        EXPECT_EQ(ProviderRegistry::row(provider).facts.display, provider);
        // Comparing addresses shows the row's facts are the very object providerFacts returns.
        EXPECT_EQ(&ProviderRegistry::row(provider).facts, &providerFacts(provider));
    }
    for (Provider provider : allCases<Provider>()) {
        SCOPED_TRACE(rawString(provider));
        const ProviderRow& row = ProviderRegistry::row(provider);
        EXPECT_EQ(row.facts.quota, provider);
        // A quota provider and its display enumerator share the same raw value.
        EXPECT_EQ(rawValue(displayProvider(provider)), rawValue(provider));
        // Every quota provider can be made and shows something in demo mode.
        EXPECT_NE(row.make, nullptr);
        EXPECT_FALSE(DemoProvider::history(provider, Date{}).empty());
        // A series asked for 7 days must give exactly 7 entries.
        EXPECT_EQ(DemoProvider::dailySeries(provider, 7).size(), 7u);
    }
    // antigravity is display-only: it has no quota provider and no factory.
    EXPECT_FALSE(ProviderRegistry::row(DisplayProvider::antigravity).facts.quota);
    EXPECT_EQ(ProviderRegistry::row(DisplayProvider::antigravity).make, nullptr);
}

TEST(ProviderRegistryTest, NamesAndSettingsKeysAreUniqueAndStayAsStored) {
    std::vector<std::string> keys;
    std::set<std::string> names;
    std::set<std::string> shortNames;
    for (const ProviderRow& row : ProviderRegistry::rows()) {
        keys.emplace_back(row.facts.settingsKey);
        EXPECT_TRUE(names.emplace(row.facts.name).second) << row.facts.name;
        EXPECT_TRUE(shortNames.emplace(row.facts.shortName).second) << row.facts.shortName;
        // Each settings key equals the raw value of its display enumerator, so the two cannot
        // drift apart.
        EXPECT_EQ(rawValue(row.facts.display), row.facts.settingsKey);
        EXPECT_EQ(name(row.facts.display), row.facts.name);
        EXPECT_EQ(ProviderLook::of(row.facts.display).name, row.facts.name);
    }
    // Settings files already on disk hold these keys; renaming one would forget a user's choices.
    EXPECT_EQ(keys, (std::vector<std::string>{"codex", "claude", "grok", "copilot", "antigravity"}));
    // Default settings enable only codex and claude, in that order.
    EXPECT_EQ(AppSettings::defaults().toJson()->at("enabledProviders"), nlohmann::json({"codex", "claude"}));
}

TEST(ProviderRegistryTest, ProbedProvidersAreTheOnesSettingsMayEnable) {
    std::vector<Provider> probed;
    // Dereferencing facts.quota assumes every row with a connection check has a quota provider.
    for (const ProviderRow& row : ProviderRegistry::rows())
        if (row.checkConnection)
            probed.push_back(*row.facts.quota);
    EXPECT_EQ(probed, std::vector<Provider>(kSupportedProviders.begin(), kSupportedProviders.end()));
    EXPECT_EQ(probed, (std::vector<Provider>{Provider::codex, Provider::claude, Provider::grok}));
}

} // namespace
} // namespace lumetra
