#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace lumetra::SelfTest {

// The console flags, in the order they are tested: the first one present on the command line wins.
inline constexpr std::array<std::string_view, 10> kConsoleFlags = {
    "--bundletest", "--install-claude-bridge", "--logictest",
    "--oauthtest",  "--copilotprobe",          "--usagetest",
    "--dumpstore",  "--forecastdebug",         "--forecastbacktest",
    "--selftest",
};

// The console flag that decides the mode: an element of argv (argv[0] included) equal to a flag, exactly
// and case-sensitively, taking the flags in their fixed order. None when no flag is present.
std::optional<std::string_view> requestedFlag(int argc, char** argv);

// The console flags whose modes are built, in their fixed order.
std::vector<std::string_view> builtFlags();

// Looks at the command line before anything else starts. A recognised console flag runs its mode and
// gives the exit code; otherwise none, and the caller starts the application.
std::optional<int> runIfRequested(int argc, char** argv);
// The same with the mode's report written to `out` rather than standard output.
std::optional<int> runIfRequested(int argc, char** argv, std::ostream& out);

} // namespace lumetra::SelfTest
