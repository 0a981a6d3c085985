#include "core/Presenters/ProviderLook.h"

#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderSummaryPresenter.h"

#include <array>

namespace lumetra {

namespace {

constexpr RgbaColour rgb(int red, int green, int blue) {
    return {red / 255.0, green / 255.0, blue / 255.0, 1};
}

// In the order of `DisplayProvider`.
const std::array<ProviderLook, 5>& looks() {
    static const std::array<ProviderLook, 5> table{{
        {DisplayProvider::codex,
         "Codex",
         "C",
         true,
         "terminal",
         rgb(97, 191, 255),
         {0.34, 0.75, 1.00},
         {0.20, 0.42, 0.74},
         "live",
         "Live from the Codex app-server."},
        {DisplayProvider::claude,
         "Claude Code",
         "Cl",
         true,
         "sun.max",
         rgb(246, 161, 125),
         {1.00, 0.62, 0.47},
         {0.64, 0.25, 0.14},
         "account",
         "Quota syncs from your Claude account (and the terminal status line); usage and cost track "
         "continuously from transcripts."},
        {DisplayProvider::grok, "Grok", "G", true, "circle.slash", rgb(183, 197, 215),
         RgbaColour::white(0.79), RgbaColour::white(0.23), "credits",
         std::string("Weekly or monthly credits from your ") + ProviderSummaryPresenter::kGrokWebDomain +
             " account."},
        {DisplayProvider::copilot, "GitHub Copilot", "Co", false, "chevron.left.forwardslash.chevron.right",
         Palette::neutral, RgbaColour::white(0.79), RgbaColour::white(0.23), "requests",
         "Monthly premium requests from your GitHub Copilot account."},
        {DisplayProvider::antigravity,
         "Google Antigravity",
         "Ag",
         true,
         "sparkle",
         rgb(152, 151, 239),
         {0.61, 0.45, 0.80},
         {0.61, 0.45, 0.80},
         "",
         ""},
    }};
    return table;
}

} // namespace

const ProviderLook& ProviderLook::of(DisplayProvider provider) {
    return looks()[std::size_t(provider)];
}

const ProviderLook& ProviderLook::of(Provider provider) {
    return of(displayProvider(provider));
}

} // namespace lumetra
