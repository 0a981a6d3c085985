#include "program/ProgramRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

using lumetra::testing::runProgram;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

// The built program's "--logictest" without a desktop: 71 passing checks and the summary, status 0,
// no Qt and no libcurl mapped, and nothing left in HOME or the temporary folder.
TEST(LogicTestProgram, PassesEveryCheckWithoutADesktop) {
    TempHome home;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        home.setEnv(name, std::nullopt);
    home.setEnv("TMPDIR", home.path().string());
    home.setEnv("LD_DEBUG", "files");

    auto result = runProgram({"--logictest"});
    EXPECT_EQ(result.status, 0) << result.output;

    std::istringstream out(result.output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 73u) << result.output;
    for (std::size_t i = 0; i < 71; ++i)
        EXPECT_TRUE(lines[i].starts_with("PASS \u00B7 ")) << lines[i];
    EXPECT_EQ(lines[71], "");
    EXPECT_EQ(lines[72], "All logic tests passed.");

    // The loader's trace is there, so its silence about Qt and libcurl means something.
    EXPECT_NE(result.errorOutput.find("file=libc.so.6"), std::string::npos);
    EXPECT_EQ(result.errorOutput.find("libQt6"), std::string::npos);
    EXPECT_EQ(result.errorOutput.find("libcurl"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(home.path()));
}
