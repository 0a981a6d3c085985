/*
 * Decides, before the application starts, whether the command line asks for a console mode, and
 * runs it. requestedFlag picks the first of kConsoleFlags present in argv. runIfRequested then
 * finds that flag's row in kModes and calls the row's function with the output stream. A
 * compile-time check keeps kModes row for row with kConsoleFlags, so a flag added to only one list
 * fails the build. After a mode runs, the stream and then the logger are flushed, and the mode's
 * status becomes the exit code.
 */
#include "core/SelfTest/SelfTest.h"

#include "core/SelfTest/BundleTestMode.h"
#include "core/SelfTest/CopilotProbeMode.h"
#include "core/SelfTest/DumpStoreMode.h"
#include "core/SelfTest/ForecastBacktestMode.h"
#include "core/SelfTest/ForecastDebugMode.h"
#include "core/SelfTest/InstallClaudeBridgeMode.h"
#include "core/SelfTest/LogicTestMode.h"
#include "core/SelfTest/OAuthTestMode.h"
#include "core/SelfTest/SelfTestMode.h"
#include "core/SelfTest/UsageTestMode.h"
#include "core/Utilities/AppLogger.h"

#include <cstring>
#include <iostream>

namespace lumetra::SelfTest {

namespace {

struct Mode {
    std::string_view flag;
    int (*run)(std::ostream& out); // null while the mode is not built yet: the application starts instead
};

// One row per console flag, in kConsoleFlags order.
constexpr Mode kModes[] = {
    {"--bundletest", runBundleTest},
    {"--install-claude-bridge", runInstallClaudeBridge},
    {"--logictest", runLogicTest},
    {"--oauthtest", runOAuthTest},
    {"--copilotprobe", runCopilotProbe},
    {"--usagetest", runUsageTest},
    {"--dumpstore", runDumpStore},
    {"--forecastdebug", runForecastDebug},
    {"--forecastbacktest", runForecastBacktest},
    {"--selftest", runSelfTest},
};

// Runs as a constant expression, because std::string_view comparison is constexpr. A count or
// order mismatch therefore stops compilation instead of misrouting a flag at run time.
constexpr bool sameOrder() {
    if (std::size(kModes) != kConsoleFlags.size())
        return false;
    for (size_t i = 0; i < kConsoleFlags.size(); ++i)
        if (kModes[i].flag != kConsoleFlags[i])
            return false;
    return true;
}
static_assert(sameOrder(), "one mode per console flag, in the same order");

// Checks every element, argv[0] included, and skips null entries. Matching is whole-string, so
// "--selftest=1" does not count as "--selftest".
bool present(int argc, char** argv, std::string_view flag) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && flag == argv[i])
            return true;
    return false;
}

} // namespace

// Priority comes from kConsoleFlags, not from argv order: with "--selftest --bundletest" on the
// line, "--bundletest" is returned because it is listed first.
std::optional<std::string_view> requestedFlag(int argc, char** argv) {
    for (std::string_view flag : kConsoleFlags)
        if (present(argc, argv, flag))
            return flag;
    return std::nullopt;
}

std::vector<std::string_view> builtFlags() {
    std::vector<std::string_view> flags;
    // Lists only rows whose run pointer is set, in table order.
    for (const auto& mode : kModes)
        if (mode.run)
            flags.push_back(mode.flag);
    return flags;
}

std::optional<int> runIfRequested(int argc, char** argv) {
    return runIfRequested(argc, argv, std::cout);
}

std::optional<int> runIfRequested(int argc, char** argv, std::ostream& out) {
    auto flag = requestedFlag(argc, argv);
    if (!flag)
        return std::nullopt;
    for (const auto& mode : kModes) {
        if (mode.flag != *flag)
            continue;
        // An unbuilt mode does not fall back to a lower-priority flag that is also present; the
        // whole command line is treated as asking for no mode.
        if (!mode.run)
            return std::nullopt;
        int status = mode.run(out);
        out.flush();
        // The logger writes on its own thread, which the process does not wait for at exit.
        AppLogger::flushIfStarted();
        return status;
    }
    return std::nullopt;
}

} // namespace lumetra::SelfTest
