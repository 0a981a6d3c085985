#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumetra::testing {

struct ConsoleModeResult {
    std::optional<int> status; // none: no console mode, the application would start
    std::string output;        // what the mode wrote to the stream it was given
    std::string errorOutput;   // what reached standard error meanwhile
};

// Runs the command line `lumetra <arguments>` as main() does, in this process, with the report going
// to a string. Anything written to standard output behind the stream's back fails the calling test.
ConsoleModeResult runConsoleMode(const std::vector<std::string>& arguments);

} // namespace lumetra::testing
