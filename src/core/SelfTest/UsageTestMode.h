#pragma once

#include <iosfwd>

namespace lumetra::SelfTest {

// "--usagetest": scans the local transcripts and session logs of this HOME and prints the last seven
// days of tokens, the average and the spend per provider, then the busiest four hours. Always 0.
int runUsageTest(std::ostream& out);

} // namespace lumetra::SelfTest
