#pragma once

#include "core/Platform/WaitClock.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::Shell {

struct Result {
    int status = 0; // exit code, the terminating signal, or 124 after the time-out
    std::string output;
    std::string errorOutput;
    // The child printed more than the call's limit: it was killed there and both texts are empty, so
    // the run counts as a bad answer (`status` is never 0 then).
    bool outputTooLong = false;
};

// What one call keeps of each of a child's two outputs, unless the caller states more.
inline constexpr std::size_t kDefaultOutputLimit = 1024 * 1024;

// The first executable named `name` on PATH, then /opt/homebrew/bin, /usr/local/bin, /usr/bin, /bin.
std::optional<std::string> which(const std::string& name);
// Runs `path` (never searched) with `arguments` in a new process group, collecting each output up to
// `outputLimit` bytes; past it the group is killed at once. None when the child cannot be
// started or its death after a kill is not confirmed. The time-out runs on `clock`, read between short
// waits for output.
std::optional<Result> run(const std::string& path, const std::vector<std::string>& arguments,
                          std::optional<std::chrono::duration<double>> timeout,
                          const WaitClock& clock = WaitClock::real(),
                          std::size_t outputLimit = kDefaultOutputLimit);

} // namespace lumetra::Shell
