#include "program/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>

namespace lumetra::testing {

std::filesystem::path lumetraBinary() {
    return LUMETRA_BINARY;
}

Shell::Result runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& binary) {
    auto result = Shell::run(binary.string(), arguments, std::chrono::seconds(30));
    EXPECT_TRUE(result) << binary;
    return result.value_or(Shell::Result{-1, "", ""});
}

} // namespace lumetra::testing
