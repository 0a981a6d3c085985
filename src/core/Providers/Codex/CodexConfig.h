#pragma once

#include <optional>
#include <string>

namespace lumetra {

// The top-level settings of Codex's config.toml that label quota readings.
struct CodexConfig {
    std::optional<std::string> model;
    std::optional<std::string> modelReasoningEffort;
    std::optional<std::string> planModeReasoningEffort;
    std::optional<std::string> serviceTier;
    std::optional<std::string> fastMode;

    bool operator==(const CodexConfig&) const = default;

    // "standard", "fast-gpt-5.5", "fast-gpt-5.4", "unknown-fast" or none. A given tier wins over the
    // configured one; fast mode is read only when there is no tier at all.
    std::optional<std::string> resolvedSpeedMode(const std::optional<std::string>& model,
                                                 const std::optional<std::string>& serviceTier) const;
};

} // namespace lumetra
