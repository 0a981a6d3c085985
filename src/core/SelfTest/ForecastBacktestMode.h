#pragma once

#include "core/Forecasting/ForecastBacktest.h"
#include "core/Forecasting/ForecastCheckpoint.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace lumetra::SelfTest {

// "--forecastbacktest": replays past forecasts over the journal and scores them per provider window and
// basis, then summarises the accuracy of the live forecast ledger. Writes nothing of its own. Always 0.
int runForecastBacktest(std::ostream& out);

// The whole report for a backtest result and a copy of the ledger's checkpoints, one "\n" per line.
std::string forecastBacktestReport(const ForecastBacktest::Report& report,
                                   const std::vector<ForecastCheckpoint>& ledger);

} // namespace lumetra::SelfTest
