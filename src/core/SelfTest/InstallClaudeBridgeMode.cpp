#include "SelfTest/InstallClaudeBridgeMode.h"

#include "Providers/Claude/ClaudeStatusLineBridgeInstaller.h"

#include <cstdio>

namespace lumetra::SelfTest {

int runInstallClaudeBridge() {
    auto outcome = ClaudeStatusLineBridgeInstaller::install();
    std::printf("%s\n", outcome.message.c_str());
    std::printf("state: %s\n", outcome.status.stateDescription().c_str());
    // A failed install must not look like a success to a script that checks the status.
    return outcome.status.state == ClaudeBridgeStatus::State::error ? 1 : 0;
}

} // namespace lumetra::SelfTest
