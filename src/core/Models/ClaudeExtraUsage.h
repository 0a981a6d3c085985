#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lumetra {

// The account's paid usage beyond its plan, as the account-limits reply reports it. Never stored.
struct ClaudeExtraUsage {
    bool enabled = false;
    double usedAmount = 0;             // major units of `currency` (pounds, not pence)
    std::optional<double> limitAmount; // monthly limit in the same units
    std::string currency;              // ISO 4217, upper case

    bool operator==(const ClaudeExtraUsage&) const = default;

    // From the whole decoded account-limits reply; none without a usable "extra_usage" object.
    static std::optional<ClaudeExtraUsage> parse(const nlohmann::json& json);
    // `amount` in this record's currency as display text (British English conventions).
    std::string formatted(double amount) const;
};

} // namespace lumetra
