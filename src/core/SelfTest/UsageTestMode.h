#pragma once

#include <iosfwd>

namespace lumetra::SelfTest {

// "--usagetest": scans the local transcripts and session logs of this HOME and prints the last seven
// days of tokens, the average and the spend per provider, then the busiest four hours. 1 when the data
// folder cannot be used (the one line says why) or the history cache could not be written (the report
// ends with a line naming it and the reason); else 0.
int runUsageTest(std::ostream& out);

} // namespace lumetra::SelfTest
