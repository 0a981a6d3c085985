#pragma once

#include "core/Models/Enumerations.h"

#include <vector>

namespace lumetra::OnboardingPresenter {

// The first-run screen's fixed texts. The privacy note names no update check: this build offers none.
inline constexpr const char* kTitle = "Connect coding tools";
inline constexpr const char* kPrivacyNote =
    "The app contacts providers for current limits and records anonymous install and first-read events. "
    "Your usage history stays on this computer. No passwords are needed.";
inline constexpr const char* kPreviewSymbol = "sparkles";
inline constexpr const char* kPreview = "Preview sample forecast";
inline constexpr const char* kConnectClaude = "Connect Claude";
inline constexpr const char* kDone = "Done";

// The providers the connection list shows, in order.
inline std::vector<Provider> connectionProviders() {
    return {kSupportedProviders.begin(), kSupportedProviders.end()};
}

} // namespace lumetra::OnboardingPresenter
