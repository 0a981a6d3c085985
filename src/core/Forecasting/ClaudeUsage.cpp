/*
 * Rates are per million tokens, hence the division: 2,000 input tokens at a rate of 3 add 0.006
 * dollars, and a message without a model is priced at the rate Pricing gives for none.
 */
#include "core/Forecasting/ClaudeUsage.h"

#include "core/Forecasting/Pricing.h"

namespace lumetra {

double ClaudeUsage::cost() const {
    const auto rate = Pricing::claudeRate(model ? std::optional<std::string_view>(*model) : std::nullopt);
    return (static_cast<double>(input) * rate.input + static_cast<double>(output) * rate.output +
            static_cast<double>(cacheRead) * rate.cacheRead +
            static_cast<double>(cacheWrite) * rate.cacheWrite) /
           1'000'000.0;
}

} // namespace lumetra
