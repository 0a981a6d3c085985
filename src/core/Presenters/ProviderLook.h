#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>

namespace lumetra {

// How a provider shows wherever the tray or the popover names it: its names, its marks and its tints. The
// one place that tells the providers apart for the shell; views and presenters read it instead of
// switching on the provider.
struct ProviderLook {
    DisplayProvider provider;
    // "Claude Code", as the cards, lists and alerts name it.
    const char* name;
    // The menu bar's short label ("Cl").
    const char* shortName;
    // Whether a drawing of the provider's own mark ships (named after the provider); Copilot has none.
    bool hasBrandMark;
    // The symbol drawn where there is no brand mark.
    const char* fallbackSymbol;
    // The quota bars' and charts' tint.
    RgbaColour quotaTint;
    // An animated mark's colour while the provider's agent works, on a dark and on a light panel.
    RgbaColour activeOnDark;
    RgbaColour activeOnLight;
    // The quota card's source badge and its help; empty for providers without a quota card.
    const char* sourceWord;
    std::string sourceHelp;

    static const ProviderLook& of(DisplayProvider provider);
    static const ProviderLook& of(Provider provider);
};

} // namespace lumetra
