/*
 * Tests how SelfTest::requestedFlag chooses a console mode from argv. A fixed table order, not the
 * command-line order, decides between several flags, and only exact whole-element matches count.
 * Elements are compared case-sensitively and without trimming, and argv[0] is scanned like any
 * other element. runIfRequested returns nullopt when no console flag is present.
 */
#include "core/SelfTest/SelfTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumetra;

namespace {

// args is taken by value, so the char pointers point into its strings and stay valid for the
// duration of the call.
std::optional<std::string> flagFor(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The terminating null pointer mirrors a real argv and is not counted in argc.
    argv.push_back(nullptr);
    auto flag = SelfTest::requestedFlag(static_cast<int>(args.size()), argv.data());
    return flag ? std::optional<std::string>(*flag) : std::nullopt;
}

} // namespace

// Each case is the full argv, including the program path, and the flag expected to be chosen, if
// any.
TEST(SelfTestDispatch, FirstFlagInTheFixedOrderWins) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"lumetra"}, std::nullopt},
        {{"lumetra", "--preview", "--demo"}, std::nullopt},
        {{"lumetra", "--selftest", "--bundletest"}, "--bundletest"}, // earlier in the table, not in argv
        {{"lumetra", "--forecastbacktest", "--dumpstore", "--usagetest"}, "--usagetest"},
        {{"lumetra", "--selftest", "--forecastbacktest"}, "--forecastbacktest"},
        {{"lumetra", "--preview", "--logictest", "--install-claude-bridge"}, "--install-claude-bridge"},
        {{"lumetra", "--oauthtest", "--copilotprobe"}, "--oauthtest"},
        {{"lumetra", "--forecastdebug"}, "--forecastdebug"},
        {{"lumetra", "--dumpstore=1"}, std::nullopt},
        {{"lumetra", "--DumpStore"}, std::nullopt},
        {{"lumetra", "dumpstore"}, std::nullopt},
        {{"lumetra", "-dumpstore"}, std::nullopt},
        {{"lumetra", " --dumpstore"}, std::nullopt},
        {{"lumetra", "--dumpstore", "--selftest"}, "--dumpstore"},
        {{"--selftest"}, "--selftest"}, // the program path takes part like any other element
        {{"--dumpstore", "--logictest"}, "--logictest"},
    };
    for (const auto& c : cases) {
        // The joined arguments label a failing case in the test output.
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(flagFor(c.args), c.expected) << joined;
    }
}

TEST(SelfTestDispatch, NoConsoleFlagLetsTheApplicationStart) {
    std::vector<std::string> args = {"lumetra", "--preview", "--start-settings"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // argc counts the three elements, which carry no console flag, so nothing runs and startup is
    // left to the application.
    EXPECT_EQ(SelfTest::runIfRequested(static_cast<int>(argv.size()), argv.data()), std::nullopt);
}
