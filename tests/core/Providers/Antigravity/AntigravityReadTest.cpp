/*
 * Runs AntigravityUsage::read against a fake agy shell script placed in a throwaway HOME whose
 * PATH starts with an empty bin folder. Each test writes the script, calls read, and checks both
 * the returned usage and the calls the script logged to $HOME/agy-calls, so the probe-then-reading
 * order can be verified. The probe is the 'usage --help' call and the reading is the JSON call,
 * and a failed probe stops read before the reading. The last two tests pass a scripted clock into
 * read and count its looks to tell which limit ended the run.
 */
#include "core/Providers/Antigravity/AntigravityUsage.h"
#include "core/Utilities/Shell.h"

#include "support/FakeTool.h"
#include "support/Processes.h"
#include "support/SteppedLookClock.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::hangingToolClock;
using lumetra::testing::processGone;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
using lumetra::testing::writeTool;

namespace {

// The user-facing texts read returns through unavailable; tests compare whole values, so each
// wording here must match the implementation exactly.
const std::string kNotInstalled = "Install the Antigravity CLI and sign in to check quota.";
const std::string kOutdated = "Update the Antigravity CLI to check quota in Lumetra.";
const std::string kReadFailed = "Couldn\u2019t refresh quota. Check the Antigravity CLI and try again.";
const std::string kUnreadable =
    "Couldn\u2019t read quota. Check that you\u2019re signed in to the Antigravity CLI.";

// A minimal reply the parser accepts: SUCCESS status, zero turns and one group named Gemini with a
// single five-hour bucket.
const std::string kReply =
    R"({"status":"SUCCESS","num_turns":0,"command":{"data":{"groups":[{"name":"Gemini","buckets":[{"window":"5h","remaining_fraction":0.5}]}]}}})";

// A fake tool that logs its arguments and answers the probe and the reading with the given shell code.
std::string agyScript(const std::string& probe, const std::string& reading) {
    // The script logs every call, then runs the probe body only for the exact arguments 'usage
    // --help' and the reading body only for '--log-file /dev/null usage --json'. Any other
    // argument list, or a body that does not exit on its own, falls through to exit 3. Bodies are
    // pasted in as shell lines, so each should end with its own exit.
    return "#!/bin/sh\n"
           "echo \"$*\" >> \"$HOME/agy-calls\"\n"
           "if [ \"$*\" = \"usage --help\" ]; then\n" +
           probe +
           "\nfi\n"
           "if [ \"$*\" = \"--log-file /dev/null usage --json\" ]; then\n" +
           reading +
           "\nfi\n"
           "exit 3\n";
}

// Help text on standard output that names the quota command, which the probe accepts.
const std::string kHelp = "echo 'Usage: agy usage [--json]'; echo '  Show account quota usage'; exit 0";
// The quoted heredoc prints kReply unchanged, and the line on standard error shows that stderr
// noise does not spoil the reading.
const std::string kAnswer = "cat <<'JSON'\n" + kReply + "\nJSON\necho 'log noise' >&2; exit 0";

// A HOME with an empty folder first on PATH, so only the tools a test writes are found.
struct ToolHome {
    TempHome home;
    std::filesystem::path bin = home.path() / "bin";
    // The /usr/bin and /bin entries after bin keep sh, cat, sleep and yes reachable for the fake
    // scripts.
    ToolHome() {
        std::filesystem::create_directories(bin);
        home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
    }
    // True when which finds an agy whose path does not start with the test HOME, that is, a real
    // install; the tests then skip, since it would change what read finds.
    bool systemHasTool() const {
        auto found = Shell::which("agy");
        return found && found->rfind(home.path().string(), 0) != 0;
    }
};

} // namespace

