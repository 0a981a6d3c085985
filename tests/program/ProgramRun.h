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

// The same, started through `prefix` (a switch to the ordinary user: ordinaryUserPrefix()) from where that
// user can reach it (programForOrdinaryUser); with an empty prefix, as runProgram.
Shell::Result runProgramThrough(const std::vector<std::string>& prefix,
                                const std::vector<std::string>& arguments);

} // namespace lumetra::testing
