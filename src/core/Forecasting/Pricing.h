#pragma once

#include <optional>
#include <string_view>

namespace lumetra::Pricing {

// US dollars per million tokens.
struct Rate {
    double input = 0;
    double output = 0;
    double cacheRead = 0;
    double cacheWrite = 0;
};

// Prices of the Claude model family named in `model` (case-insensitive); Sonnet prices otherwise.
Rate claudeRate(std::optional<std::string_view> model);

} // namespace lumetra::Pricing
