#include "SelfTest/BundleTestMode.h"

#include "Platform/Paths.h"
#include "Providers/Claude/ClaudeStatusLineBridgeInstaller.h"

#include <cstdio>

namespace lumetra::SelfTest {

int runBundleTest() {
    // Only the installation beside the executable counts: the source tree's copy is a build-time fallback.
    auto found = Paths::installedResource(ClaudeStatusLineBridgeInstaller::scriptName);
    std::printf("Bundle.main bridge resource: %s\n", found ? found->c_str() : "NOT FOUND");
    return found ? 0 : 1;
}

} // namespace lumetra::SelfTest
