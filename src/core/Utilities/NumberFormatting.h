#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumetra::NumberFormatting {

// Short number texts for the interface. Missing or unusable values give "—". Every text is the same
// whatever the process locale is.

// The value when it is a number; NaN and the infinities count as no value.
std::optional<double> finite(std::optional<double> value);
// "43%": rounded half away from zero.
std::string percent(std::optional<double> value);
// "+5pp", "+0pp", "-3pp", "0pp" for -0.4.
std::string signedPoints(std::optional<double> value);
// Dollar amount as "$7.50" or "$2,000"; with `gbp` converted by the fixed factor 0.79 and shown as "£".
std::string money(double dollars, bool gbp);
// "999", "15K", "2M", "1.2B".
std::string tokens(std::int64_t count);
// printf's "%.Nf" without the locale's decimal separator; exact halves round to even as printf does.
std::string fixed(double value, int precision);

// Pounds per US dollar, used when the settings ask for pounds.
inline constexpr double kPoundsPerDollar = 0.79;

} // namespace lumetra::NumberFormatting
