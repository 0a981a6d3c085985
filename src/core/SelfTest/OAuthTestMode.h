#pragma once

namespace lumetra::SelfTest {

// "--oauthtest": whether Claude Code's credential is there, then one account-usage read. Always 0.
int runOAuthTest();

} // namespace lumetra::SelfTest
