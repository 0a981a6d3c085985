#pragma once

#include "core/SelfTest/LogicCheckFixtures.h"
#include "core/SelfTest/LogicCheckRunner.h"

// The logic checks of the backtest, the what-if scenarios and the forecast calibration's evidence rules.
namespace lumetra::SelfTest::CalibrationChecks {

// One finished seven-day window and one running window: only the finished one is scored.
void backtest(LogicCheckRunner& run, const LogicCheckFixtures& f);
// Scenarios against a Codex five-hour baseline that reaches the limit in 30 minutes. When the demo
// history has no five-hour reading, one failing fixture line stands in for both checks.
void scenarios(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The median absolute error of the calibration samples.
void accuracy(LogicCheckRunner& run, const LogicCheckFixtures& f);
// When a learned calibration factor may be used.
void validatedFactor(LogicCheckRunner& run, const LogicCheckFixtures& f);

} // namespace lumetra::SelfTest::CalibrationChecks
