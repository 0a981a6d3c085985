#include "program/ProgramRun.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> logLines(const TempHome& home) {
    std::ifstream in(home.dataFolder() / "logs" / "app.log", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::uintmax_t logSize(const TempHome& home) {
    std::error_code missing;
    const auto size = fs::file_size(home.dataFolder() / "logs" / "app.log", missing);
    return missing ? 0 : size;
}

} // namespace

// Ten thousand Claude project folders the user cannot open: the usage check, as an ordinary user, logs
// the first few by name and one line with how many more, not a line for each; a second run, a new
// process, logs the same few again.
TEST(UnreadablePathsProgram, ManyUnreadableFoldersAreLoggedAsAFewAndACount) {
    const auto prefix = ordinaryUserPrefix();
    if (!prefix)
        GTEST_SKIP() << "setpriv is missing: the check cannot run as an ordinary user";
    if (!ordinaryUserIsSomeoneElse())
        std::cout << "[ note     ] the test runs as an ordinary user already\n";
    TempHome home;
    constexpr int kFolders = 10000;
    const fs::path projects = home.path() / ".claude" / "projects";
    for (int i = 0; i < kFolders; ++i)
        fs::create_directories(projects / ("project-" + std::to_string(i)));
    fs::create_directories(home.dataFolder() / "logs");
    ASSERT_EQ(handToOrdinaryUser(home.path()), "");
    for (int i = 0; i < kFolders; ++i)
        ASSERT_EQ(::chmod((projects / ("project-" + std::to_string(i))).c_str(), 0), 0);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto sizeBefore = logSize(home);
        const std::size_t linesBefore = logLines(home).size();
        runProgramThrough(*prefix, {"--usagetest"});
        const auto lines = logLines(home);
        std::size_t inFull = 0, counted = 0;
        for (std::size_t i = linesBefore; i < lines.size(); ++i) {
            if (lines[i].find("Could not read the folder " + projects.string() + "/project-") !=
                std::string::npos)
                ++inFull;
            if (lines[i].find("Could not read 9995 more usage logs or folders;") != std::string::npos)
                ++counted;
        }
        EXPECT_EQ(inFull, 5u);
        EXPECT_EQ(counted, 1u);
        const std::size_t written = lines.size() - linesBefore;
        EXPECT_LE(written, 20u) << "lines the run added to the log";
        const auto grown = logSize(home) - sizeBefore;
        std::cout << "[ measured ] run " << run << ": the log grew by " << written << " lines, " << grown
                  << " bytes\n";
    }
}
