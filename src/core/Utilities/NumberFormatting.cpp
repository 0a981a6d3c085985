/*
 * Display text for numbers: fixed-point text from std::to_chars underlies percentages, signed
 * percentage points, amounts of money in dollars or pounds and token counts with K, M or B; a
 * missing or non-finite value shows as an em dash.
 */
#include "core/Utilities/NumberFormatting.h"

#include <unicode/numberformatter.h>

#include <charconv>
#include <cmath>

namespace lumetra::NumberFormatting {

namespace {

const char* const kDash = "\u2014";

// Halves away from zero, and never "-0".
std::string rounded(double value) {
    // Adding 0.0 turns a rounded -0.0 into 0.0, so -0.4 gives "0".
    return fixed(std::round(value) + 0.0, 0);
}

// Whole units with "," grouping, halves to even. The locale is fixed so the separators never change.
const icu::number::LocalizedNumberFormatter& grouped() {
    static const icu::number::LocalizedNumberFormatter formatter =
        icu::number::NumberFormatter::withLocale(icu::Locale("en", "US"))
            .precision(icu::number::Precision::integer())
            .roundingMode(UNUM_ROUND_HALFEVEN)
            .grouping(UNUM_GROUPING_AUTO);
    return formatter;
}

std::optional<std::string> groupedText(double value) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = grouped().formatDouble(value, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string text;
    formatted.toString(status).toUTF8String(text);
    if (U_FAILURE(status) || text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::string fixed(double value, int precision) {
    // Fixed notation of the largest double with no decimals needs 309 digits, so the buffer fits
    // it; a failing conversion shows the dash.
    char buffer[400];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (ec != std::errc())
        return kDash;
    return std::string(buffer, end);
}

std::optional<double> finite(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::string percent(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return kDash;
    return rounded(*value) + "%";
}

std::string signedPoints(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return kDash;
    return (*value >= 0 ? "+" : "") + rounded(*value) + "pp";
}

std::string money(double dollars, bool gbp) {
    if (!std::isfinite(dollars))
        return kDash;
    const double amount = gbp ? dollars * kPoundsPerDollar : dollars;
    std::string number;
    // From 100 up the amount is whole and grouped (1234.4 gives "1,234"); below that it has two
    // decimals (7.5 gives "7.50"). When ICU fails, plain fixed text is used instead.
    if (amount >= 100)
        number = groupedText(amount).value_or(fixed(amount, 0));
    else
        number = fixed(amount, 2);
    return (gbp ? "\u00a3" : "$") + number;
}

std::string tokens(std::int64_t count) {
    const double value = static_cast<double>(count);
    // Negative counts also land here and are written in full.
    if (count < 1000)
        return std::to_string(count);
    if (count < 1'000'000)
        return fixed(value / 1e3, 0) + "K";
    if (count < 1'000'000'000)
        return fixed(value / 1e6, 0) + "M";
    // 1,234,567,890 gives "1.2B"; the two smaller units drop decimals, 12,345 giving "12K".
    return fixed(value / 1e9, 1) + "B";
}

} // namespace lumetra::NumberFormatting
