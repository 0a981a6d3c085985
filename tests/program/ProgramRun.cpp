#include "program/ProgramRun.h"

#include "support/OtherUser.h"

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

Shell::Result runProgramThrough(const std::vector<std::string>& prefix,
                                const std::vector<std::string>& arguments) {
    if (prefix.empty())
        return runProgram(arguments);
    std::vector<std::string> rest(prefix.begin() + 1, prefix.end());
    rest.push_back(programForOrdinaryUser(lumetraBinary()).string());
    rest.insert(rest.end(), arguments.begin(), arguments.end());
    return runProgram(rest, prefix.front());
}

} // namespace lumetra::testing
