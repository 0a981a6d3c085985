#include "program/ProgramRun.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

// A data folder that cannot hold our files: each console mode that needs it names the folder and the
// reason itself, since the log it would point at lives in that very folder, and fails. Run as an ordinary
// user, as a permission means nothing to root.
TEST(DataFolderProgram, ConsoleModesNameTheFolderAndTheReasonAndFail) {
    const auto prefix = ordinaryUserPrefix();
    if (!prefix)
        GTEST_SKIP() << "setpriv is missing: the modes cannot run as an ordinary user";
    struct Case {
        const char* name;
        std::function<void(const TempHome&)> arrange;
        std::string reason;
        bool anotherUsers = false; // the folder stays with the test's own user
    };
    auto chmodAt = [](const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); };
    const std::vector<Case> cases = {
        {"a file in its place", [](const TempHome& home) { home.write(".local/share/Lumetra", "notes"); },
         "is a file, not a folder"},
        {"read-only folder",
         [&](const TempHome& home) {
             home.write(".local/share/Lumetra/snapshots.ndjson", "");
             chmodAt(home.dataFolder(), 0555);
         },
         "is not writable"},
        {"another user's folder",
         [&](const TempHome& home) {
             home.write(".local/share/Lumetra/snapshots.ndjson", "");
             chmodAt(home.dataFolder(), 0755);
         },
         "belongs to another user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUsers && !ordinaryUserIsSomeoneElse()) {
            std::cout << "[ skipped  ] " << c.name << ": the test runs as an ordinary user and cannot make a "
                      << "folder that belongs to someone else\n";
            continue;
        }
        TempHome home;
        c.arrange(home);
        // The home and all in it are the ordinary user's, the modes run as, but for another user's folder.
        ASSERT_EQ(handToOrdinaryUser(home.path(), c.anotherUsers ? home.dataFolder() : fs::path()), "");
        const std::string line = "The data folder " + home.dataFolder().string() + " " + c.reason + ".";
        const auto before = fileStates(home.path());

        for (const char* flag : {"--dumpstore", "--forecastdebug", "--forecastbacktest", "--usagetest"}) {
            auto result = runProgramThrough(*prefix, {flag});
            EXPECT_EQ(result.output, line + "\n") << flag;
            EXPECT_EQ(result.errorOutput, "") << flag;
            EXPECT_EQ(result.status, 1) << flag;
        }
        // The bridge installer says why its script could not be put there, not that it is missing.
        const std::string refused = line + " No settings were changed.";
        auto install = runProgramThrough(*prefix, {"--install-claude-bridge"});
        EXPECT_EQ(install.output, refused + "\nstate: error(\"" + refused + "\")\n");
        EXPECT_EQ(install.status, 1);
        EXPECT_FALSE(fs::exists(home.path() / ".claude")) << "Claude Code's settings were left alone";
        EXPECT_EQ(fileStates(home.path()), before) << "nothing was made or changed";
    }
}
