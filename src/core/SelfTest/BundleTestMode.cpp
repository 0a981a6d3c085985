/*
 * Looks up the Claude status-line bridge script among the bundled resources, prints its path or
 * NOT FOUND, and returns 0 or 1.
 */
#include "core/SelfTest/BundleTestMode.h"

#include "core/Platform/Paths.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"

#include <ostream>

namespace lumetra::SelfTest {

int runBundleTest(std::ostream& out) {
    auto found = Paths::resource(ClaudeStatusLineBridgeInstaller::scriptName);
    out << "Bundle.main bridge resource: " << (found ? found->string() : "NOT FOUND") << "\n";
    return found ? 0 : 1;
}

} // namespace lumetra::SelfTest
