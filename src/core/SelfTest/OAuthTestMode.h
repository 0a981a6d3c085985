#pragma once

#include <iosfwd>

namespace lumetra::SelfTest {

// "--oauthtest": whether Claude Code's credential is there, then one account-usage read. Always 0.
int runOAuthTest(std::ostream& out);

} // namespace lumetra::SelfTest
