#include "core/SelfTest/InstallClaudeBridgeMode.h"

#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"

#include <ostream>

namespace lumetra::SelfTest {

int runInstallClaudeBridge(std::ostream& out) {
    auto outcome = ClaudeStatusLineBridgeInstaller::install();
    out << outcome.message << "\n";
    out << "state: " << outcome.status.stateDescription() << "\n";
    // A failed install must not look like a success to a script that checks the status.
    return outcome.status.state == ClaudeBridgeStatus::State::error ? 1 : 0;
}

} // namespace lumetra::SelfTest