TEST(AntigravityRead, ProbeThenReadEachFailureWithItsText) {
    struct Case {
        const char* label;
        std::string probe, reading;
        std::string expected; // empty: a current reading
    };
    // The probe passes only when it exits 0 and its text, on either stream, holds 'Show account
    // quota usage' in that exact case; otherwise read reports kOutdated. Once the probe passes, a
    // non-zero reading exit gives kReadFailed, while a zero exit with text that is not a full
    // SUCCESS reply gives kUnreadable.
    const Case cases[] = {
        {"answers", kHelp, kAnswer, ""},
        {"help on standard error", "echo 'Show account quota usage' >&2; exit 0", kAnswer, ""},
        {"probe exits non-zero", "echo 'Show account quota usage'; exit 1", kAnswer, kOutdated},
        {"probe does not know the command", "echo 'Show account usage'; exit 0", kAnswer, kOutdated},
        {"probe text differs in case", "echo 'show account quota usage'; exit 0", kAnswer, kOutdated},
        {"reading exits non-zero", kHelp, "echo '" + kReply + "'; exit 2", kReadFailed},
        {"reading is not the reply", kHelp, "echo 'Please sign in'; exit 0", kUnreadable},
        {"reading is truncated", kHelp, "printf '%s' '" + kReply.substr(0, 50) + "'; exit 0", kUnreadable},
        {"reading reports failure", kHelp,
         "echo '{\"status\":\"ERROR\",\"num_turns\":0,\"command\":{\"data\":{\"groups\":[]}}}'; exit 0",
         kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh ToolHome per case, so agy-calls starts empty each time.
        ToolHome t;
        if (t.systemHasTool())
            GTEST_SKIP() << "an agy outside the test HOME is installed";
        writeTool(t.bin / "agy", agyScript(c.probe, c.reading));
        auto usage = AntigravityUsage::read();
        if (c.expected.empty()) {
            ASSERT_EQ(usage.kind(), AntigravityUsage::Kind::current);
            EXPECT_EQ(usage.groups()[0].name, "Gemini");
        } else {
            EXPECT_EQ(usage, AntigravityUsage::unavailable(c.expected));
        }
        std::string calls = readText(t.home.path() / "agy-calls");
        // A starts-with check: the probe must be the very first call logged.
        bool probed = calls.rfind("usage --help\n", 0) == 0;
        EXPECT_TRUE(probed) << calls;
        // The reading must run exactly when the probe passed, which is every case not expecting
        // kOutdated.
        bool readingRan = calls.find("--log-file /dev/null usage --json\n") != std::string::npos;
        EXPECT_EQ(readingRan, c.expected != kOutdated) << calls;
    }
}

// The lookup order is PATH first, then ~/.local/bin, and a file there counts only if it is
// executable.
TEST(AntigravityRead, FindsTheToolOnPathThenInLocalBin) {
    ToolHome t;
    if (t.systemHasTool())
        GTEST_SKIP() << "an agy outside the test HOME is installed";
    // Nothing is written yet and systemHasTool ruled out a real one, so read reports
    // kNotInstalled.
    EXPECT_EQ(AntigravityUsage::read(), AntigravityUsage::unavailable(kNotInstalled));

    // Not executable: not a tool.
    writeTool(t.home.path() / ".local/bin/agy", agyScript(kHelp, kAnswer));
    ::chmod((t.home.path() / ".local/bin/agy").c_str(), 0644);
    EXPECT_EQ(AntigravityUsage::read(), AntigravityUsage::unavailable(kNotInstalled));

    ::chmod((t.home.path() / ".local/bin/agy").c_str(), 0755);
    EXPECT_EQ(AntigravityUsage::read().kind(), AntigravityUsage::Kind::current);

    // The one on PATH wins over the one in the home folder.
    writeTool(t.bin / "agy", agyScript("exit 1", "exit 1"));
    // The PATH script fails its probe with exit 1, so kOutdated proves it was chosen over the
    // working one in .local/bin.
    EXPECT_EQ(AntigravityUsage::read(), AntigravityUsage::unavailable(kOutdated));
}

TEST(AntigravityRead, HangingToolIsKilledAtItsTimeOut) {
    // exec replaces the shell with sleep, so the pid written by $$ is the process that hangs.
    const std::string kHang = "echo $$ > \"$HOME/hung-pid\"; exec sleep 60";
    struct Case {
        const char* label;
        std::string probe, reading, expected;
        double seconds;
    };
    // A hung probe reports kOutdated like any failed probe, and a hung reading reports kReadFailed
    // like a non-zero exit; the expected time-outs are 3 and 12 seconds.
    const Case cases[] = {
        {"probe hangs", kHang, kAnswer, kOutdated, 3},
        {"reading hangs", kHelp, kHang, kReadFailed, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ToolHome t;
        if (t.systemHasTool())
            GTEST_SKIP() << "an agy outside the test HOME is installed";
        writeTool(t.bin / "agy", agyScript(c.probe, c.reading));
        // The clock is given the pid file, a 250 ms step and the time-out under test.
        auto clock = hangingToolClock(t.home.path() / "hung-pid", std::chrono::milliseconds(250), c.seconds);
        EXPECT_EQ(AntigravityUsage::read(*clock), AntigravityUsage::unavailable(c.expected));
        // Ended by the time-out at the first look at the clock past it, not before (the tool ran until
        // then), and the time-out killed the hanging tool.
        EXPECT_EQ(clock->looksFrom(c.seconds), 1) << clock->looks() << " looks";
        EXPECT_TRUE(processGone(std::stoi(readText(t.home.path() / "hung-pid")))) << "the tool survived";
    }
}

TEST(AntigravityRead, ToolPrintingWithoutEndIsStoppedAsAnUnreadableAnswer) {
    // `yes` prints for ever: the run's output limit stops it long before the time-out, and the tool's
    // whole group is gone.
    const std::string kFlood = "echo $$ > \"$HOME/flood-pid\"; exec yes lumetra";
    struct Case {
        const char* label;
        std::string probe, reading;
        double seconds;
    };
    // A flood in either call ends as kUnreadable, even in the probe, where other failures give
    // kOutdated.
    const Case cases[] = {
        {"probe floods", kFlood, kAnswer, 3},
        {"reading floods", kHelp, kFlood, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ToolHome t;
        if (t.systemHasTool())
            GTEST_SKIP() << "an agy outside the test HOME is installed";
        writeTool(t.bin / "agy", agyScript(c.probe, c.reading));
        const auto pidFile = t.home.path() / "flood-pid";
        // Each look advances the clock by 5 ms, and the clock is handed a check on the pid file
        // existing.
        lumetra::testing::SteppedLookClock clock(std::chrono::milliseconds(5),
                                                 [pidFile] { return std::filesystem::exists(pidFile); });
        EXPECT_EQ(AntigravityUsage::read(clock), AntigravityUsage::unavailable(kUnreadable));
        // Zero looks at or after the time-out mean the output limit, not the clock, stopped the
        // run.
        EXPECT_EQ(clock.looksFrom(c.seconds), 0) << "ended by the time-out, not by the output limit";
        EXPECT_TRUE(processGone(std::stoi(readText(pidFile)))) << "the tool survived";
    }
}
