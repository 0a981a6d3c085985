#pragma once

#include "core/Utilities/Shell.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lumetra::testing {

// The built executable.
std::filesystem::path lumetraBinary();

// Runs `binary` (the built one by default) with `arguments` in the current environment and waits for
// it; a child that cannot be started or times out fails the calling test and gives status -1.
Shell::Result runProgram(const std::vector<std::string>& arguments,
                         const std::filesystem::path& binary = lumetraBinary());

} // namespace lumetra::testing
