#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Platform/Clock.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace lumetra::SelfTest {

// "--selftest": forecasts, paces and scenarios of every provider's demo history. Reads and writes no
// file and uses no network. Always 0.
int runSelfTest(std::ostream& out);

// The report itself. The clock is read once for the forecasts and again for each scenario call.
std::string selfTestReport(const Clock& clock);

// "[5h] used=22% burn=12.4%/h proj=… ttl=… status=On track conf=High samples=3", without the newline.
std::string forecastLine(WindowKind window, const ForecastResult& forecast);

// The time "--selftest" holds still, so that the report can be compared whole: LUMETRA_SELFTEST_NOW as a
// date (ISO 8601 or seconds since 1970). None means the system clock.
std::optional<Date> selfTestNow();

} // namespace lumetra::SelfTest
