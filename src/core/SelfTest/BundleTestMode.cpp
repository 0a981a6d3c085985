#include "core/SelfTest/BundleTestMode.h"

#include "core/Platform/Paths.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"

#include <ostream>

namespace lumetra::SelfTest {

int runBundleTest(std::ostream& out) {
    // Only the installation beside the executable counts: the source tree's copy is a build-time fallback.
    auto found = Paths::installedResource(ClaudeStatusLineBridgeInstaller::scriptName);
    out << "Bundle.main bridge resource: " << (found ? found->string() : "NOT FOUND") << "\n";
    return found ? 0 : 1;
}

} // namespace lumetra::SelfTest
