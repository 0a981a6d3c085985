#pragma once

#include "core/SelfTest/LogicCheckFixtures.h"
#include "core/SelfTest/LogicCheckRunner.h"

#include <iosfwd>

namespace lumetra::SelfTest {

// "--logictest": the 71 logic checks against the real rules, each on a fixture built in memory, then the
// summary. Reads no settings, journal, credential or history and uses no network; one check writes an
// accounts file in a fresh temporary folder. 1 when a check failed, else 0.
int runLogicTest(std::ostream& out);

// The catalogue in its fixed order, one verdict line per check.
void runLogicCatalogue(LogicCheckRunner& run, const LogicCheckFixtures& fixtures);

} // namespace lumetra::SelfTest
