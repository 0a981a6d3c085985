#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace lumetra::SelfTest {

// "--forecastdebug": per provider, the inputs of the long-window projection (latest long reading,
// calibration factor, sixteen days of tokens, weekday factors, peak hours), then the projection itself
// with its trace on. Scans the local history first. Always 0.
int runForecastDebug(std::ostream& out);

// "Sun" … "Sat" for a "yyyy-MM-dd" day key; empty for a key that is not a date.
std::string weekdayAbbreviation(std::string_view dayKey);
// The shortest text that reads back as the same value, always with a decimal point: "1.0", "0.85".
std::string shortestDecimal(double value);

} // namespace lumetra::SelfTest
