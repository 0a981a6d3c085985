#pragma once

#include "core/Platform/WaitClock.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::Shell {

struct Result {
    int status = 0; // exit code, the terminating signal, or 124 after the time-out
    std::string output;
    std::string errorOutput;
};

// The first executable named `name` on PATH, then /opt/homebrew/bin, /usr/local/bin, /usr/bin, /bin.
std::optional<std::string> which(const std::string& name);
// Runs `path` (never searched) with `arguments` in a new process group, collecting both outputs.
// None when the child cannot be started or its death after the time-out kill is not confirmed. The
// time-out runs on `clock`, read between short waits for output.
std::optional<Result> run(const std::string& path, const std::vector<std::string>& arguments,
                          std::optional<std::chrono::duration<double>> timeout,
                          const WaitClock& clock = WaitClock::real());

} // namespace lumetra::Shell
