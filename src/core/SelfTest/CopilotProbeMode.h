#pragma once

#include <iosfwd>

namespace lumetra::SelfTest {

// "--copilotprobe": finds a Copilot token, makes one user request and prints what it found. The token
// itself is never printed. Always exits with 0.
int runCopilotProbe(std::ostream& out);

} // namespace lumetra::SelfTest
