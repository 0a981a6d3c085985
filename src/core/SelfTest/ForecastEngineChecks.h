#pragma once

#include "core/SelfTest/LogicCheckFixtures.h"
#include "core/SelfTest/LogicCheckRunner.h"

// The logic checks of the forecast engine and the burn-rate series.
namespace lumetra::SelfTest::ForecastEngineChecks {

// The run-out time where a projected curve crosses 100, and none when it stays under.
void runOut(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The status of seven-day, weekly and monthly windows from their projected use.
void longWindowStatus(LogicCheckRunner& run);
// The burn fixture of every provider projects upward and is risky.
void burn(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The confidence grade by number of samples.
void confidence(LogicCheckRunner& run);
// The latest series keeps only the readings after a reset.
void latestSeries(LogicCheckRunner& run, const LogicCheckFixtures& f);

} // namespace lumetra::SelfTest::ForecastEngineChecks
