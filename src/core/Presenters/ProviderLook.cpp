/*
 * Builds, once and on first use, a table of provider looks from kProviderFacts and serves lookups
 * by display provider or by underlying provider.
 */
#include "core/Presenters/ProviderLook.h"

#include <array>

namespace lumetra {

namespace {

constexpr RgbaColour colour(const ProviderTint& tint) {
    return {tint.red, tint.green, tint.blue, tint.alpha};
}

// In the order of `DisplayProvider`, made from the providers' facts.
const std::array<ProviderLook, kDisplayProviderCount>& looks() {
    // The static local's initialiser runs only once; the text fields hold pointers taken with
    // data() from the facts, while sourceHelp is built into its own std::string.
    static const std::array<ProviderLook, kDisplayProviderCount> table = [] {
        std::array<ProviderLook, kDisplayProviderCount> result{};
        for (std::size_t i = 0; i < result.size(); ++i) {
            // Lookups index the table by the enum's value, so entry i of the facts is taken as
            // display provider i.
            const ProviderFacts& facts = kProviderFacts[i];
            result[i] = {facts.display,
                         facts.name.data(),
                         facts.shortName.data(),
                         facts.hasBrandMark,
                         facts.fallbackSymbol.data(),
                         colour(facts.quotaTint),
                         colour(facts.activeOnDark),
                         colour(facts.activeOnLight),
                         facts.sourceWord.data(),
                         std::string(facts.sourceHelp)};
        }
        return result;
    }();
    return table;
}

} // namespace

const ProviderLook& ProviderLook::of(DisplayProvider provider) {
    // The enum's underlying value is used directly as the table index.
    return looks()[std::size_t(provider)];
}

const ProviderLook& ProviderLook::of(Provider provider) {
    // An underlying provider is first mapped to its display provider and shares that look.
    return of(displayProvider(provider));
}

} // namespace lumetra
