#include "core/Forecasting/Pricing.h"

#include <algorithm>
#include <array>
#include <string>

namespace lumetra::Pricing {

namespace {

// Model names are ASCII; folding only A-Z keeps the match the same under every locale, and cheap, as it
// runs for every message counted.
bool containsFolded(std::string_view text, std::string_view lowerNeedle) {
    auto it =
        std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    return it != text.end();
}

} // namespace

Rate claudeRate(std::optional<std::string_view> model) {
    struct Family {
        std::string_view name;
        Rate rate;
    };
    static constexpr std::array<Family, 3> families{{
        {"fable", {10, 50, 1, 12.5}},
        {"opus", {15, 75, 1.5, 18.75}},
        {"haiku", {0.8, 4, 0.08, 1}},
    }};
    const std::string_view text = model.value_or(std::string_view());
    // Messages come in long runs of one model: the last answer is kept for the next.
    thread_local std::string lastText;
    thread_local Rate lastRate{};
    thread_local bool hasLast = false;
    if (hasLast && text == lastText)
        return lastRate;
    Rate rate{3, 15, 0.3, 3.75};
    for (const auto& family : families)
        if (containsFolded(text, family.name)) {
            rate = family.rate;
            break;
        }
    lastText.assign(text);
    lastRate = rate;
    hasLast = true;
    return rate;
}

} // namespace lumetra::Pricing
