#pragma once

#include <iosfwd>

namespace lumetra::SelfTest {

// "--install-claude-bridge": installs the status-line bridge once and prints the outcome's message and
// state; 1 when the outcome is an error, else 0.
int runInstallClaudeBridge(std::ostream& out);

} // namespace lumetra::SelfTest
