/*
 * Runs the console-mode entry point in this process with a built argv. It captures three outputs
 * separately: the report stream it is given, any stray standard output, and standard error.
 */
#include "support/ConsoleModeRun.h"

#include "core/SelfTest/SelfTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace lumetra::testing {

ConsoleModeResult runConsoleMode(const std::vector<std::string>& arguments) {
    // argv[0] is the program name, so the arguments start at index 1 as in main. argc counts it
    // but not the trailing null.
    std::vector<std::string> words = {"lumetra"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    ConsoleModeResult result;
    std::ostringstream out;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    result.status = SelfTest::runIfRequested(static_cast<int>(words.size()), argv.data(), out);
    // Flushed before the captures end, so text still buffered in stdio is included.
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string stray = ::testing::internal::GetCapturedStdout();
    result.errorOutput = ::testing::internal::GetCapturedStderr();
    result.output = out.str();
    // A non-empty stray fails the test without stopping it, and the result is still returned.
    EXPECT_EQ(stray, "") << "written to standard output instead of the given stream";
    return result;
}

} // namespace lumetra::testing
