/*
 * Reads the popover height from the command line, falling back to the standard height when the
 * value is missing, malformed or out of range.
 */
#include "core/Presenters/PopoverHeight.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace lumetra::PopoverHeight {

namespace {

// The whole text must be the number: "900", "900.5", "+900" or "9e2", nothing around it.
std::optional<double> parseNumber(std::string_view text) {
    // std::from_chars rejects a leading plus, so it is stripped first; a lone "+" leaves an empty
    // text, which is refused below.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

double fromArguments(const std::vector<std::string>& arguments) {
    // Only the first occurrence of the flag counts, and a flag that ends the list has no value.
    auto flag = std::find(arguments.begin(), arguments.end(), "--capture-height");
    if (flag == arguments.end() || std::next(flag) == arguments.end())
        return standard;
    auto value = parseNumber(*std::next(flag));
    // from_chars accepts "inf" and "nan", so the finiteness test refuses them; "100" lies below
    // the minimum of 240 and also gives the standard height.
    if (!value || !std::isfinite(*value) || *value < minimum || *value > maximum)
        return standard;
    return *value;
}

} // namespace lumetra::PopoverHeight
